// "Check external links" in the health pane: kept in the settings file, the two groups of the
// fetch, the marks and tooltips on external items, and Cancel ending the transfers at once.
// The addresses are those of a server the test starts on 127.0.0.1.

#include "app/checkrunner.h"
#include "app/healthmodel.h"
#include "app/healthpane.h"
#include "app/mainframe.h"
#include "app/messages.h"
#include "app/siteapp.h"
#include "site/node.h"
#include "site/profilefile.h"
#include "tests/support/faultserver.h"
#include "tests/support/tempsite.h"
#include "views/treeview.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidgetItem>

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// Each test gets a server, a settings file, a cache folder, a site and a main window of its own.
// The settings path and XDG_CACHE_HOME belong to the whole process, so SetUp remembers their old
// values and TearDown puts them back. A test runs Scan first, then CheckAndWait, and reads the
// outcome through Group and ItemOf.
class ExternalPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Started());
        // The application object outlives a single test, so its shared state is prepared only
        // while it has no font yet.
        if (!theApp().m_pFont)
            theApp().PrepareSharedState();
        m_oldIni = theApp().m_szIniPath;
        // Set before the window is made, because a new window reads its settings from this path.
        theApp().m_szIniPath = m_settings.Path("tavisk.ini");
        const char* cache = std::getenv("XDG_CACHE_HOME");
        // Copied at once, since the setenv below may invalidate the pointer getenv returned. An
        // unset variable and an empty one are both kept as "", and TearDown unsets the variable in
        // either case.
        m_oldCache = cache ? cache : "";
        ::setenv("XDG_CACHE_HOME", m_settings.Path("cache").c_str(), 1);
        // Any message box is answered with OK, so none waits for a user.
        messages::SetBoxAnswerer([](messages::Box&) { return QMessageBox::Ok; });
        m_frame = new CMainFrame;
        m_frame->show();
        std::string b = m_server.Base();
        // Four links to three addresses: /status/404 stands there twice, which lets a test tell
        // entries, one for each address, from tree items, one for each link.
        m_site.Write("index.htm", "<a href=\"" + b + "/status/404\">a</a>\n<a href=\"" + b +
                                      "/moved\">b</a>\n<a href=\"" + b + "/ok\">c</a>\n<a href=\"" +
                                      b + "/status/404\">again</a>\n");
    }
    void TearDown() override {
        // The window goes before the settings path is put back, so what it saves on closing still
        // lands in the test's own file.
        delete m_frame;
        messages::SetBoxAnswerer(nullptr);
        theApp().m_szIniPath = m_oldIni;
        if (m_oldCache.empty())
            ::unsetenv("XDG_CACHE_HOME");
        else
            ::setenv("XDG_CACHE_HOME", m_oldCache.c_str(), 1);
    }

    CHealthPane& Pane() { return *m_frame->m_pHealth; }
    void Scan() {
        m_frame->RunScan({m_site.Path("index.htm"), m_site.Root(), 1, "index.htm", 10000});
    }
    // QSignalSpy::wait counts only signals that arrive while it runs the event loop, so this
    // relies on the outcome coming after trigger() has returned. False means 30 seconds passed
    // without one.
    bool CheckAndWait() {
        QSignalSpy shown(&Pane(), &CHealthPane::CheckShown);
        Pane().CheckAction()->trigger();
        return shown.wait(30000);
    }
    // Null when the report has no group at all; a report without entries still has its group, with
    // a count of 0.
    const HealthRow* Group(const std::string& report) {
        for (const HealthRow& g : Pane().Model().Groups())
            if (g.report == report)
                return &g;
        return nullptr;
    }
    // The tree item of the external node whose path starts with the server's address + `path`.
    QTreeWidgetItem* ItemOf(const std::string& path) {
        // Only the root's direct children are searched, which is enough because index.htm holds
        // all the links. The whole path must be equal, and of repeated addresses the first in the
        // sibling chain is returned.
        tre* root = theApp().m_scan.m_pRoot;
        for (tre* n = root ? root->m_pChild : nullptr; n; n = n->m_pNext)
            if (n->m_strPath == m_server.Base() + path)
                return WinVista::ItemOf(n);
        return nullptr;
    }

    FaultServer m_server{{"127.0.0.1"}};
    TempSite m_settings{"ExternalPaneSettings"};
    TempSite m_site{"ExternalPaneSite"};
    std::string m_oldIni, m_oldCache;
    CMainFrame* m_frame = nullptr;
};

