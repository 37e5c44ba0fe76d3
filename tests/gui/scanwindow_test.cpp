// The window while a scan runs: the progress window painted as it goes, no user input taken
// meanwhile, the busy cursor, a close request that ends the scan, and the "Invalid Open" boxes.

#include "app/mainframe.h"
#include "app/messages.h"
#include "app/scandlg.h"
#include "app/siteapp.h"
#include "site/disk.h"
#include "site/node.h"
#include "tests/support/tempsite.h"
#include "views/linkmapview.h"
#include "views/treeview.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// A start page with `links` references to empty pages: each is opened, and shown as it is
// taken up.
void WriteLongSite(const TempSite& site, int links) {
    std::string page;
    for (int i = 0; i < links; ++i) {
        page += "<a href=\"m" + std::to_string(i) + ".htm\">";
        site.Write("m" + std::to_string(i) + ".htm", "");
    }
    site.Write("index.htm", page);
}

// Opening a page takes a fixed while, so a scan lasts as long on any machine.
class SlowOpen : public disk::FileSystem {
public:
    int OpenRead(const std::string& path) override {
        std::this_thread::sleep_for(delay);
        return disk::FileSystem::OpenRead(path);
    }
    std::chrono::microseconds delay{200};
};

class ScanWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        disk::SetFileSystem(&m_slow);
        if (!theApp().m_pFont)
            theApp().PrepareSharedState();
        m_frame = new CMainFrame;
        m_frame->show();
        messages::SetBoxAnswerer([this](messages::Box& box) {
            m_boxes.push_back(box);
            box.checked = m_tick;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override {
        disk::SetFileSystem(nullptr);
        messages::SetBoxAnswerer(nullptr);
        delete m_frame;
    }
    // Runs `during` every few milliseconds while the scan of `site` runs.
    void ScanWhile(const TempSite& site, int maxLink, const std::function<void()>& during) {
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, during);
        timer.start();
        m_frame->RunScan({site.Path("index.htm"), site.Root(), 1, "index.htm", maxLink});
    }
    static CScanDlg* Progress() { return theApp().m_pFrame->findChild<CScanDlg*>(); }

    SlowOpen m_slow;
    CMainFrame* m_frame = nullptr;
    std::vector<messages::Box> m_boxes;
    bool m_tick = false;
};

TEST_F(ScanWindowTest, TheProgressWindowIsPaintedWhileTheScanRuns) {
    TempSite site("LongScan");
    WriteLongSite(site, 1200);
    int shownCurrent = 0, samples = 0;
    ScanWhile(site, 32000, [&] {
        CScanDlg* progress = Progress();
        if (!progress)
            return;
        ++samples;
        // What reached the screen is the window as it stands: the reference and the counter
        // being taken up now.
        QImage screen = QGuiApplication::primaryScreen()
                            ->grabWindow(progress->winId())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
        QImage now = progress->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QString link = progress->m_pCurLink->text();
        if (screen == now && link.startsWith('m') && link.endsWith(".htm") &&
            progress->m_pLinkCount->text().toInt() > 1)
            ++shownCurrent;
    });
    EXPECT_GT(samples, 0);
    EXPECT_GT(shownCurrent, 0) << samples << " samples";
    EXPECT_EQ(Progress(), nullptr); // gone when the scan is over
}

TEST_F(ScanWindowTest, DuringTheScanInputIsHeldBackAndTheCursorIsBusy) {
    TempSite site("HeldScan");
    WriteLongSite(site, 1200);
    int chosen = 0, busy = 0, samples = 0;
    m_frame->m_chooseRoot = [&](RootChoice&) {
        ++chosen;
        return false;
    };
    QWidget* start = m_frame->m_wndToolBar->widgetForAction(m_frame->m_wndToolBar->actions()[0]);
    ScanWhile(site, 32000, [&] {
        ++samples;
        QTest::mouseClick(start, Qt::LeftButton); // "Root file start" again
        const QCursor* cursor = QApplication::overrideCursor();
        busy += cursor && cursor->shape() == Qt::WaitCursor;
    });
    ASSERT_GT(samples, 0);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(busy, samples);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QTest::mouseClick(start, Qt::LeftButton); // after the scan the button works again
    EXPECT_EQ(chosen, 1);
}

TEST_F(ScanWindowTest, ClosingTheWindowDuringAScanEndsTheScanThenCloses) {
    TempSite site("ClosedScan");
    WriteLongSite(site, 1200);
    // Long enough that the close arrives mid-scan on a loaded machine; it ends the scan early.
    m_slow.delay = std::chrono::milliseconds(2);
    ScanWhile(site, 32000, [&] {
        if (Progress() && Progress()->m_pLinkCount->text() != "Static") // under way
            m_frame->close();
    });
    const ScanState& scan = TheScanState();
    EXPECT_FALSE(m_frame->isVisible());
    EXPECT_EQ(scan.m_bScanDone, 1); // the partial tree is whole as far as it goes
    EXPECT_GT(scan.m_nLinkCount, scan.m_nMaxLink);
    EXPECT_LT(TreeRows().size(), 1201u);
    EXPECT_TRUE(m_boxes.empty()); // no limit message on the way out
    // Without a scan a close is a close.
    m_frame->show();
    m_frame->close();
    EXPECT_FALSE(m_frame->isVisible());
}

