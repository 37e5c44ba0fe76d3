// The site checks on a fixture site with one known fault of every kind, and traps that must
// not be reported.

#include "check/sitecheck.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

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
    // Files asked for by name (robots.txt and the like) are no orphans in the root folder.
    for (const char* f : {"a.png", "b.png", "bg.gif", "orphan.txt", ".hidden", "SiteMap.html",
                          "robots.txt", "favicon.ico", "sitemap.xml", "humans.txt"})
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
    EXPECT_EQ(c.orphans[0].path, r + "orphan.txt");
    EXPECT_EQ(c.orphans[0].size, 5u);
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

// The same faults written through every form a reference can take: each form on its own page,
// its four references spelled relative, root-relative, under a base href and percent-encoded.
// Every fault must be found exactly, and the good reference must reach its file.
TEST(SiteCheck, SameFaultsThroughEveryReferenceForm) {
    const char* const forms[] = {
        "<a href=\"%s\">a</a>",
        "<img src=\"%s\">",
        "<img srcset=\"%s 2x\">",
        "<form action=\"%s\"></form>",
        "<table background=\"%s\"></table>",
        "<video poster=\"%s\"></video>",
        "<object data=\"%s\"></object>",
        "<meta http-equiv=\"refresh\" content=\"0; url=%s\">",
        "<div style=\"background: url('%s')\"></div>",
        "<style>body { background: url(%s) }</style>",
        "<link rel=\"stylesheet\" href=\"%s\">",
    };
    struct Spelling {
        const char* name;
        const char* head;
        std::string (*url)(const std::string& rel);
    };
    const Spelling spellings[] = {
        {"relative", "", [](const std::string& rel) { return "../" + rel; }},
        {"root-relative", "", [](const std::string& rel) { return "/" + rel; }},
        {"base href", "<base href=\"../\">", [](const std::string& rel) { return rel; }},
        {"percent-encoded", "",
         [](const std::string& rel) {
             size_t at = rel.rfind('/') + 1; // the first letter of the name, as %XX
             char hex[4];
             std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(rel[at]));
             return "../" + rel.substr(0, at) + hex + rel.substr(at + 1);
         }},
    };
    for (const char* form : forms) {
        for (const Spelling& spelling : spellings) {
            SCOPED_TRACE(std::string(form) + ", " + spelling.name);
            TempSite site;
            std::string r = site.Root();
            std::string body;
            for (const char* rel : {"gone.png", "IMG/Pic.png", "page.htm#nowhere", "pic.png"}) {
                char line[200];
                std::snprintf(line, sizeof line, form, spelling.url(rel).c_str());
                body += line + std::string("\n");
            }
            site.Write("sec/index.htm", std::string("<html><head>") + spelling.head +
                                            "</head><body>\n" + body + "</body></html>");
            site.Write("page.htm", "<p id=\"top\">");
            site.Write("pic.png", "png");
            site.Write("img/pic.png", "png");
            SiteCheck c = CheckSite(r + "sec/index.htm", r);
            EXPECT_EQ(Keys(c.broken), (std::vector<std::string>{r + "gone.png"}));
            ASSERT_EQ(c.caseOnly.size(), 1u);
            EXPECT_EQ(c.caseOnly.begin()->first, r + "IMG/Pic.png");
            EXPECT_EQ(c.caseOnly.begin()->second.first, r + "img/pic.png");
            EXPECT_EQ(Keys(c.anchors), (std::vector<std::string>{r + "page.htm#nowhere"}));
            EXPECT_TRUE(c.orphans.empty()) << c.orphans[0].path;
            EXPECT_TRUE(c.external.empty());
        }
    }
}

