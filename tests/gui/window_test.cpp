// The window on the offscreen platform: start-up, the three panes after a scan, selection,
// the link map's boxes and scrolling, the tree commands, resizing and the context menus.

#include "app/aboutdlg.h"
#include "app/lineheight.h"
#include "app/mainframe.h"
#include "app/messages.h"
#include "app/siteapp.h"
#include "app/splashwnd.h"
#include "site/disk.h"
#include "site/node.h"
#include "tests/support/tempsite.h"
#include "views/infopane.h"
#include "views/linkmapview.h"
#include "views/splitted.h"
#include "views/treeview.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace {

// The tests share one application window and one site on disk, both made once for the suite. A
// test that needs a tree calls Scan() first, which replaces the tree, so items and nodes fetched
// before a scan must not be used after it.
class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Boxes are answered here with Ok and kept as "caption: text", so a test can compare them
        // and no box waits for a user.
        messages::SetAnswerer([](const QString& text, const QString& caption) {
            g_messages.push_back((caption + ": " + text).toStdString());
            return QMessageBox::Ok;
        });
        // This makes the frame that Frame() returns. On failure the assertion leaves the function
        // before g_site is set.
        ASSERT_TRUE(theApp().InitInstance());
        g_site = new TempSite("WindowSite");
        // index -> a (-> pic, index again), docs/ (folder with its start page), a again.
        g_site->Write("index.htm", "<a href=\"a.htm\"><a href=\"Docs/\"><a href=\"a.htm\">"
                                   "<a href=\"http://x.org/\">");
        g_site->Write("a.htm", "<img src=\"pic.gif\"><a href=\"index.htm\">");
        g_site->Write("pic.gif", "");
        g_site->Write("Docs/index.htm", "<a href=\"../a.htm\">");
    }
    static void TearDownTestSuite() {
        delete theApp().m_pFrame;
        delete g_site;
    }
    void SetUp() override { g_messages.clear(); }

    static CMainFrame* Frame() { return theApp().m_pFrame; }
    // The limit of 10000 is far above the nine rows this site gives, so the scan runs to its end.
    static void Scan() {
        RootChoice choice{g_site->Path("index.htm"), g_site->Root(), 1, "index.htm", 10000};
        Frame()->RunScan(choice);
    }
    // The iterator walks in pre-order and also visits rows inside closed branches. The tests rely
    // on the order: 0 is index.htm, 1 is a.htm, 2 is pic.gif.
    static std::vector<QTreeWidgetItem*> Items() {
        std::vector<QTreeWidgetItem*> items;
        for (QTreeWidgetItemIterator it(Frame()->m_pTreeView); *it; ++it)
            items.push_back(*it);
        return items;
    }
    // An item carries only the node's id, which is looked up from the current root, so a scan must
    // have left a tree.
    static tre* NodeOf(QTreeWidgetItem* item) {
        return TheScanState().m_pRoot->FindById(item->data(0, Qt::UserRole).toInt());
    }
    // Grabbing the viewport draws it at once, without waiting for an event. The drawing fills
    // m_pHitList, which clicks are tested against.
    static void Paint() { Frame()->m_pMapView->viewport()->grab(); }

    static TempSite* g_site;
    static std::vector<std::string> g_messages;
};
TempSite* WindowTest::g_site = nullptr;
std::vector<std::string> WindowTest::g_messages;

