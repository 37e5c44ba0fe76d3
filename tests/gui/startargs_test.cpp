// `tavisk [START_FILE [ROOT_DIR]]`: what the window is asked to open, and that it scans it.

#include "app/mainframe.h"
#include "app/siteapp.h"
#include "app/startargs.h"
#include "site/node.h"
#include "tests/support/tempsite.h"
#include "views/treeview.h"

#include <gtest/gtest.h>

namespace {

// Relative arguments are resolved against cwd, the temporary root, so "site/a b.htm" becomes root
// + "a b.htm". The folder case needs index.html to be there; "-x.htm" is not written and still
// gives Scan, so parsing does not demand that the start file exists.
TEST(StartArgs, StartFileAndRootAsTheDialogWouldTakeThem) {
    TempSite site("StartArgs");
    site.Write("site/index.html", "");
    site.Write("site/a b.htm", "");
    std::string root = site.Path("site/");
    QString cwd = QString::fromStdString(site.Root());
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    struct {
        QStringList args;
        StartRequest request;
        std::string start, rootDir;
    } cases[] = {
        {{}, StartRequest::Window, "", ""},
        {{"--unknown"}, StartRequest::Window, "", ""}, // options are left to Qt, as before
        {{"site/a b.htm"}, StartRequest::Scan, root + "a b.htm", root},
        {{q(root + "a b.htm"), q(site.Root())}, StartRequest::Scan, root + "a b.htm", site.Root()},
        {{"./site/../site/a b.htm", "site"}, StartRequest::Scan, root + "a b.htm", root},
        {{"site"}, StartRequest::Scan, root + "index.html", root}, // a folder: its start file
        {{"--", "-x.htm"}, StartRequest::Scan, site.Path("-x.htm"), site.Root()},
        {{"a", "b", "c"}, StartRequest::Usage, "", ""},
        {{""}, StartRequest::Usage, "", ""},
    };
    // Window and Usage must leave the choice empty, and an error text must come with Usage and
    // with no other result.
    for (const auto& c : cases) {
        ScanChoice choice;
        QString error;
        StartRequest got = ParseStartArgs(c.args, cwd, choice, error);
        EXPECT_EQ(got, c.request) << c.args.join(' ').toStdString();
        EXPECT_EQ(choice.startFile, c.start);
        EXPECT_EQ(choice.rootDir, c.rootDir);
        EXPECT_EQ(error.isEmpty(), c.request != StartRequest::Usage);
    }
}

TEST(StartArgs, TheWindowScansTheFileItWasGiven) {
    TempSite site("StartArgsScan");
    site.Write("index.htm", "<a href=\"about.htm\">");
    site.Write("about.htm", "");
    // The frame needs the shared font; the check skips this when an earlier test in the same
    // process has prepared it.
    if (!theApp().m_pFont)
        theApp().PrepareSharedState();
    CMainFrame frame;
    ScanChoice choice;
    QString error;
    // The path is absolute, so the "/" given as the current folder plays no part.
    ASSERT_EQ(ParseStartArgs({QString::fromStdString(site.Path("index.htm"))}, "/", choice, error),
              StartRequest::Scan);
    frame.RunScan(choice);
    ASSERT_NE(theApp().m_scan.m_pRoot, nullptr);
    EXPECT_EQ(frame.m_pTreeView->topLevelItemCount(), 1);
    // The scan state keeps the root in lower case, hence LowerRoot() and not Root().
    EXPECT_EQ(theApp().m_scan.m_strRoot, site.LowerRoot());
}

} // namespace