// A folder named with or without its "/" is reached through its start file; only a wrong case
// of the folder's name is a trap.
TEST(SiteCheck, FolderLinksReachTheirStartFile) {
    TempSite site;
    std::string r = site.Root();
    site.Write("index.htm", "<a href=\"a\"></a><a href=\"b/\"></a><a href=\"C\"></a>"
                            "<a href=\"bare\"></a><a href=\"nothing\"></a>");
    site.Write("a/index.htm", "a");
    site.Write("b/index.htm", "b");
    site.Write("c/index.htm", "c");
    site.MakeDir("bare");
    SiteCheck c = CheckSite(r + "index.htm", r);
    EXPECT_EQ(Keys(c.broken), (std::vector<std::string>{r + "bare/index.htm", r + "nothing"}));
    ASSERT_EQ(c.caseOnly.size(), 1u);
    EXPECT_EQ(c.caseOnly[r + "C"].first, r + "c/");
    EXPECT_TRUE(c.orphans.empty());
}

// Orphans are read too: a page that only orphans link to is marked with them, and a file
// nothing links to has no one to name.
TEST(SiteCheck, OrphansNameTheOrphansThatLinkThem) {
    TempSite site;
    std::string r = site.Root();
    site.Write("index.htm", "<a href=\"kept.htm\">");
    site.Write("kept.htm", "k");
    site.Write("old/a.htm", "<a href=\"b.htm\"></a><img src=\"../pic.gif\"><a href=\"a.htm\">"
                            "<a href=\"../kept.htm\">");
    site.Write("old/b.htm", "<a href=\"A.htm\">back</a>");
    site.Write("pic.gif", "gif");
    site.Write("lone.txt", "x");
    SiteCheck c = CheckSite(r + "index.htm", r);
    ASSERT_EQ(c.orphans.size(), 4u); // in path order
    std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {r + "lone.txt", {}},
        {r + "old/a.htm", {r + "old/b.htm"}},
        {r + "old/b.htm", {r + "old/a.htm"}},
        {r + "pic.gif", {r + "old/a.htm"}},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(c.orphans[i].path, expected[i].first);
        EXPECT_EQ(c.orphans[i].from, expected[i].second) << c.orphans[i].path;
    }
}

// Ignored targets are neither reported nor read, though what they reach is referred to; and
// ignored files are no orphans.
TEST(SiteCheck, IgnoredTargetsAreLeftOut) {
    TempSite site;
    std::string r = site.Root();
    site.Write("index.htm", "<a href=\"gone.htm\"></a><a href=\"legacy/x.htm\"></a>"
                            "<a href=\"Pic.PNG\"></a><a href=\"http://example.org/a\"></a>"
                            "<a href=\"page.htm#gone\"></a>");
    site.Write("legacy/x.htm", "<a href=\"../missing.htm\">");
    site.Write("legacy/unused.htm", "u");
    site.Write("pic.png", "p");
    site.Write("page.htm", "p");
    site.Write("lone.txt", "x");
    CheckOptions options;
    options.ignore = {"legacy/*", "gone.*", "*.PNG", "http://example.org/*", "page.htm#*"};
    SiteCheck c = CheckSite(r + "index.htm", r, options);
    EXPECT_TRUE(c.broken.empty()); // legacy/x.htm, which links missing.htm, was not read
    EXPECT_TRUE(c.caseOnly.empty());
    EXPECT_TRUE(c.external.empty());
    EXPECT_TRUE(c.anchors.empty());
    ASSERT_EQ(c.orphans.size(), 1u);
    EXPECT_EQ(c.orphans[0].path, r + "lone.txt");
}

