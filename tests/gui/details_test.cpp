// The details pane tells the truth: sizes from the disk for every local file, "missing" for a
// target that is not there, paths in their spelling on disk, text the user can select and copy,
// and a scroll bar when the font makes the lines taller than the pane.

#include "app/mainframe.h"
#include "app/messages.h"
#include "app/siteapp.h"
#include "site/node.h"
#include "tests/support/tempsite.h"
#include "views/infopane.h"
#include "views/splitted.h"
#include "views/treeview.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <map>

namespace {

class DetailsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!theApp().m_pFont)
            theApp().PrepareSharedState();
        messages::SetAnswerer([](const QString&, const QString&) { return QMessageBox::Ok; });
        m_site.Write("index.htm", "<img src=\"pic.gif\"><a href=\"ABOUT.htm\"><a href=\"gone.htm\">"
                                  "<img src=\"pic.gif\"><a href=\"doc.pdf\"><a href=\"far.htm\">");
        m_site.Write("ABOUT.htm", "<a href=\"index.htm\">");
        m_site.Write("far.htm", "0123456789");
        m_site.Write("pic.gif", "GIF89a");
        m_site.Write("doc.pdf", "%PDF-1");
        m_frame = new CMainFrame;
        m_frame->show();
    }
    void TearDown() override {
        messages::SetAnswerer(nullptr);
        delete m_frame;
    }
    // Each node's size line and path line by the node's name, after a scan with `maxLink`.
    std::multimap<std::string, std::pair<QString, QString>> Shown(int maxLink, int shortest) {
        RootChoice choice{m_site.Path("index.htm"), m_site.Root(), 1, "index.htm", maxLink};
        choice.shortestPaths = shortest;
        m_frame->RunScan(choice);
        std::multimap<std::string, std::pair<QString, QString>> shown;
        std::vector<tre*> stack{TheScanState().m_pRoot};
        while (!stack.empty()) {
            tre* n = stack.back();
            stack.pop_back();
            if (!n)
                continue;
            stack.push_back(n->m_pNext);
            stack.push_back(n->m_pChild);
            m_frame->m_pTreeView->SelectNodeItem(n);
            QStringList lines = m_frame->m_pInfoView->Lines();
            EXPECT_EQ(m_frame->m_pInfoView->m_pText->toPlainText(), lines.join('\n'));
            shown.insert({n->m_strName.str(), {lines.value(2), lines.value(1)}});
        }
        return shown;
    }

    TempSite m_site{"DetailsSite"};
    CMainFrame* m_frame = nullptr;
};

TEST_F(DetailsTest, SizesComeFromTheDiskAndAMissingTargetSaysSo) {
    auto shown = Shown(10000, 0);
    auto size = [&](const std::string& name) { return shown.find(name)->second.first; };
    EXPECT_EQ(size("pic.gif"), "    Size: 6");
    EXPECT_EQ(size("doc.pdf"), "    Size: 6");
    EXPECT_EQ(size("gone.htm"), "    Size: missing");
    EXPECT_EQ(size("far.htm"), "    Size: 10");
    // The repeat of pic.gif and of index.htm tell their file's size too.
    for (auto [it, end] = shown.equal_range("pic.gif"); it != end; ++it)
        EXPECT_EQ(it->second.first, "    Size: 6");
    for (auto [it, end] = shown.equal_range("index.htm"); it != end; ++it)
        EXPECT_NE(it->second.first, "    Size: 0");
    // The path as the disk spells it, not as the model keeps it.
    EXPECT_EQ(shown.find("about.htm")->second.second,
              "   FullPath: " + QString::fromStdString(m_site.Path("ABOUT.htm")));
}

TEST_F(DetailsTest, APageTheLimitKeptFromBeingReadShowsItsSize) {
    // Shortest click paths with limit 3: far.htm is accepted but never read.
    auto shown = Shown(3, 1);
    ASSERT_NE(shown.find("gone.htm"), shown.end());
    EXPECT_EQ(shown.find("gone.htm")->second.first, "    Size: missing");
    for (const auto& [name, lines] : shown)
        EXPECT_NE(lines.first, "    Size: 0") << name;
}

TEST_F(DetailsTest, TheTextCanBeSelectedAndCopiedAndScrollsUnderALargeFont) {
    Shown(10000, 0);
    RisVista* pane = m_frame->m_pInfoView;
    m_frame->m_pTreeView->SelectNodeItem(TheScanState().m_pRoot);
    QTextEdit* text = pane->m_pText;
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    QApplication::setActiveWindow(m_frame);
    text->setFocus();
    text->selectAll();
    text->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), pane->Lines().join('\n'));
    // A font of 20 pixels in a pane 60 pixels high: the last lines are reached by scrolling.
    QFont big = *theApp().m_pFont;
    big.setPixelSize(20);
    theApp().SetDisplayFont(big);
    pane->Refresh();
    QList<int> rows = m_frame->m_wndSplitter2->sizes();
    m_frame->m_wndSplitter2->setSizes({rows[0] + rows[1] - 60, 60});
    QApplication::processEvents();
    EXPECT_GT(text->verticalScrollBar()->maximum(), 0)
        << text->height() << " " << text->document()->size().height();
    QFont normal = big;
    normal.setPixelSize(12);
    theApp().SetDisplayFont(normal);
}

} // namespace