TEST_F(WindowTest, StartUpBuildsMenusToolbarAndStatusPanes) {
    const QString kCheckPrompt =
        "Check the site: broken links, missing anchors, case traps, orphans";
    CMainFrame* f = Frame();
    EXPECT_EQ(f->windowTitle(), "tavisk");
    QStringList menus, items;
    // A separator has neither text nor status tip, so it shows up in the list as a bare "|".
    for (QAction* m : f->menuBar()->actions()) {
        menus << m->text();
        for (QAction* a : m->menu()->actions())
            items << a->text() + "|" + a->statusTip();
    }
    EXPECT_EQ(menus, QStringList({"&File", "&View", "&?"}));
    EXPECT_EQ(
        items,
        QStringList({"Root file start|Set the root file & directory",
                     "Rescan|Scan the site again with the same choices",
                     "Recent sites|Scan one of the ten sites scanned last", "Font|Select a Font",
                     "HTML output|Construct a HTML file of the site's tree",
                     "Check site|" + kCheckPrompt, "Site health|Show or hide the site health pane",
                     "Undo repair|Put the last move or case fix of the site back as it was", "|",
                     "Quit|Close the window and end tavisk",
                     "Follow changes|Scan and check the site again whenever its files change",
                     "Help|Read the manual", "A&bout  TAVISK...|About Tavisk..."}));
    QStringList tools;
    for (QAction* a : f->m_wndToolBar->actions())
        tools << (a->isSeparator() ? "-" : a->statusTip());
    EXPECT_EQ(tools, QStringList({"Set the root file & directory", "-", "Resize Window",
                                  "Resize Window", "Select a Font", "-",
                                  "Construct a HTML file of the site's tree", kCheckPrompt}));
    // These texts belong to a window that has not scanned yet. The check lets the test pass as
    // well when another test has scanned before it.
    if (!TheScanState().m_pRoot) {
        f->OnUpdateLinkPane();
        f->OnUpdateScanPane();
        EXPECT_EQ(f->m_pLinkPane->text(), "Link: -1");
        EXPECT_EQ(f->m_pScanPane->text(), "Scan: 0");
    }
    EXPECT_EQ(theApp().m_nLineHeight, LineHeightForFont(LogicalHeight(*theApp().m_pFont)));
}

TEST_F(WindowTest, TheTreeShowsEveryNodeInPreOrder) {
    Scan();
    std::vector<QTreeWidgetItem*> items = Items();
    std::vector<std::string> rows = TreeRows();
    ASSERT_EQ(items.size(), rows.size());
    QStringList texts;
    for (QTreeWidgetItem* item : items) {
        tre* node = NodeOf(item);
        ASSERT_NE(node, nullptr);
        // The link goes both ways: the item leads to the node by id, and the node points back to
        // its item.
        EXPECT_EQ(node->GetItem(), item);
        texts << item->text(0);
    }
    QString root = QString::fromStdString(g_site->LowerRoot());
    // A folder shows its full path, and so does http://x.org/, whose name is empty.
    EXPECT_EQ(texts, QStringList({"index.htm", "a.htm", "pic.gif", "index.htm", root + "docs/",
                                  "index.htm", "a.htm", "a.htm", "http://x.org/"}));
    // The pane is refreshed by hand here; with nine rows it reads "Link: 9".
    Frame()->OnUpdateLinkPane();
    EXPECT_EQ(Frame()->m_pLinkPane->text(), QString("Link: %1").arg(rows.size()));
    // Grey picture (kind + 7) normally, the coloured one (kind) while selected.
    const auto& images = Frame()->m_pTreeView->m_pImageList;
    for (QTreeWidgetItem* item : items) {
        size_t kind = size_t(NodeOf(item)->m_nKind);
        QIcon icon = item->icon(0);
        EXPECT_EQ(icon.pixmap(QSize(30, 20), QIcon::Normal).toImage(), images[kind + 7].toImage());
        EXPECT_EQ(icon.pixmap(QSize(30, 20), QIcon::Selected).toImage(), images[kind].toImage());
    }
}

TEST_F(WindowTest, SelectingAnItemMovesTheMapAndTheDetails) {
    Scan();
    QTreeWidgetItem* a = Items()[1];
    // An old scroll position is planted so that the reset to 0 on selection can be seen.
    Frame()->m_pMapView->m_nScrollPos = 40;
    Frame()->m_pTreeView->setCurrentItem(a);
    tre* node = NodeOf(a);
    EXPECT_EQ(Frame()->m_pSelNode, node);
    EXPECT_EQ(Frame()->m_pMapView->m_pCurNode, node);
    EXPECT_EQ(Frame()->m_pMapView->m_nScrollPos, 0);
    QStringList lines = Frame()->m_pInfoView->Lines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "       File: a.htm");
    // The pane shows what disk::OnDiskPath gives for the node, not m_strPath itself, which is held
    // in lower case.
    EXPECT_EQ(lines[1],
              "   FullPath: " + QString::fromStdString(disk::OnDiskPath(node->m_strPath)));
    EXPECT_EQ(lines[2], QString("    Size: %1").arg(node->m_nSize));
    EXPECT_EQ(lines[3], QString("   Depth: %1").arg(node->m_nLevel));
}

