#pragma once

// The details pane: name, full path and size of the selected node.

#include <QPixmap>
#include <QWidget>

class RisVista : public QWidget {
    Q_OBJECT
public:
    explicit RisVista(QWidget* parent = nullptr);
    // The tree of the last scan ends with the window.
    ~RisVista() override;

    // The three texts for the selected node, or none.
    QStringList Lines() const;

    QPixmap m_pBackground;

protected:
    void paintEvent(QPaintEvent* event) override;
};
