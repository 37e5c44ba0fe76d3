// Takes the screenshot that the AppStream metainfo shows: the window at the size it names,
// with the example site scanned and checked (the "Site health" pane open) and one of its
// pages selected, grabbed from the X screen it runs on (scripts/make-screenshot.sh runs it
// under Xvfb).
//   usage: tavisk-screenshot START_FILE OUTPUT.png

#include "app/bigstack.h"
#include "app/healthpane.h"
#include "app/mainframe.h"
#include "app/messages.h"
#include "app/siteapp.h"
#include "views/treeview.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidgetItemIterator>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tavisk-screenshot START_FILE OUTPUT.png\n");
        return 2;
    }
    EnsureLargeStack(argv);
    QApplication qt(argc, argv);
    messages::SetAnswerer([](const QString& text, const QString&) {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        return QMessageBox::Ok;
    });
    theApp().PrepareSharedState();
    theApp().m_szIniPath = "/dev/null"; // the window as it opens, not as a user left it
    CMainFrame frame;
    frame.setGeometry(0, 0, TAVISK_SCREENSHOT_WIDTH, TAVISK_SCREENSHOT_HEIGHT);
    frame.show();
    RootChoice choice;
    choice.startFile = QFileInfo(argv[1]).absoluteFilePath().toStdString();
    choice.rootDir = QFileInfo(argv[1]).absolutePath().toStdString() + "/";
    frame.RunScan(choice);
    // The page with the most boxes in its link map shows what the window is for.
    QTreeWidgetItem* busiest = nullptr;
    for (QTreeWidgetItemIterator it(frame.m_pTreeView); *it; ++it)
        if (!busiest || (*it)->childCount() > busiest->childCount())
            busiest = *it;
    frame.m_pTreeView->expandAll();
    // A tree column wide enough for the names, as a user would drag it.
    for (QSplitter* splitter : frame.findChildren<QSplitter*>())
        if (splitter->orientation() == Qt::Horizontal && splitter->count() == 2)
            splitter->setSizes({320, TAVISK_SCREENSHOT_WIDTH - 320});
    int status = 1;
    auto grab = [&] { // after the window has been mapped and painted
        QPixmap shot = frame.screen()->grabWindow(frame.winId());
        if (shot.save(QString::fromLocal8Bit(argv[2]), "PNG"))
            status = 0;
        else
            std::fprintf(stderr, "tavisk-screenshot: can not write %s\n", argv[2]);
        QApplication::quit();
    };
    // Once the check's rows are in the pane: the page selected, the rows open.
    QObject::connect(frame.m_pHealth, &CHealthPane::CheckShown, [&] {
        frame.m_pHealth->View()->expandAll();
        if (busiest)
            frame.m_pTreeView->setCurrentItem(busiest);
        QTimer::singleShot(500, grab);
    });
    frame.m_pHealth->OnCheckSite();
    QApplication::exec();
    return status;
}