TEST_F(WindowTest, AClickOnABoxSelectsItsNodeAndBoxesAreHitInDrawingOrder) {
    Scan();
    Frame()->m_pTreeView->setCurrentItem(Items()[1]); // a.htm: referrers left, links right
    // The hit list comes from drawing, so the map must be painted after the selection and before
    // the boxes are read.
    Paint();
    RVista* map = Frame()->m_pMapView;
    std::vector<CHitRect*> boxes;
    // Only pointers into the map's own list are collected, so they are used before the next
    // Paint().
    for (CHitRect* r = map->m_pHitList; r; r = r->m_pNext)
        boxes.push_back(r);
    // The middle box, then a.htm's two links, then its referrers in post-order: the deeper
    // docs/index.htm before the root.
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[0]->m_pNode, NodeOf(Items()[1]));
    // Five boxes are one for a.htm, two for its links and two for its referrers. The root refers
    // to a.htm twice but gets a single box.
    EXPECT_EQ(boxes[1]->m_pNode->m_strName, "pic.gif");
    EXPECT_EQ(boxes[3]->m_pNode->m_strPath, g_site->LowerRoot() + "docs/index.htm");
    EXPECT_EQ(boxes[4]->m_pNode, TheScanState().m_pRoot);
    MapRect link = boxes[1]->m_rect;
    EXPECT_EQ(link.right, map->viewport()->width() - 5);
    EXPECT_EQ(link.top, 0);
    // One pixel inside the corner is enough for a hit. The click must move the frame's selected
    // node and the tree's current item together.
    map->SelectAt(QPoint(link.left + 1, link.top + 1));
    EXPECT_EQ(Frame()->m_pSelNode, boxes[1]->m_pNode);
    EXPECT_EQ(Frame()->m_pTreeView->currentItem(), WinVista::ItemOf(Frame()->m_pSelNode));
    // A line height smaller than the text makes rows overlap: the earlier box is hit first.
    int saved = theApp().m_nLineHeight;
    // The line height belongs to the whole application, so it is put back at the end; the checks
    // in between are EXPECTs, which do not leave the test early.
    theApp().m_nLineHeight = 2;
    Frame()->m_pTreeView->setCurrentItem(Items()[0]);
    Paint();
    tre* firstLink = TheScanState().m_pRoot->m_pChild;
    // The x is one pixel left of the link boxes' right edge at width - 5. With rows 2 pixels
    // apart, y = 3 falls in the first box and in the second.
    map->SelectAt(QPoint(map->viewport()->width() - 6, 3)); // in the first two link boxes
    EXPECT_EQ(Frame()->m_pSelNode, firstLink);
    theApp().m_nLineHeight = saved;
}

TEST_F(WindowTest, ScrollTable) {
    Scan();
    RVista* map = Frame()->m_pMapView;
    // The row count is set by hand, so the limits below do not depend on what is selected.
    map->m_nRows = 10;
    // The furthest position is one line more than the rows. At a line height of 18 that is 11 * 18
    // = 198, and a page, five lines, is 90: page down from 108 ends at 198.
    const int lh = theApp().m_nLineHeight, maxPos = 11 * lh;
    struct {
        int from, request, thumb, to;
    } cases[] = {
        {0, SB_LINEUP, 0, 0},
        {3 * lh, SB_LINEUP, 0, 2 * lh},
        {lh - 1, SB_LINEUP, 0, 0},
        {0, SB_LINEDOWN, 0, lh},
        {maxPos - lh, SB_LINEDOWN, 0, maxPos},
        {6 * lh, SB_PAGEUP, 0, lh},
        {4 * lh, SB_PAGEUP, 0, 0},
        {0, SB_PAGEDOWN, 0, 5 * lh},
        {maxPos - 5 * lh, SB_PAGEDOWN, 0, maxPos},
        {0, SB_THUMBTRACK, 37, 37},
        {5, SB_THUMBPOSITION, 9, 9},
        {50, SB_TOP, 0, 0},
        {0, SB_BOTTOM, 0, maxPos},
        {33, SB_ENDSCROLL, 0, 33},
    };
    // Moves up that would pass the top stop at 0: page up from four lines gives 0, not minus one
    // line. The two thumb requests take the given position as it is, and SB_ENDSCROLL leaves the
    // position alone.
    for (const auto& c : cases) {
        map->m_nScrollPos = c.from;
        map->Scroll(c.request, c.thumb);
        EXPECT_EQ(map->m_nScrollPos, c.to) << "request " << c.request << " from " << c.from;
    }
}

