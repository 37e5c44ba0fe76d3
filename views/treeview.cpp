#include "views/treeview.h"

#include "app/mainframe.h"
#include "app/movedlg.h"
#include "app/siteapp.h"
#include "site/node.h"
#include "views/infopane.h"
#include "views/linkmapview.h"

#include <QBitmap>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <vector>

namespace {

constexpr int kIdRole = Qt::UserRole;

// Expands or collapses tree items for the node walk of ExpandAll, which visits the deepest
// items first. Expanding in that order lays the view out once, when the top item opens;
// collapsing is cheapest the other way round, top item first, so collapses are applied in
// reverse when the walk is over. The final state is the same either way.
class ItemExpander : public TreeControl {
public:
    ~ItemExpander() override {
        for (auto it = m_collapse.rbegin(); it != m_collapse.rend(); ++it)
            (*it)->setExpanded(false);
    }
    void Expand(TreeItemHandle hItem, int nAction) override {
        auto* item = static_cast<QTreeWidgetItem*>(hItem);
        if (!item)
            return;
        if (nAction == TVE_EXPAND)
            item->setExpanded(true);
        else
            m_collapse.push_back(item);
    }

private:
    std::vector<QTreeWidgetItem*> m_collapse;
};

QPixmap LoadKindImage(int index) {
    QPixmap pixmap(QString(":/res/kind_%1.png").arg(index, 2, 10, QChar('0')));
    if (!pixmap.isNull())
        pixmap.setMask(pixmap.createMaskFromColor(Qt::white)); // white is transparent
    return pixmap;
}

} // namespace

WinVista::WinVista(QWidget* parent) : QTreeWidget(parent), m_pTree(this) {
    for (size_t i = 0; i < m_pImageList.size(); ++i)
        m_pImageList[i] = LoadKindImage(int(i));
    for (int kind = 0; kind < kNodeKindCount; ++kind) {
        QIcon icon;
        icon.addPixmap(m_pImageList[size_t(kind) + kNodeKindCount], QIcon::Normal);
        icon.addPixmap(m_pImageList[size_t(kind)], QIcon::Selected);
        m_icons[size_t(kind)] = icon;
    }
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(30, 20));
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The column is as wide as its items, so deep items can be scrolled to sideways; it is
    // fitted once after the items open or close, not at every item.
    header()->setStretchLastSection(false);
    auto refit = [this] {
        if (!m_bFitPending) {
            m_bFitPending = true;
            QTimer::singleShot(0, this, [this] { FitColumn(); });
        }
    };
    connect(this, &QTreeWidget::itemExpanded, this, refit);
    connect(this, &QTreeWidget::itemCollapsed, this, refit);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnSelChanged(current); });
}

WinVista::~WinVista() {
    DeleteAllItems();
}

QIcon WinVista::IconFor(int kind) const {
    return (kind >= 0 && kind < kNodeKindCount) ? m_icons[size_t(kind)] : QIcon();
}

QString WinVista::LabelOf(const tre* node) {
    // A folder, and a node without a name (an address ending in "/"), show the full path.
    const bool byPath = node->m_nKind == KIND_FOLDER || node->m_strName.empty();
    return QString::fromStdString(byPath ? node->m_strPath : node->m_strName);
}

QTreeWidgetItem* WinVista::ItemOf(const tre* node) {
    return node ? static_cast<QTreeWidgetItem*>(node->GetItem()) : nullptr;
}

void WinVista::InsertNodes(QTreeWidgetItem* parent, tre** ppHead) {
    // Pre-order without recursion: a chain of pages may be as deep as the link limit.
    struct Pending {
        QTreeWidgetItem* parent;
        tre* node;
    };
    setUpdatesEnabled(false);
    std::vector<Pending> stack{{parent, *ppHead}};
    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        if (!p.node)
            continue;
        stack.push_back({p.parent, p.node->m_pNext});
        if (p.node->GetItem())
            continue; // already shown, with its subtree
        auto* item = new QTreeWidgetItem(QStringList(LabelOf(p.node)));
        item->setIcon(0, IconFor(p.node->m_nKind));
        item->setData(0, kIdRole, p.node->m_nId);
        if (p.parent)
            p.parent->addChild(item);
        else
            addTopLevelItem(item);
        p.node->SetItem(item);
        stack.push_back({item, p.node->m_pChild});
    }
    setUpdatesEnabled(true);
    FitColumn();
}

void WinVista::DeleteAllItems() {
    m_nLabelWidth = 0;
    tre::ForgetItems();
    // A chain of items may be thousands deep: the view first lets go of every expanded item
    // at once, then the items are taken out and deleted leaf first, without recursion.
    collapseAll();
    std::vector<QTreeWidgetItem*> stack;
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        stack.push_back(takeTopLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        if (int n = item->childCount()) {
            stack.push_back(item->child(n - 1));
            continue;
        }
        stack.pop_back();
        delete item; // a leaf: it leaves its parent's list, the last in it
    }
}