TEST_F(ScanWindowTest, CancelOnTheProgressWindowEndsTheScanAsTheLimitDoes) {
    TempSite site("CancelledScan");
    WriteLongSite(site, 1200);
    m_slow.delay = std::chrono::milliseconds(2);
    bool clicked = false;
    ScanWhile(site, 32000, [&] {
        if (!clicked && Progress() && Progress()->m_pLinkCount->text() != "Static") {
            clicked = true;
            QTest::mouseClick(Progress()->m_pCancel, Qt::LeftButton); // held input lets it by
        }
    });
    ASSERT_TRUE(clicked);
    const ScanState& scan = TheScanState();
    EXPECT_EQ(scan.m_bScanDone, 1); // the tree so far is shown
    EXPECT_LT(TreeRows().size(), 1201u);
    EXPECT_TRUE(m_boxes.empty()); // cancelled, not cut short: no limit message
    EXPECT_TRUE(m_frame->isVisible());
}

TEST_F(ScanWindowTest, InvalidOpenNamesThePathAndCanBeSilencedForTheScan) {
    TempSite site("OpenFailures");
    site.Write("index.htm", "<a href=\"a.htm\"><a href=\"b.htm\"><a href=\"c.htm\">");
    for (const char* fifo : {"a.htm", "b.htm", "c.htm"})
        site.MakeFifo(fifo);
    RootChoice choice{site.Path("index.htm"), site.Root(), 1, "index.htm", 100};
    m_frame->RunScan(choice);
    ASSERT_EQ(m_boxes.size(), 3u);
    for (const messages::Box& box : m_boxes) {
        EXPECT_EQ(box.text, "Invalid Open");
        EXPECT_EQ(box.caption, "filer");
        EXPECT_EQ(box.checkText, "Do not show again during this scan");
    }
    EXPECT_EQ(m_boxes[0].detail.toStdString(), site.Path("a.htm"));
    EXPECT_EQ(m_boxes[2].detail.toStdString(), site.Path("c.htm"));
    // Ticked in the first box: no more boxes in this scan, all of them again in the next.
    m_boxes.clear();
    m_tick = true;
    m_frame->RunScan(choice);
    EXPECT_EQ(m_boxes.size(), 1u);
    m_tick = false;
    m_boxes.clear();
    m_frame->RunScan(choice);
    EXPECT_EQ(m_boxes.size(), 3u);
    // A start file that is not there is named too, in its own spelling.
    m_boxes.clear();
    m_frame->RunScan({site.Path("Missing.htm"), site.Root(), 1, "index.htm", 100});
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].detail.toStdString(), site.Path("missing.htm"));
}

} // namespace

namespace {

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override {
        count += e->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int count = 0;
};

TEST_F(ScanWindowTest, TheLimitIsToldOncePerScanAskedForAndTheMapIsClearedMeanwhile) {
    disk::SetFileSystem(nullptr);
    TempSite site;
    WriteLongSite(site, 5);
    m_frame->RunScan({site.Path("index.htm"), site.Root(), 1, "index.htm", 3});
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, "Search interrupted!!!");
    // With a node on the map, a new scan repaints the map empty before the box is read.
    m_frame->m_pTreeView->SelectNodeItem(TheScanState().m_pRoot);
    RVista* map = m_frame->m_pMapView;
    map->viewport()->grab();
    ASSERT_NE(map->m_pHitList, nullptr);
    PaintCounter paints;
    map->viewport()->installEventFilter(&paints);
    bool emptyWhenTold = false;
    messages::SetBoxAnswerer([&](messages::Box& box) {
        m_boxes.push_back(box);
        QCoreApplication::processEvents(); // as the box's own loop does
        emptyWhenTold = paints.count > 0 && map->m_pCurNode == nullptr && !map->m_pHitList;
        return QMessageBox::Ok;
    });
    m_frame->RunScan({site.Path("index.htm"), site.Root(), 1, "index.htm", 3});
    EXPECT_EQ(m_boxes.size(), 2u);
    EXPECT_TRUE(emptyWhenTold);
    // A repair's rescan of the same site says nothing of the limit.
    m_frame->ScanAgain();
    EXPECT_EQ(m_boxes.size(), 2u);
    EXPECT_NE(TheScanState().m_pRoot, nullptr);
}

} // namespace