// Style sheets are read as a browser loads them: what they name is reached, and what is missing
// is reported against the sheet. "#" and "#top" need no anchor, a fragment matches as written
// or decoded, and a folder may be served by its index.html.
TEST(SiteCheck, StyleSheetsTopAndFolderIndexes) {
    TempSite site;
    std::string r = site.Root();
    site.Write("index.htm", "<link rel=\"stylesheet\" href=\"css/site.css\">\n<a href=\"#\">\n"
                            "<a href=\"#top\"></a><a href=\"page.htm#TOP\"></a>\n<a href=\"docs/\">"
                            "<a href=\"page.htm#a%20b\"></a><a href=\"page.htm#c%20d\"></a>"
                            "<a href=\"page.htm#x#y\"></a><a href=\"page.htm#nowhere\"></a>");
    site.Write("page.htm", "<p id=\"a%20b\"><p id=\"c d\"><p id=\"x#y\">"); // as written, decoded
    site.Write("css/site.css", "@import \"more.css\";\n/* url(../old.png) */\n"
                               "body { background: url(../img/bg.png) }\n"
                               "h1 { background: url(missing.png) } p { filter: url(#f) }");
    site.Write("css/more.css", "x{}");
    site.Write("img/bg.png", "png");
    site.Write("old.png", "png");
    site.Write("docs/index.html", "d");
    SiteCheck c = CheckSite(r + "index.htm", r);
    EXPECT_EQ(Keys(c.broken), (std::vector<std::string>{r + "css/missing.png"}));
    ASSERT_EQ(c.broken.begin()->second.size(), 1u);
    EXPECT_EQ(c.broken.begin()->second[0].page, r + "css/site.css");
    EXPECT_EQ(c.broken.begin()->second[0].line, 4);
    EXPECT_EQ(Keys(c.anchors), (std::vector<std::string>{r + "page.htm#nowhere"}));
    ASSERT_EQ(c.orphans.size(), 1u); // only what the comment named
    EXPECT_EQ(c.orphans[0].path, r + "old.png");
}

// Symbolic links: a folder reached again through a loop is not read again, and a file reached
// through a linked folder is no orphan of the folder it really lies in.
TEST(SiteCheck, SymbolicLinksNeitherLoopNorOrphan) {
    TempSite site;
    std::string r = site.Root();
    site.Write("index.htm", "<a href=\"loop/index.htm\"></a><a href=\"alias/pic.png\"></a>"
                            "<a href=\"page.htm\"></a><a href=\"gone.htm\"></a>");
    site.Write("page.htm", "<a href=\"loop/loop/page.htm\">");
    site.Write("real/pic.png", "png");
    ASSERT_EQ(symlink(".", (r + "loop").c_str()), 0);
    ASSERT_EQ(symlink("real", (r + "alias").c_str()), 0);
    SiteCheck c = CheckSite(r + "index.htm", r);
    EXPECT_EQ(c.pages, (std::set<std::string>{r + "index.htm", r + "page.htm"}));
    EXPECT_EQ(Keys(c.broken), (std::vector<std::string>{r + "gone.htm"}));
    EXPECT_TRUE(c.orphans.empty()) << c.orphans[0].path;
}

// A check asked to stop ends between two pages with what it found so far, and looks for no
// orphans.
TEST(SiteCheck, AStoppedCheckEndsBetweenPages) {
    TempSite site;
    std::string r = site.Root();
    for (int p = 0; p < 300; ++p)
        site.Write(p ? "p" + std::to_string(p) + ".htm" : "index.htm",
                   "<a href=\"p" + std::to_string(p + 1) + ".htm\">");
    site.Write("stray.png", "");
    std::atomic<bool> stop{false};
    CheckOptions options;
    options.stop = &stop;
    options.progress = [&](size_t, size_t) { stop = true; };
    SiteCheck c = CheckSite(r + "index.htm", r, options);
    EXPECT_GE(c.pages.size(), 1u);
    EXPECT_LT(c.pages.size(), 300u);
    EXPECT_TRUE(c.orphans.empty());
    stop = false;
    options.progress = nullptr;
    c = CheckSite(r + "index.htm", r, options);
    EXPECT_EQ(c.pages.size(), 300u);
    EXPECT_EQ(c.orphans.size(), 1u);
}

} // namespace

namespace {

// A start file named below the root, as the window's root file dialog takes it ("index.htm"
// with the root beside it), is the root's file: the check reads it, and never fails on the
// name that holds no "/".
TEST(SiteCheck, AStartFileNamedBelowTheRoot) {
    TempSite site("CheckRelative");
    site.Write("index.htm", "<a href=\"gone.htm\">x</a>");
    SiteCheck c = CheckSite("index.htm", site.Root());
    EXPECT_EQ(c.pages.count(site.Path("index.htm")), 1u);
    EXPECT_EQ(Keys(c.broken), std::vector<std::string>{site.Path("gone.htm")});
}

} // namespace
