// The link map hides nothing it cannot show: "... and N more" past the hundred referrers, boxes
// that never overlap at any width or font, a tooltip with the full path and what a check found,
// and the boxes reached and followed from the keyboard.

#include "app/healthpane.h"
#include "app/mainframe.h"
#include "app/messages.h"
#include "app/siteapp.h"
#include "site/disk.h"
#include "site/node.h"
#include "tests/support/tempsite.h"
#include "views/linkmapview.h"
#include "views/splitted.h"
#include "views/treeview.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A test writes pages through m_site, Scan() builds the node tree from them, Show() selects a node
// and paints its map, and the boxes are then read from the view's hit list. That order matters,
// because the list describes the map as last painted. Each test gets its own frame and site, while
// the font and the scan state belong to the application and carry over from one test to the next.
class LinkMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A font already in place means that an earlier test prepared the shared state, which is
        // then reused.
        if (!theApp().m_pFont)
            theApp().PrepareSharedState();
        // Answers message boxes with OK, so that the run does not stop to wait for a person.
        messages::SetAnswerer([](const QString&, const QString&) { return QMessageBox::Ok; });
        m_frame = new CMainFrame;
        m_frame->show();
    }
    // The display font outlives the frame, so the 40 pixels one test ends on would change the
    // layout in the next. It goes back to 12 while the frame still exists.
    void TearDown() override {
        QFont normal = *theApp().m_pFont;
        normal.setPixelSize(12);
        theApp().SetDisplayFont(normal);
        messages::SetAnswerer(nullptr);
        delete m_frame;
    }
    void Scan() {
        m_frame->RunScan({m_site.Path("index.htm"), m_site.Root(), 1, "index.htm", 10000});
    }
    RVista* Map() { return m_frame->m_pMapView; }
    void Show(tre* node) {
        m_frame->m_pTreeView->SelectNodeItem(node);
        // grab() renders the viewport at once, without waiting for the event loop; the picture is
        // dropped, as only the painting matters here.
        Map()->viewport()->grab();
    }
    // Copies the rectangles in list order, the middle box first, so a later repaint can't change
    // what the caller holds.
    std::vector<MapRect> Boxes() {
        std::vector<MapRect> boxes;
        for (CHitRect* r = Map()->m_pHitList; r; r = r->m_pNext)
            boxes.push_back(r->m_rect);
        return boxes;
    }

    TempSite m_site{"LinkMapSite"};
    CMainFrame* m_frame = nullptr;
};

TEST_F(LinkMapTest, PastAHundredReferrersTheMapSaysHowManyMore) {
    std::string index;
    for (int i = 0; i < 130; ++i) {
        index += "<a href=\"p" + std::to_string(i) + ".htm\">";
        m_site.Write("p" + std::to_string(i) + ".htm", "<a href=\"target.htm\">");
    }
    m_site.Write("index.htm", index);
    m_site.Write("target.htm", "");
    Scan();
    // All 130 pages link to target.htm, so 100 referrers get boxes and 130 - 100 = 30 are left to
    // count.
    tre* target = TheScanState().m_pRoot->FindFirstReference(m_site.LowerRoot() + "target.htm");
    ASSERT_NE(target, nullptr);
    Show(target);
    EXPECT_EQ(Boxes().size(), 101u); // the middle box and a hundred referrers
    EXPECT_EQ(Map()->m_nMoreReferrers, 30);
    EXPECT_EQ(Map()->m_nRows, 101); // the line that says so scrolls into view with the rest
    // The start page has 130 links but no referrers, so the count must return to 0 and not keep
    // the 30 of the former map.
    Show(TheScanState().m_pRoot);
    EXPECT_EQ(Map()->m_nMoreReferrers, 0);
}

TEST_F(LinkMapTest, BoxesNeverOverlapAtAnyWidthOrFont) {
    // The long names press on the narrow widths. The middle page has three referrers and three
    // links, one of them to a page that is never written.
    const std::string longName(60, 'n');
    m_site.Write("index.htm", "<a href=\"" + longName +
                                  "-a.htm\"><a href=\"short.htm\">"
                                  "<a href=\"" +
                                  longName + "-b.htm\">");
    m_site.Write(longName + "-a.htm", "<a href=\"" + longName +
                                          "-b.htm\"><a href=\"short.htm\">"
                                          "<a href=\"" +
                                          longName + "-c.htm\">");
    m_site.Write(longName + "-b.htm", "<a href=\"" + longName + "-a.htm\">");
    m_site.Write("short.htm", "<a href=\"" + longName + "-a.htm\">");
    Scan();
    tre* middle = TheScanState().m_pRoot->m_pChild; // the long page, with both columns full
    for (int pixels : {12, 24, 40}) {
        QFont font = *theApp().m_pFont;
        font.setPixelSize(pixels);
        theApp().SetDisplayFont(font);
        for (int width : {160, 320, 700}) {
            QList<int> sizes = m_frame->m_wndSplitter->sizes();
            // Moves the divider and keeps the sum of the two panes: sizes of 500 and 300 with
            // width 160 become 640 and 160.
            m_frame->m_wndSplitter->setSizes({sizes[0] + sizes[1] - width, width});
            // Lets pending resize events through before the map is painted.
            QApplication::processEvents();
            Show(middle);
            std::vector<MapRect> boxes = Boxes();
            // Without this, an empty map would pass, as there would be no pairs to compare.
            ASSERT_GE(boxes.size(), 5u);
            for (size_t i = 0; i < boxes.size(); ++i)
                for (size_t j = i + 1; j < boxes.size(); ++j) {
                    const MapRect &a = boxes[i], &b = boxes[j];
                    // Two boxes are apart if one ends before the other starts on either axis.
                    // Touching counts as apart: a right edge of 50 and a left edge of 50 pass.
                    bool apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top ||
                                 b.bottom <= a.top;
                    EXPECT_TRUE(apart) << "font " << pixels << " width "
                                       << Map()->viewport()->width() << " boxes " << i << ", " << j;
                }
        }
    }
}

