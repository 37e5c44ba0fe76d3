// Times the window on a large site, offscreen: the scan with the tree view filled, the fill
// alone, and selection to repaint of the link map and the details pane.
//   usage: tavisk-gui-bench START_FILE [MAX_LINK]

#include "app/bigstack.h"
#include "app/mainframe.h"
#include "app/messages.h"
#include "app/siteapp.h"
#include "site/node.h"
#include "views/infopane.h"
#include "views/linkmapview.h"
#include "views/treeview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTreeWidgetItemIterator>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tavisk-gui-bench START_FILE [MAX_LINK]\n");
        return 2;
    }
    EnsureLargeStack(argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    messages::SetAnswerer([](const QString& text, const QString&) {
        std::printf("message: %s\n", text.toUtf8().constData());
        return QMessageBox::Ok;
    });
    CSiteApp& app = theApp();
    app.PrepareSharedState();
    app.m_szIniPath = "/dev/null"; // the window as it opens, not as a user left it
    auto* frame = new CMainFrame;
    frame->show();
    RootChoice choice;
    choice.startFile = QFileInfo(argv[1]).absoluteFilePath().toStdString();
    choice.rootDir = QFileInfo(argv[1]).absolutePath().toStdString() + "/";
    choice.maxLink = argc > 2 ? std::atoi(argv[2]) : 32000;

    QElapsedTimer t;
    t.start();
    frame->RunScan(choice);
    double scanAndFill = t.nsecsElapsed() / 1e6;

    std::vector<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(frame->m_pTreeView); *it; ++it)
        items.push_back(*it);
    // The fill alone, on the same tree.
    app.m_scan.m_bScanDone = 0;
    frame->m_pTreeView->DeleteAllItems(); // every node loses its item
    t.restart();
    frame->m_pTreeView->InsertNodes(nullptr, &app.m_scan.m_pRoot);
    double fill = t.nsecsElapsed() / 1e6;
    app.m_scan.m_bScanDone = 1;
    items.clear();
    for (QTreeWidgetItemIterator it(frame->m_pTreeView); *it; ++it)
        items.push_back(*it);

    // Selection to paint: the slowest of a spread of items, the busiest map included.
    double worst = 0, total = 0;
    int samples = 0;
    for (size_t i = 0; i < items.size(); i += std::max<size_t>(1, items.size() / 200)) {
        t.restart();
        frame->m_pTreeView->setCurrentItem(items[i]);
        frame->m_pMapView->viewport()->grab(); // renders the map now
        frame->m_pInfoView->grab();
        double ms = t.nsecsElapsed() / 1e6;
        worst = std::max(worst, ms);
        total += ms;
        ++samples;
    }
    std::printf("nodes %zu\nscan + fill ms %.1f\nfill ms %.1f\nselect-to-paint ms: mean %.2f, "
                "worst %.2f over %d items\n",
                items.size(), scanAndFill, fill, total / samples, worst, samples);
    delete frame;
    return 0;
}
