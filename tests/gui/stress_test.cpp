// Two scans of a 32001-node site in a row, with selections, link-map clicks, scrolling and
// repaints between them, then the window closed: under the sanitizers nothing may touch a
// node of the old tree, and nothing may leak.

#include "app/mainframe.h"
#include "app/messages.h"
#include "app/siteapp.h"
#include "site/node.h"
#include "tests/support/tempsite.h"
#include "views/infopane.h"
#include "views/linkmapview.h"
#include "views/treeview.h"

#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace {

TEST(WindowStress, TwoLargeScansWithUseInBetweenThenClose) {
    TempSite site("StressSite");
    // index.htm refers to a folder of 31999 pages, explored, and to two of them again.
    site.Write("index.htm",
               "<a href=\"wide/\"><a href=\"wide/p00001.htm\"><a href=\"wide/p00002.htm\">");
    for (int i = 0; i < 31997; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "wide/p%05d.htm", i);
        site.Write(name, i == 1 ? "<a href=\"p00002.htm\"><a href=\"../index.htm\">" : "");
    }
    messages::SetAnswerer([](const QString&, const QString&) { return QMessageBox::Ok; });
    if (!theApp().m_pFont)
        theApp().PrepareSharedState();
    auto* frame = new CMainFrame;
    frame->resize(900, 600);
    frame->show();
    RootChoice choice{site.Path("index.htm"), site.Root(), 0, "index.htm", 32000};
    for (int round = 0; round < 2; ++round) {
        frame->RunScan(choice);
        ASSERT_EQ(TheScanState().m_bScanDone, 1);
        std::vector<QTreeWidgetItem*> items;
        for (QTreeWidgetItemIterator it(frame->m_pTreeView); *it; ++it)
            items.push_back(*it);
        ASSERT_EQ(items.size(), 32001u);
        RVista* map = frame->m_pMapView;
        for (size_t i : {size_t(0), size_t(1), size_t(3), items.size() - 1}) {
            frame->m_pTreeView->setCurrentItem(items[i]);
            map->viewport()->grab();
            for (int request : {SB_PAGEDOWN, SB_LINEDOWN, SB_BOTTOM, SB_TOP})
                map->Scroll(request);
            map->viewport()->grab();
            // Click the last box drawn, then the middle box.
            CHitRect* last = map->m_pHitList;
            while (last && last->m_pNext)
                last = last->m_pNext;
            if (last)
                map->SelectAt(QPoint(last->m_rect.left, last->m_rect.top));
            map->viewport()->grab();
            if (map->m_pHitList)
                map->SelectAt(QPoint(map->m_pHitList->m_rect.left, map->m_pHitList->m_rect.top));
            frame->m_pInfoView->grab();
        }
        frame->m_pTreeView->ExpandTree();
        frame->m_pTreeView->CollapseTree();
    }
    delete frame; // the details pane takes the last tree with it
    EXPECT_EQ(TheScanState().m_pRoot, nullptr);
    messages::SetAnswerer(nullptr);
}

TEST(WindowStress, AChainAsDeepAsTheLimitIsShownAndTakenDown) {
    TempSite site("ChainSite");
    const int pages = 32000;
    for (int i = 0; i < pages; ++i) {
        std::string next = i + 1 < pages ? "<a href=\"p" + std::to_string(i + 1) + ".htm\">" : "";
        site.Write(i == 0 ? "index.htm" : "p" + std::to_string(i) + ".htm", next);
    }
    messages::SetAnswerer([](const QString&, const QString&) { return QMessageBox::Ok; });
    if (!theApp().m_pFont)
        theApp().PrepareSharedState();
    auto* frame = new CMainFrame;
    frame->show();
    RootChoice choice{site.Path("index.htm"), site.Root(), 1, "index.htm", 32000};
    frame->RunScan(choice);
    QTreeWidgetItem* item = frame->m_pTreeView->topLevelItem(0);
    int depth = 0;
    while (item && item->childCount() > 0) {
        item = item->child(0);
        ++depth;
    }
    EXPECT_EQ(depth, pages - 1);
    frame->m_pTreeView->SelectNodeItem(TheScanState().m_pRoot->FindById(
        item->data(0, Qt::UserRole).toInt())); // the deepest page, its parents opened
    frame->m_pMapView->viewport()->grab();
    frame->m_pTreeView->CollapseTree();
    frame->m_pTreeView->ExpandTree();
    frame->RunScan(choice); // the deep tree replaced...
    delete frame;           // ...and taken down with the window
    EXPECT_EQ(TheScanState().m_pRoot, nullptr);
    messages::SetAnswerer(nullptr);
}

} // namespace
