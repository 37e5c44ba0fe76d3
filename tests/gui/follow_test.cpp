// "Follow changes": after a scan and a check, pages edited on disk bring the tree, the health
// pane and its counts up to date in place: open branches stay open, the selected node stays
// selected, the counts equal tavisk-scan --check --format json's, the status bar says what
// changed; the setting is kept in tavisk.ini, and a dialog open holds the update back.

#include "app/checkrunner.h"
#include "app/followchanges.h"
#include "app/healthmodel.h"
#include "app/healthpane.h"
#include "app/mainframe.h"
#include "app/messages.h"
#include "app/siteapp.h"
#include "cli/checkreport.h"
#include "site/node.h"
#include "site/profilefile.h"
#include "tests/support/tempsite.h"
#include "views/treeview.h"

#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The totals of tavisk-scan --check --format json, every report chosen.
std::map<std::string, size_t> CommandLineTotals(const std::string& start) {
    // The names are joined with commas, the first without one before it.
    std::string list;
    for (const std::string& r : AllReports())
        list += (list.empty() ? "" : ",") + r;
    QProcess scan;
    scan.start(TAVISK_SCAN, {"--check", "--quiet", "--format", "json", "--report",
                             QString::fromStdString(list), QString::fromStdString(start)});
    // A run that fails is recorded but does not end the function; output that cannot be parsed
    // gives an empty map, which then differs from the pane's totals.
    EXPECT_TRUE(scan.waitForFinished(30000));
    QJsonObject totals =
        QJsonDocument::fromJson(scan.readAllStandardOutput()).object()["totals"].toObject();
    std::map<std::string, size_t> out;
    for (auto it = totals.begin(); it != totals.end(); ++it)
        out[it.key().toStdString()] = size_t(it.value().toInt());
    return out;
}

// Each test edits a small site on disk under a live window. The order is ScanAndCheck, then a
// Write, then Updated, which runs the event loop until the window has caught up. PaneTotals and
// CommandLineTotals have the same shape, so a single comparison covers both the names of the
// reports and their counts.
class FollowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!theApp().m_pFont)
            theApp().PrepareSharedState();
        m_oldIni = theApp().m_szIniPath;
        theApp().m_szIniPath = m_settings.Path("tavisk.ini");
        messages::SetBoxAnswerer([](messages::Box&) { return QMessageBox::Ok; });
        m_site.Write("index.htm", "<a href=\"docs/index.htm\">docs</a>\n<a href=\"a.htm\">a</a>\n");
        m_site.Write("a.htm", "<p>a</p>\n");
        m_site.Write("docs/index.htm", "<a href=\"one.htm\">1</a><a href=\"two.htm\">2</a>\n");
        m_site.Write("docs/one.htm", "<a href=\"../a.htm\">a</a>\n");
        m_site.Write("docs/two.htm", "<p>two</p>\n");
        m_frame = new CMainFrame;
        m_frame->show();
    }
    void TearDown() override {
        // Deleted while the settings path is still the test's, as a closing window writes its
        // settings.
        delete m_frame;
        messages::SetBoxAnswerer(nullptr);
        theApp().m_szIniPath = m_oldIni;
    }

    void ScanAndCheck() {
        const std::string root = m_site.Root();
        m_frame->RunScan({root + "index.htm", root, 1, "index.htm", 10000});
        QSignalSpy shown(m_frame->m_pHealth, &CHealthPane::CheckShown);
        m_frame->m_pHealth->CheckAction()->trigger();
        // A failing ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(shown.wait(30000));
    }
    // The window brought up to date after an edit.
    bool Updated(int ms = 10000) {
        // The spy is made after the edit, which is early enough because no event loop runs between
        // the Write and the wait.
        QSignalSpy updated(m_frame->m_pFollow, &CFollowChanges::Updated);
        return updated.wait(ms);
    }
    tre* Node(const std::string& rel) {
        // Paths in the tree are looked up in lower case, so `rel` has to be given that way too. A
        // scan must have been run, as the root is used without a check.
        std::string path = m_site.LowerRoot() + rel;
        return theApp().m_scan.m_pRoot->FindByPath(path);
    }
    std::map<std::string, size_t> PaneTotals() {
        std::map<std::string, size_t> totals;
        for (const HealthRow& g : m_frame->m_pHealth->Model().Groups())
            totals[g.report] = g.count;
        return totals;
    }

    TempSite m_settings{"FollowSettings"};
    TempSite m_site{"FollowSite"};
    std::string m_oldIni;
    CMainFrame* m_frame = nullptr;
};