TEST_F(WindowTest, FirstReferenceOnARepeatSelectsThePageThatWasRead) {
    Scan();
    std::vector<QTreeWidgetItem*> items = Items();
    QTreeWidgetItem* repeat = nullptr;
    // Three rows are named a.htm. The kind rules out the one that was read, and without a break
    // the last match is kept.
    for (QTreeWidgetItem* item : items)
        if (NodeOf(item)->m_nKind == KIND_REPEAT && item->text(0) == "a.htm")
            repeat = item;
    ASSERT_NE(repeat, nullptr);
    // SelectFirstReference() takes no argument and starts from the current item, so the repeat has
    // to be selected first.
    Frame()->m_pTreeView->setCurrentItem(repeat);
    Frame()->m_pTreeView->SelectFirstReference();
    EXPECT_EQ(Frame()->m_pTreeView->currentItem(), items[1]);
    EXPECT_EQ(Frame()->m_pSelNode->m_nKind, KIND_HTML);
}

TEST_F(WindowTest, ExpandAndCollapse) {
    Scan();
    WinVista* tree = Frame()->m_pTreeView;
    tree->ExpandTree();
    // A row with children must be open. A leaf passes either way, because its own state stands on
    // both sides of the comparison.
    for (QTreeWidgetItem* item : Items())
        EXPECT_EQ(item->isExpanded(), item->childCount() > 0 || item->isExpanded());
    EXPECT_TRUE(Items()[1]->isExpanded());
    tree->CollapseTree();
    for (QTreeWidgetItem* item : Items())
        EXPECT_FALSE(item->isExpanded());
    tree->setCurrentItem(Items()[0]);
    // The branch commands work on the current item. Opening from the root row must reach a.htm one
    // level down, not just the root itself.
    tree->ExpandSelectedBranch();
    EXPECT_TRUE(Items()[1]->isExpanded());
    tree->CollapseSelectedBranch();
    EXPECT_FALSE(Items()[0]->isExpanded());
}

TEST_F(WindowTest, ResizeFormulas) {
    CMainFrame* f = Frame();
    // A width of 1000 gives the first column 150. The same share of 210 would be about 31, yet the
    // column gets 100, so narrow windows keep a usable tree.
    f->resize(1000, 630);
    f->OnResizeColumn();
    EXPECT_EQ(f->m_wndSplitter->sizes()[0], 150);
    f->resize(210, 630);
    f->OnResizeColumn();
    EXPECT_EQ(f->m_wndSplitter->sizes()[0], 100);
    // The rows are worked out from the height below the menu bar, so its height is added to the
    // frame's to leave 630.
    f->resize(1000, 630 + f->menuBar()->sizeHint().height()); // a client height of 630
    f->OnResizeRows();
    EXPECT_EQ(f->m_wndSplitter2->sizes()[0], 400);
}

TEST_F(WindowTest, FontHeightRule) {
    // The test changes a copy and hands it over through SetDisplayFont(), which also sets the line
    // height: one and a half times the pixel size, 20 giving 30 and 12 giving 18. The 12 pixel
    // font stays in force for tests that run later.
    QFont font = *theApp().m_pFont;
    font.setPixelSize(20);
    theApp().SetDisplayFont(font);
    EXPECT_EQ(theApp().m_nLineHeight, 30);
    font.setPixelSize(12);
    theApp().SetDisplayFont(font);
    EXPECT_EQ(theApp().m_nLineHeight, 18);
}

