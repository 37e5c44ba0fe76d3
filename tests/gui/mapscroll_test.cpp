// The link map's scroll bar on a page with more links than the map shows: each action of the
// bar moves the map by the scroll table, the bar follows, and the boxes move with the map.

#include "app/mainframe.h"
#include "app/siteapp.h"
#include "site/node.h"
#include "tests/support/tempsite.h"
#include "views/linkmapview.h"

#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

class MapScroll : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(theApp().InitInstance()); }
    static void TearDownTestSuite() { delete theApp().m_pFrame; }
    void SetUp() override {
        std::string page;
        for (int i = 0; i < kLinks; ++i)
            page += "<a href=\"p" + std::to_string(i) + ".htm\">";
        m_site.Write("index.htm", page);
        CMainFrame* f = theApp().m_pFrame;
        f->RunScan({m_site.Path("index.htm"), m_site.Root(), 1, "index.htm", 10000});
        m_map = f->m_pMapView;
        m_map->m_pCurNode = TheScanState().m_pRoot;
        m_map->m_nScrollPos = 0;
        Paint();
    }
    void Paint() { m_map->viewport()->grab(); }
    // The top of the first link's box as last drawn.
    int FirstLinkTop() const { return m_map->m_pHitList->m_pNext->m_rect.top; }
    void Act(QAbstractSlider::SliderAction action) {
        m_map->verticalScrollBar()->triggerAction(action);
        Paint();
    }

    static constexpr int kLinks = 60;
    TempSite m_site{"MapScroll"};
    RVista* m_map = nullptr;
};

TEST_F(MapScroll, TheBarsActionsMoveTheMapAndItsBoxes) {
    const int lh = theApp().m_nLineHeight, maxPos = (kLinks + 1) * lh;
    QScrollBar* bar = m_map->verticalScrollBar();
    ASSERT_EQ(m_map->m_nRows, kLinks);
    ASSERT_LT(m_map->viewport()->height(), maxPos) << "the map must be shorter than its rows";
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), maxPos - m_map->height() + 1);
    EXPECT_EQ(bar->singleStep(), lh);
    EXPECT_EQ(bar->pageStep(), m_map->height());

    struct {
        QAbstractSlider::SliderAction action;
        int to;
    } steps[] = {
        {QAbstractSlider::SliderSingleStepAdd, lh},
        {QAbstractSlider::SliderSingleStepAdd, 2 * lh},
        {QAbstractSlider::SliderPageStepAdd, 7 * lh},
        {QAbstractSlider::SliderSingleStepSub, 6 * lh},
        {QAbstractSlider::SliderPageStepSub, lh},
        {QAbstractSlider::SliderPageStepSub, 0},
        {QAbstractSlider::SliderToMaximum, maxPos},
        {QAbstractSlider::SliderSingleStepAdd, maxPos},
        {QAbstractSlider::SliderToMinimum, 0},
        {QAbstractSlider::SliderSingleStepSub, 0},
    };
    for (const auto& s : steps) {
        Act(s.action);
        EXPECT_EQ(m_map->m_nScrollPos, s.to) << "action " << s.action;
        EXPECT_EQ(FirstLinkTop(), -s.to) << "action " << s.action;
        EXPECT_EQ(bar->value(), std::min(s.to, bar->maximum())) << "action " << s.action;
    }
}

TEST_F(MapScroll, DraggingTheThumbScrollsToItAndClicksHitTheMovedBoxes) {
    const int lh = theApp().m_nLineHeight;
    QScrollBar* bar = m_map->verticalScrollBar();
    bar->setSliderPosition(10 * lh); // what a drag of the thumb does
    Paint();
    EXPECT_EQ(m_map->m_nScrollPos, 10 * lh);
    // The box now at the top of the map is the eleventh link.
    CHitRect* link = m_map->m_pHitList->m_pNext;
    for (int i = 0; i < 10; ++i)
        link = link->m_pNext;
    ASSERT_EQ(link->m_rect.top, 0);
    m_map->SelectAt(QPoint(link->m_rect.right - 2, link->m_rect.bottom - 2));
    EXPECT_EQ(theApp().m_pFrame->m_pSelNode->m_strLink, "p10.htm");
}

} // namespace