void WinVista::OnSelChanged(QTreeWidgetItem* current) {
    CSiteApp& app = theApp();
    CMainFrame* frame = app.m_pFrame;
    if (!frame)
        return;
    frame->m_pSelNode = nullptr;
    if (frame->m_pMapView)
        frame->m_pMapView->m_pCurNode = nullptr;
    if (!app.m_scan.m_bScanDone || !current || !app.m_scan.m_pRoot) {
        frame->m_pInfoView->Refresh(); // its text names no node now
        return;
    }
    tre* node = app.m_scan.m_pRoot->FindById(current->data(0, kIdRole).toInt());
    if (!node) {
        frame->m_pInfoView->Refresh();
        return;
    }
    ShowLabelOf(current);
    frame->m_pSelNode = node;
    frame->m_pMapView->m_pCurNode = node;
    frame->m_pMapView->m_nScrollPos = 0;
    frame->m_pMapView->m_nFocusBox = frame->m_pMapView->hasFocus() ? 0 : -1;
    frame->m_pMapView->UpdateScrollBar();
    frame->m_pMapView->viewport()->update();
    frame->m_pInfoView->Refresh();
}

void WinVista::SelectNodeItem(const tre* node) {
    QTreeWidgetItem* item = ItemOf(node);
    if (!item)
        return;
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
        up->setExpanded(true);
    setCurrentItem(item);
    scrollToItem(item);
    ShowLabelOf(item);
}

void WinVista::FitColumn() {
    m_bFitPending = false;
    executeDelayedItemsLayout();
    setColumnWidth(0, std::max({viewport()->width(), sizeHintForColumn(0), m_nLabelWidth}));
}

void WinVista::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    // At least as wide as the view; an empty tree no wider, so it shows no scroll bar.
    if (columnWidth(0) < viewport()->width() || topLevelItemCount() == 0)
        setColumnWidth(0, viewport()->width());
}

void WinVista::ShowLabelOf(QTreeWidgetItem* item) {
    int depth = rootIsDecorated() ? 1 : 0;
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
        ++depth;
    const int start = depth * indentation(); // where the icon begins, in the column
    const int labelWidth = iconSize().width() + fontMetrics().horizontalAdvance(item->text(0)) + 16;
    // The column takes the item whole, however deep it is.
    if (columnWidth(0) < start + labelWidth) {
        m_nLabelWidth = start + labelWidth;
        setColumnWidth(0, m_nLabelWidth);
        updateGeometries();
    }
    // Scrolled so that the item's own connector, icon and label are in view.
    QScrollBar* bar = horizontalScrollBar();
    if (start - indentation() < bar->value() ||
        start + labelWidth > bar->value() + viewport()->width())
        bar->setValue(start - indentation());
}

void WinVista::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept(); // the context menu follows without a new selection
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void WinVista::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void WinVista::focusInEvent(QFocusEvent* event) {
    // The item view would make the first item current here, which selects the root.
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): skipping the item view's handler is the point
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void WinVista::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    const int ind = indentation();
    const int cy = rect.top() + rect.height() / 2;
    auto hasNext = [](const QModelIndex& i) { return i.sibling(i.row() + 1, 0).isValid(); };
    painter->save();
    painter->setPen(QPen(QColor(128, 128, 128), 1, Qt::DotLine));
    // The item's own column: up to its parent's line, down to its next sibling, right to it.
    int x = rect.right() + 1 - ind;
    const int cx = x + ind / 2;
    const bool first = !index.parent().isValid() && index.row() == 0;
    painter->drawLine(cx, first ? cy : rect.top(), cx, hasNext(index) ? rect.bottom() : cy);
    painter->drawLine(cx, cy, x + ind - 2, cy);
    // Each ancestor with a later sibling continues its line through this row; columns left
    // of the view are not drawn.
    for (QModelIndex up = index.parent(); up.isValid() && x > 0; up = up.parent()) {
        x -= ind;
        if (hasNext(up))
            painter->drawLine(x + ind / 2, rect.top(), x + ind / 2, rect.bottom());
    }
    if (model()->hasChildren(index)) {
        QRect box(cx - 4, cy - 4, 8, 8);
        painter->setPen(QColor(128, 128, 128));
        painter->setBrush(Qt::white);
        painter->drawRect(box);
        painter->setPen(Qt::black);
        painter->drawLine(cx - 2, cy, cx + 2, cy);
        if (!isExpanded(index))
            painter->drawLine(cx, cy - 2, cx, cy + 2);
    }
    painter->restore();
}

int WinVista::SelectFirstReference() {
    CSiteApp& app = theApp();
    const tre* selected = app.m_pFrame ? app.m_pFrame->MenuNode() : nullptr;
    if (!selected || !app.m_scan.m_pRoot)
        return 1;
    if (tre* first = app.m_scan.m_pRoot->FindFirstReference(selected->m_strPath))
        SelectNodeItem(first);
    return 1;
}

namespace {
int ExpandFrom(tre* node, int action) {
    if (node) {
        ItemExpander expander;
        node->ExpandAll(expander, action);
    }
    return 1;
}
} // namespace

int WinVista::ExpandTree() {
    return ExpandFrom(theApp().m_scan.m_pRoot, TVE_EXPAND);
}
int WinVista::CollapseTree() {
    return ExpandFrom(theApp().m_scan.m_pRoot, TVE_COLLAPSE);
}

int WinVista::ExpandSelectedBranch() {
    CMainFrame* frame = theApp().m_pFrame;
    return ExpandFrom(frame ? frame->MenuNode() : nullptr, TVE_EXPAND);
}

int WinVista::CollapseSelectedBranch() {
    CMainFrame* frame = theApp().m_pFrame;
    return ExpandFrom(frame ? frame->MenuNode() : nullptr, TVE_COLLAPSE);
}

int WinVista::MoveOrRenameSelected() {
    if (CMainFrame* frame = theApp().m_pFrame)
        MoveOrRename(*frame);
    return 1;
}