TEST_F(LinkMapTest, ABoxTellsItsPathOnDiskAndWhatTheCheckFound) {
    m_site.Write("index.htm", "<a href=\"Guide.HTM\"><a href=\"gone.htm\">");
    m_site.Write("Guide.HTM", "");
    Scan();
    tre* root = TheScanState().m_pRoot;
    tre* guide = root->m_pChild;
    tre* gone = guide->m_pNext;
    EXPECT_EQ(RVista::BoxTip(guide), QString::fromStdString(m_site.Path("Guide.HTM")));
    // The spy is connected before the check starts; wait() then runs the event loop for up to 30
    // seconds until the result is shown.
    QSignalSpy shown(m_frame->m_pHealth, &CHealthPane::CheckShown);
    m_frame->m_pHealth->CheckAction()->trigger();
    ASSERT_TRUE(shown.wait(30000));
    QString tip = RVista::BoxTip(gone);
    EXPECT_TRUE(tip.startsWith(QString::fromStdString(m_site.Path("gone.htm")) + "\n"))
        << tip.toStdString();
    // Longer than the path and its line break, so some finding follows; its wording is left open.
    EXPECT_GT(tip.size(), qsizetype(m_site.Path("gone.htm").size() + 1));
    // The broken box is drawn with its mark, a red frame inside its outline.
    m_frame->m_pTreeView->SelectNodeItem(root);
    QImage shot = Map()->viewport()->grab().toImage();
    CHitRect* box = Map()->m_pHitList;
    while (box && box->m_pNode != gone)
        box = box->m_pNext;
    ASSERT_NE(box, nullptr);
    // Samples at mid-height, clear of the top and bottom edges, and 3 pixels in from the right: x
    // is 197 for a right edge of 200.
    const int y = (box->m_rect.top + box->m_rect.bottom) / 2;
    EXPECT_EQ(shot.pixelColor(box->m_rect.right - 3, y), QColor(220, 0, 0));
}

TEST_F(LinkMapTest, TheKeyboardMovesFromBoxToBoxAndEnterFollowsOne) {
    m_site.Write("index.htm", "<a href=\"a.htm\"><a href=\"b.htm\">");
    m_site.Write("a.htm", "");
    m_site.Write("b.htm", "");
    Scan();
    tre* root = TheScanState().m_pRoot;
    Show(root);
    // A widget has keyboard focus only in the active window, so this comes before setFocus().
    QApplication::setActiveWindow(m_frame);
    Map()->setFocus(Qt::TabFocusReason);
    Map()->viewport()->grab();
    EXPECT_EQ(Map()->m_nFocusBox, 0);
    EXPECT_EQ(Map()->FocusedNode(), root);
    QTest::keyClick(Map(), Qt::Key_Down);
    EXPECT_EQ(Map()->FocusedNode(), root->m_pChild); // a.htm, first of the links
    QTest::keyClick(Map(), Qt::Key_Tab);
    EXPECT_EQ(Map()->FocusedNode(), root->m_pChild->m_pNext);
    QTest::keyClick(Map(), Qt::Key_Return);
    EXPECT_EQ(m_frame->m_pSelNode, root->m_pChild->m_pNext);
    EXPECT_EQ(Map()->m_pCurNode, root->m_pChild->m_pNext);
    Map()->viewport()->grab();
    EXPECT_EQ(Map()->FocusedNode(), root->m_pChild->m_pNext); // the middle box of the new map
    // Tab past the last box leaves the map; Ctrl+Tab leaves at once.
    QTest::keyClick(Map(), Qt::Key_Tab); // to the referrer, index.htm
    // The map of b.htm has two boxes, itself and its referrer, so this second Tab finds no next
    // box and the focus moves on.
    QTest::keyClick(Map(), Qt::Key_Tab);
    EXPECT_FALSE(Map()->hasFocus());
    Map()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Map(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(Map()->hasFocus());
    // From the tree, Tab reaches the map.
    m_frame->m_pTreeView->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m_frame->m_pTreeView, Qt::Key_Tab);
    EXPECT_TRUE(Map()->hasFocus());
}

} // namespace
