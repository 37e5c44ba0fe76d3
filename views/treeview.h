#pragma once

// The site tree: one item per node, under the item of the node that referred to it.

#include "site/nodekind.h"

#include <QIcon>
#include <QTreeWidget>

#include <array>

class tre;

constexpr int TVE_COLLAPSE = 1;
constexpr int TVE_EXPAND = 2;

class WinVista : public QTreeWidget {
    Q_OBJECT
public:
    explicit WinVista(QWidget* parent = nullptr);
    // The items go without recursion: a chain of pages makes items thousands deep.
    ~WinVista() override;

    // Inserts the nodes of the list at `ppHead` (and their subtrees) under `parent`
    // (null: the top level), skipping nodes that already have an item.
    void InsertNodes(QTreeWidgetItem* parent, tre** ppHead);
    // Deletes every item (the nodes keep their handles; the tree is destroyed next).
    void DeleteAllItems();
    // Makes the node's item the current one and scrolls it into view.
    void SelectNodeItem(const tre* node);

    int SelectFirstReference();
    int ExpandTree();
    int CollapseTree();
    int ExpandSelectedBranch();
    int CollapseSelectedBranch();
    // "Move or rename...": the selected file or folder, with every reference to it.
    int MoveOrRenameSelected();

    static QTreeWidgetItem* ItemOf(const tre* node);
    static QString LabelOf(const tre* node);

    QTreeWidget* m_pTree;
    // Index k: the coloured icon of kind k; k + kNodeKindCount its grey twin. Each item's icon
    // shows the grey picture normally and the coloured one while selected.
    std::array<QPixmap, 2 * size_t(kNodeKindCount)> m_pImageList;

protected:
    // A right click opens the menu for the node selected before; it selects nothing.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Taking the focus makes no item current: nothing is selected until the user picks it.
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Dotted lines join each item to its parent and its siblings, with a box to open it.
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;

private:
    void OnSelChanged(QTreeWidgetItem* current);
    // Scrolls sideways, if need be, so that the item's icon and label are in view.
    void ShowLabelOf(QTreeWidgetItem* item);
    // The column as wide as the view, its open items and the widest label shown so far.
    void FitColumn();
    bool m_bFitPending = false;
    int m_nLabelWidth = 0;
    QIcon IconFor(int kind) const;
    std::array<QIcon, kNodeKindCount> m_icons;
};