TEST_F(FollowTest, EditsUpdateTreeAndHealthInPlace) {
    // The settings file is new and empty of choices, so this is the default.
    ASSERT_TRUE(m_frame->m_pFollow->Following()); // on by default
    ScanAndCheck();
    WinVista* tree = m_frame->m_pTreeView;
    tre* docs = Node("docs/index.htm");
    ASSERT_TRUE(docs);
    // One open branch and one selected node inside it are the state that every step below has to
    // leave alone.
    WinVista::ItemOf(docs)->setExpanded(true);
    tree->SelectNodeItem(Node("docs/two.htm"));
    ASSERT_EQ(m_frame->m_pSelNode, Node("docs/two.htm"));

    struct Step {
        const char* rel;
        const char* text;
        const char* summary;
    };
    // Each step starts from the files the one before left. First one.htm gains a link to a page
    // that does not exist: one new broken link. Then that link becomes Two.htm while the disk has
    // two.htm, so the broken link is gone and a case trap takes its place. Last, a.htm links the
    // absent docs/gone.htm.
    const Step steps[] = {
        {"docs/one.htm", "<a href=\"../a.htm\">a</a><a href=\"gone.htm\">x</a>\n",
         "1 page changed: 1 new broken link"},
        {"docs/one.htm", "<a href=\"../a.htm\">a</a><a href=\"Two.htm\">x</a>\n",
         "1 page changed: 1 broken link fixed; 1 new case trap"},
        {"a.htm", "<p>a</p><a href=\"docs/gone.htm\">x</a>\n", "1 page changed: 1 new broken link"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.rel);
        m_site.Write(s.rel, s.text);
        ASSERT_TRUE(Updated());
        EXPECT_EQ(m_frame->m_pFollow->LastSummary().toStdString(), s.summary);
        EXPECT_EQ(m_frame->statusBar()->currentMessage().toStdString(), s.summary);
        // The command line checks the whole site from scratch, so equal totals show that the
        // update in place has not drifted from a full check.
        EXPECT_EQ(PaneTotals(), CommandLineTotals(m_site.Path("index.htm")));
        // The branch opened stays open, the node selected stays selected.
        ASSERT_TRUE(Node("docs/index.htm"));
        // Nodes are looked up again after each step instead of being kept, so the test does not
        // depend on an update reusing the same objects.
        EXPECT_TRUE(WinVista::ItemOf(Node("docs/index.htm"))->isExpanded());
        EXPECT_EQ(m_frame->m_pSelNode, Node("docs/two.htm"));
        // The frame's selected node and the tree's current item are separate state, and both have
        // to agree.
        EXPECT_EQ(tree->currentItem(), WinVista::ItemOf(Node("docs/two.htm")));
    }
}

TEST_F(FollowTest, KeptInTheSettingsAndHeldBackByADialog) {
    QAction* follow = m_frame->m_pFollow->Action();
    QMenu* view = nullptr;
    for (QAction* m : m_frame->menuBar()->actions())
        if (m->text() == "&View")
            view = m->menu();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->actions().contains(follow));
    ScanAndCheck();

    // A dialog open: the change waits until it is closed.
    {
        QDialog dialog(m_frame);
        dialog.setModal(true);
        // The timer fires only once exec() runs the dialog's event loop, so the edit is sure to
        // happen while the dialog is open. The second timer leaves 800 ms in which a premature
        // update would show up in the count.
        QTimer::singleShot(0, &dialog, [&] {
            m_site.Write("a.htm", "<a href=\"gone.htm\">x</a>\n");
            QTimer::singleShot(800, &dialog, &QDialog::accept);
        });
        QSignalSpy updated(m_frame->m_pFollow, &CFollowChanges::Updated);
        dialog.exec();
        EXPECT_EQ(updated.count(), 0);
        // The change was held back, not lost: it arrives after the dialog closes without another
        // edit.
        ASSERT_TRUE(updated.wait(10000));
    }
    EXPECT_EQ(PaneTotals(), CommandLineTotals(m_site.Path("index.htm")));

    // Off: kept in tavisk.ini, and nothing is followed.
    follow->setChecked(false);
    EXPECT_EQ(GetProfileString("CONFIG", "FollowChanges", "", theApp().m_szIniPath), "0");
    m_site.Write("a.htm", "<p>a</p>\n");
    // Passes only when the full 600 ms go by without an update, although a.htm really changed.
    EXPECT_FALSE(Updated(600));
    delete m_frame;
    m_frame = new CMainFrame;
    EXPECT_FALSE(m_frame->m_pFollow->Following());
    // Asked from the new window, because `follow` belonged to the one just deleted.
    m_frame->m_pFollow->Action()->setChecked(true);
    EXPECT_EQ(GetProfileString("CONFIG", "FollowChanges", "", theApp().m_szIniPath), "1");
}

} // namespace