TEST_F(WindowTest, ContextMenuRules) {
    Scan(); // a new scan leaves no node selected
    CMainFrame* f = Frame();
    // OnContextMenu() takes screen positions and finds the pane under them, so each point is
    // mapped from a spot just inside its pane.
    QPoint overTree = f->m_pTreeView->mapToGlobal(QPoint(5, 5));
    QPoint overMap = f->m_pMapView->mapToGlobal(QPoint(5, 5));
    QPoint overStatus = f->m_pLinkPane->mapToGlobal(QPoint(2, 2));
    EXPECT_EQ(f->m_pSelNode, nullptr);
    // Over the tree there is a menu only when a node is selected; the map gives its menu even
    // without one.
    EXPECT_EQ(f->OnContextMenu(overTree, false), nullptr);
    EXPECT_EQ(f->OnContextMenu(overMap, false), f->m_pMapMenu);
    EXPECT_EQ(f->OnContextMenu(overStatus, false), nullptr);
    f->m_pTreeView->setCurrentItem(Items()[0]);
    EXPECT_EQ(f->OnContextMenu(overTree, false), f->m_pTreeMenu);
    // Away from every box the map's commands find no node.
    f->m_pMapView->m_ptRClick = QPoint(-50, -50);
    EXPECT_EQ(f->HitTestMap(), nullptr);
}

TEST_F(WindowTest, HtmlOutputWithoutATreeSaysSo) {
    tre* saved = TheScanState().m_pRoot;
    // The tree is only set aside, not deleted, and is put back before the check so that later
    // tests and the teardown find it.
    TheScanState().m_pRoot = nullptr;
    Frame()->OnHtmlOutput();
    TheScanState().m_pRoot = saved;
    EXPECT_EQ(g_messages, std::vector<std::string>{"No base!: Please set the tree base..."});
}

} // namespace

namespace {

TEST(Splash, CoverCentredWithTheOwnerLineAndClosesItself) {
    // The picture is centred by halving the difference in size: (400 - 434) / 2 = -17 and (600 -
    // 457) / 2 = 71, rounded down. An owner smaller than the picture gives a negative position,
    // which is kept.
    EXPECT_EQ(CSplashWnd::Placement(QRect(0, 0, 400, 600)), QPoint(-17, 71));
    QElapsedTimer clock;
    clock.start();
    auto* splash = new CSplashWnd;
    // The splash deletes itself, so the plain pointer would dangle; QPointer turns null at that
    // moment.
    QPointer<CSplashWnd> alive(splash);
    ASSERT_FALSE(splash->m_pCover.isNull());
    EXPECT_EQ(splash->size(), QSize(434, 457));
    QImage shot = splash->grab().toImage();
    // Equal pixels at the same point show that the cover is drawn unscaled from the top left
    // corner.
    EXPECT_EQ(shot.pixelColor(200, 100), splash->m_pCover.toImage().pixelColor(200, 100));
    // The closing timer fires only while events are processed. Eight seconds is the ceiling that
    // ends the loop if the splash stays.
    while (alive && clock.elapsed() < 8000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(alive.isNull()); // closed and deleted after five seconds
    EXPECT_GE(clock.elapsed(), 5000);
}

TEST(Splash, GoesBelowADialogAndEscapeOrAClickClosesIt) {
    auto drain = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // processEvents() does not by itself deliver a deferred delete posted at this loop level,
        // so it is sent explicitly; without it the QPointer could stay set after closing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    QWidget main;
    main.show();
    auto* splash = new CSplashWnd;
    QPointer<CSplashWnd> alive(splash);
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    QDialog dialog(&main);
    dialog.show();
    EXPECT_FALSE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    // Qt hides a window when its flags are changed, so the splash must be shown again after it
    // loses the stay-on-top flag.
    EXPECT_TRUE(splash->isVisible());
    dialog.hide();
    // Escape given to the main window closes the picture.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to another window, so the splash has to notice keys that are not sent to it.
    QApplication::sendEvent(&main, &escape);
    drain();
    EXPECT_TRUE(alive.isNull());
    splash = new CSplashWnd;
    alive = splash;
    QTest::mouseClick(splash, Qt::LeftButton, {}, QPoint(100, 100));
    drain();
    EXPECT_TRUE(alive.isNull());
}

TEST(AboutBox, ThreeLines) {
    CAboutDlg about(nullptr);
    EXPECT_EQ(about.windowTitle(), "About...");
    QStringList lines = about.m_pText->text().split('\n');
    // This must be an ASSERT, as the lines are indexed next.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "TAVISK -  Off-Line html site management ");
    EXPECT_EQ(lines[1], OwnerLine());
    EXPECT_EQ(lines[2], "Ver 1.0");
    EXPECT_EQ(about.m_pLicence->text(), "Free software under the MIT License (see LICENSE).");
}

} // namespace