TEST_F(ExternalPaneTest, TheBoxIsKeptAndOffByDefault) {
    EXPECT_FALSE(Pane().ExternalBox()->isChecked());
    EXPECT_EQ(Pane().ExternalBox()->text(), "Check external links");
    Scan();
    ASSERT_TRUE(CheckAndWait());
    EXPECT_EQ(m_server.Total(), 0); // nothing is fetched unasked
    ASSERT_TRUE(Group("external-broken"));
    EXPECT_EQ(Group("external-broken")->count, 0u);
    Pane().ExternalBox()->setChecked(true);
    // The value is in the file as soon as the box changes, before any window closes.
    EXPECT_EQ(GetProfileString("CHECK", "External", "", theApp().m_szIniPath), "1");
    delete m_frame; // a new window reads it back
    m_frame = new CMainFrame;
    EXPECT_TRUE(Pane().ExternalBox()->isChecked());
}

TEST_F(ExternalPaneTest, GroupsMarksAndTooltips) {
    Scan();
    Pane().ExternalBox()->setChecked(true);
    ASSERT_TRUE(CheckAndWait());
    ASSERT_TRUE(Group("external-broken") && Group("redirected"));
    EXPECT_EQ(Group("external-broken")->item, "Broken external links");
    // One entry although the page links the address twice.
    ASSERT_EQ(Group("external-broken")->count, 1u);
    EXPECT_EQ(Group("external-broken")->children[0].detail, "404 Not Found");
    ASSERT_EQ(Group("redirected")->count, 1u);
    // /moved leads to /ok, so the entry shows the status of the last answer, 200, together with
    // the address that gave it.
    EXPECT_EQ(Group("redirected")->children[0].detail,
              QString::fromStdString("200 OK; final address: " + m_server.Base() + "/ok"));
    const auto& marks = Pane().Marks().Items();
    QTreeWidgetItem* broken = ItemOf("/status/404");
    QTreeWidgetItem* moved = ItemOf("/moved");
    ASSERT_TRUE(broken && moved && ItemOf("/ok"));
    EXPECT_TRUE(broken->toolTip(0).contains("answers 404 Not Found"));
    EXPECT_TRUE(moved->toolTip(0).contains("now answers at " +
                                           QString::fromStdString(m_server.Base()) + "/ok"));
    // Indexed by the mark's value, so the array has room for values 0 to 2 only; a further kind of
    // mark needs a larger one.
    int kinds[3] = {0, 0, 0};
    for (const auto& [id, m] : marks)
        ++kinds[m.mark];
    EXPECT_EQ(kinds[TreeMarks::Broken], 2); // the address and its repeat
    EXPECT_EQ(kinds[TreeMarks::Moved], 1);
}

TEST_F(ExternalPaneTest, CancelStopsTheTransfersAtOnce) {
    std::string b = m_server.Base();
    // Takes the place of the page SetUp wrote, and so has to come before the scan.
    m_site.Write("index.htm",
                 "<a href=\"" + b + "/slow/8000\">a</a><a href=\"" + b + "/slow/8001\">b</a>\n");
    Scan();
    Pane().ExternalBox()->setChecked(true);
    Pane().CheckAction()->trigger();
    CheckRunner& runner = Pane().Runner();
    // Polls for at most 200 times 10 ms, about two seconds; qWait keeps the event loop running,
    // which the check needs to move on to its fetch.
    for (int i = 0; i < 200 && !runner.Fetching(); ++i)
        QTest::qWait(10);
    ASSERT_TRUE(runner.Fetching());
    QTest::qWait(100);
    auto start = std::chrono::steady_clock::now();
    // The clock covers both the click and the wait for the runner to end, so a cancel that sat out
    // a slow answer would exceed the second allowed.
    QTest::mouseClick(Pane().CancelButton(), Qt::LeftButton);
    runner.CancelAndWait();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(Pane().CancelButton()->isVisible());
}

} // namespace
