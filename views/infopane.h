#pragma once

// The details pane: name, full path and size of the selected node, as text the user can
// select and copy, with a scroll bar when the font makes it taller than the pane.

#include <QPixmap>
#include <QWidget>

class QTextEdit;
class tre;

class RisVista : public QWidget {
    Q_OBJECT
public:
    explicit RisVista(QWidget* parent = nullptr);
    // The tree of the last scan ends with the window.
    ~RisVista() override;

    // The texts for the selected node, or none.
    QStringList Lines() const;
    // Shows the lines for the node selected now, in the display font.
    void Refresh();
    // What the size line says of a node: its file's size on disk, "missing" for a local
    // target that is not there, the node's own count otherwise.
    static QString SizeText(const tre* node);
    // The path as shown: a local one in its spelling on disk.
    static QString PathText(const tre* node);

    QPixmap m_pBackground;
    QTextEdit* m_pText;
};
