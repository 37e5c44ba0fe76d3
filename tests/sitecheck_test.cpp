// The site checks on a fixture site with one known fault of every kind, and traps that must
// not be reported.

#include "check/sitecheck.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Keys(const ReferrerMap& m) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : m)
        keys.push_back(k);
    return keys;
}

TEST(SiteCheck, FindsEveryKnownFaultAndNoTrap) {
    TempSite site("CheckSite");
    std::string r = site.Root();
    site.Write("index.htm",
               "<html><body>\n"
               "<a href=\"gone.htm\">broken</a>\n"              // broken, line 2
               "<a href=\"Docs/Guide.htm\">case trap</a>\n"     // case only
               "<a href=\"page.htm?x=1#top\">fine</a>\n"        // query and fragment
               "<a href=\"page.htm#nowhere\">bad anchor</a>\n"  // missing anchor
               "<a href=\"my%20page.htm\">encoded</a>\n"        // percent-encoded
               "<a href=\"/sub/\">folder with start file</a>\n" // satisfied by index.htm
               "<a href=\"empty/\">folder without one</a>\n"    // broken
               "<img srcset=\"a.png 1x, b.png 2x\">\n"          // both reached
               "<div style=\"background:url(bg.gif)\"></div>\n" // reached
               "<a href=\"http://example.org/x\">out</a>\n"     // external
               "<a href=\"mailto:me@example.org\">mail</a>\n"   // not checked
               "<a href=\"SUB/\">folder, case trap</a>\n"
               "</body></html>\n");
    site.Write("page.htm", "<h1 id=\"top\">t</h1><a href=\"gone.htm\">again</a>");
    site.Write("my page.htm", "<a href=\"#self\"><p id=\"self\">");
    site.Write("docs/guide.htm", "ok");
    site.Write("sub/index.htm", "<a href=\"../index.htm\">");
    site.MakeDir("empty");
    for (const char* f : {"a.png", "b.png", "bg.gif", "orphan.txt", ".hidden", "SiteMap.html"})
        site.Write(f, "12345");
    site.Write(".git/config", "x");

    SiteCheck c = CheckSite(r + "index.htm", r);
    // A folder without its start file is broken: what is missing is that start file.
    EXPECT_EQ(Keys(c.broken), (std::vector<std::string>{r + "empty/index.htm", r + "gone.htm"}));
    ASSERT_EQ(c.broken[r + "gone.htm"].size(), 2u); // every referrer, with its line
    EXPECT_EQ(c.broken[r + "gone.htm"][0].line, 2);
    EXPECT_EQ(c.broken[r + "gone.htm"][0].text, "gone.htm");
    EXPECT_EQ(Keys(c.anchors), (std::vector<std::string>{r + "page.htm#nowhere"}));
    ASSERT_EQ(c.caseOnly.size(), 2u);
    EXPECT_EQ(c.caseOnly[r + "Docs/Guide.htm"].first, r + "docs/guide.htm");
    EXPECT_EQ(c.caseOnly[r + "SUB/"].first, r + "sub/");
    EXPECT_EQ(Keys(c.external), (std::vector<std::string>{"http://example.org/x"}));
    ASSERT_EQ(c.orphans.size(), 1u);
    EXPECT_EQ(c.orphans[0].first, r + "orphan.txt");
    EXPECT_EQ(c.orphans[0].second, 5u);
    EXPECT_TRUE(c.pages.count(r + "sub/index.htm"));
    EXPECT_TRUE(c.pages.count(r + "my page.htm"));
}

TEST(SiteCheck, PagesThatAreNoRegularFilesAreNotRead) {
    TempSite site;
    site.MakeFifo("index.htm"); // reading it would wait for a writer forever
    site.MakeFifo("pipe.htm");
    site.Write("real.htm", "<a href=\"pipe.htm\">");
    SiteCheck start = CheckSite(site.Path("index.htm"), site.Root());
    EXPECT_TRUE(start.broken.empty());
    SiteCheck linked = CheckSite(site.Path("real.htm"), site.Root());
    EXPECT_EQ(linked.broken.size(), 1u); // a FIFO is not a page to link to
}

} // namespace
