// Reading pages and folders: extraction by the keyword table, repeats, folder policies, the
// link budget and bad input.

#include "site/linkcursor.h"
#include "site/node.h"
#include "site/referencelist.h"
#include "site/scanner.h"
#include "site/scanstate.h"
#include "tests/support/recorder.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Links = std::vector<std::string>;

// --- extraction from one page ------------------------------------------------------------

struct ExtractCase {
    const char* what;
    // A std::string rather than a C string, because a page may hold a zero byte with more text
    // after it.
    std::string page;
    Links links; // the root's children, as m_strLink
};

// googletest finds this through the parameter's type, so it has to stay in the same namespace as
// ExtractCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ExtractCase& c, std::ostream* os) {
    *os << c.what;
}

class ExtractTest : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractTest, FindsTheReferences) {
    const ExtractCase& c = GetParam();
    TempSite site;
    site.Write("index.htm", c.page);
    // Stops here on failure, because the next line follows m_pRoot, which is null when a scan is
    // refused its root.
    ASSERT_EQ(RunScan(site, "index.htm"), 1);
    EXPECT_EQ(ChildLinks(TheScanState().m_pRoot), c.links) << c.what;
}

// Kept apart from the words that follow it: in "\xA7frog" the "f" would be read as one more hex
// digit of the escape.
const std::string kSect = "\xA7";

// A reference needs its row's context start before the keyword and its end after it, or it yields
// nothing. The search goes on just past the keyword, not past the value, which is why a second
// href in the same tag is found. Empty quotes are stripped along with the "=", so the ">" is left
// as the value. An empty frog value becomes the start file's name, while "#top" keeps an empty
// link.
INSTANTIATE_TEST_SUITE_P(
    Keywords, ExtractTest,
    ::testing::Values(
        ExtractCase{"capitals", "<A HREF=\"Page.HTM\">x</A>", {"page.htm"}},
        ExtractCase{"single quotes, spaces, more attributes",
                    "<a class=x href = 'a.htm' target=_top>",
                    {"a.htm"}},
        ExtractCase{"unquoted value keeps the bracket", "<a href=a.htm>", {"a.htm>"}},
        ExtractCase{"image and frame sources by the first src row",
                    "<img src=\"p.gif\"><frame src=\"f.htm\">",
                    {"p.gif", "f.htm"}},
        ExtractCase{"no context start before the keyword", " href=\"a.htm\" <b>", {}},
        ExtractCase{"no context end after the keyword", "<a href=\"a.htm\"", {}},
        ExtractCase{"refresh meta",
                    "<meta http-equiv=\"refresh\" content=\"5; url=next.htm\">",
                    {"next.htm"}},
        ExtractCase{"form action", "<form method=post action=\"do.htm\">", {"do.htm"}},
        ExtractCase{"action without form", "<x action=\"do.htm\">", {}},
        ExtractCase{"background", "<body background=\"bg.gif\">", {"bg.gif"}},
        ExtractCase{
            "script source property", "<script>img.src=\"roll.gif\";</script>", {"roll.gif"}},
        ExtractCase{"window open", "<a onclick= open=\"pop.htm\")>", {"pop.htm"}},
        ExtractCase{"frog row", kSect + "frog Stub.htm\r\n", {"stub.htm"}},
        ExtractCase{"gorf row yields nothing and hides what follows it",
                    "<p>" + kSect + "gorf  href=\"a.htm\">\r\n",
                    {}},
        ExtractCase{"search resumes one past the keyword",
                    "<a href=\"a.htm\" href=\"b.htm\">",
                    {"a.htm", "b.htm"}},
        ExtractCase{"zero byte ends the text",
                    std::string("<a href=a.htm >\0<a href=b.htm >", 30),
                    {"a.htm"}},
        ExtractCase{"empty quotes leave the bracket", "<a href=\"\">", {">"}},
        ExtractCase{"empty frog value", kSect + "frog \r\n", {"index.htm"}},
        ExtractCase{"keyword at the very end", "<a href", {}},
        ExtractCase{"anchors", "<a href=\"#top\"><a href=\"#end\">", {"", ""}}));

TEST(Extract, AValueWhoseEndIsFarIsCutAt5000Characters) {
    TempSite site;
    // 6000 characters put the closing quote and the bracket well beyond the cut, so neither gets
    // into the copied value. The copy starts right after the keyword, which leaves 4998 of the
    // letters.
    site.Write("index.htm", "<a href=\"" + std::string(6000, 'q') + "\">");
    ASSERT_EQ(RunScan(site, "index.htm"), 1);
    tre* child = TheScanState().m_pRoot->m_pChild;
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->m_strLink, std::string(kMaxValueCopy - 2, 'q')); // less the =" cleaned off
}

// A leading run of blanks, "=" and quotes is dropped, then the text ends at the next space or
// quote: " = 'a b.htm'" gives "a". A tab inside the value stays, one at its end goes. "\xA9" must
// be kept although it is negative where char is signed, and so compares below a space.
TEST(Extract, CleanLinkText) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"=\"a.htm\">", "a.htm"},
        {" = 'a b.htm'", "a"},
        {"\t\n x.htm\t>", "x.htm\t>"},
        {"a\\b\\c.htm", "a/b/c.htm"},
        {"===", ""},
        {"x.htm\t\r", "x.htm"},
        {"a.htm\tb.htm", "a.htm\tb.htm"},
        {"\xA9.htm", "\xA9.htm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanLinkText(c.in), c.out) << c.in;
}

TEST(Extract, FindLastBeforeCountsAnOccurrenceAtTheBound) {
    const char* t = "<a><b><c>";
    // Offset 3 is the "<" of "<b>", so a match may start on the bound itself. With the bound at 2
    // the search falls back to offset 0.
    EXPECT_EQ(FindLastBefore(t, t + 3, "<"), t + 3);
    EXPECT_EQ(FindLastBefore(t, t + 2, "<"), t);
    EXPECT_EQ(FindLastBefore(t, t + 8, "<d"), nullptr);
}

// The cursor remembers occurrences; it must give the same matches as searching afresh.
TEST(Extract, CursorAgreesWithAFreshSearchFromEveryPosition) {
    // The numbers tell the values apart. The first "href" has no "<" in front of it, and "src"
    // turns up in several contexts, so the rows compete for the same stretch of text.
    std::string text =
        "x href <a href=1> src <img src=2 background=3> url refresh url=4> <form action=5>"
        "<scri .src=6 /script> open(7) <src=8> \xA7 frog 9\r\n gorf  href=10>";
    // The matches point into text itself, as the checks on pValue and pEnd show, so text must stay
    // unchanged for as long as the cursor is used.
    LinkCursor cursor(text.c_str(), text.size());
    LinkMatch m;
    size_t pos = 0;
    for (;;) {
        // Reference: the earliest keyword at or after pos, earlier rows winning ties.
        const char* best = nullptr;
        const LinkRule* rule = nullptr;
        for (int r = 0; r < kLinkRuleCount; ++r) {
            const char* at = std::strstr(text.c_str() + pos, g_linkRules[r].pszKeyword);
            if (at && (!best || at < best)) {
                best = at;
                rule = &g_linkRules[r];
            }
        }
        if (!best)
            break;
        // Looked for from the keyword on, while the context start is looked for from the beginning
        // of the text. A "<" already used by an earlier match therefore still counts.
        const char* end = std::strstr(best, rule->pszEnd);
        bool ok = FindLastBefore(text.c_str(), best, rule->pszStart) && end;
        size_t value = size_t(best - text.c_str()) + std::strlen(rule->pszKeyword);
        // A keyword without its context yields no match but still moves pos on. The cursor has to
        // pass over it within a single call of Next.
        if (ok) {
            ASSERT_TRUE(cursor.Next(m));
            EXPECT_EQ(m.rule, rule);
            EXPECT_EQ(m.pValue, text.c_str() + value);
            EXPECT_EQ(m.pEnd, end);
        }
        // When the keyword ends the text, value equals the size, and value + 1 would start the
        // next strstr beyond the terminating zero.
        if (value >= text.size())
            break;
        pos = value + 1;
    }
    // The fresh search has run out here, so a further match would be one that only the cursor
    // sees.
    EXPECT_FALSE(cursor.Next(m));
}

// References are held by what each shares with the one before: every one must come back as
// it went in, whatever it shares (all of the one before, none, the one before being empty),
// whatever its length, read in order, out of order, between additions, and after the first
// ones are let go.
TEST(Extract, AReferenceListGivesBackEachReferenceAsAdded) {
    // The positions matter to the checks below. Text 1 shares all 5 characters of text 0, text 5
    // follows an empty one, and text 8 shares 208 characters with text 7: the 8 of "b/c.htm#" and
    // 200 of the "y".
    const std::vector<std::string> texts = {"a.htm",
                                            "a.htm#x",
                                            "a.htm",
                                            "",
                                            "",
                                            "b/",
                                            "b/c.htm",
                                            "b/c.htm#" + std::string(300, 'y'),
                                            "b/c.htm#" + std::string(200, 'y') + "z",
                                            std::string(20000, 'q'),
                                            "b",
                                            "#",
                                            "#"};
    ReferenceList list;
    for (size_t i = 0; i < texts.size(); ++i) {
        list.Add(texts[i]);
        ASSERT_EQ(list.At(i), texts[i]) << i; // read while the list is still growing
    }
    ASSERT_EQ(list.Count(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(list.At(i), texts[i]) << i;
    // Goes back, asks for the same one twice, jumps to the last and returns to the first. As each
    // entry builds on the one before, a step back cannot simply continue from the current
    // position.
    for (size_t i : {7, 2, 2, 12, 0, 9})
        EXPECT_EQ(list.At(i), texts[i]) << i;
    // Drops nothing, then up to an empty text, then up to text 8, then everything. At 8 the text
    // that supplied its first 208 characters is gone, yet it must come back whole.
    for (size_t first : {size_t(0), size_t(3), size_t(8), texts.size()}) {
        ReferenceList kept = list;
        kept.At(10); // a copy reads from wherever the list stood
        kept.DropFirst(first);
        ASSERT_EQ(kept.Count(), texts.size() - first);
        for (size_t i = first; i < texts.size(); ++i)
            EXPECT_EQ(kept.At(i - first), texts[i]) << first << " " << i;
        // Adding must also work after a drop, even when nothing is left: the new entry is then
        // number 0 of a list of one.
        kept.Add("after");
        EXPECT_EQ(kept.At(kept.Count() - 1), "after");
    }
}

// --- the scan of a site ----------------------------------------------------------------

TEST(Scan, RepeatsAreMarkedAndNeverRead) {
    TempSite site;
    // The second and third links are the first one again, in capitals and with a fragment. Their
    // rows carry "3 0" where the first has "1 1", and b.htm appears once, under the first.
    site.Write("index.htm",
               "<a href=a.htm ><a href=\"A.HTM\"><a href=\"a.htm#x\"><a href=sitemap.html >");
    site.Write("a.htm", "<a href=\"b.htm\">");
    // The link "sitemap.html" finds this file in spite of its capitals. c.htm must not turn up in
    // the rows, although the site map gets the row of an ordinary page.
    site.Write("SiteMap.html", "<a href=\"c.htm\">");
    ASSERT_EQ(RunScan(site, "index.htm"), 1);
    Links want{"0 1 1 ~/index.htm", "1 1 1 ~/a.htm", "2 0 1 ~/b.htm",
               "1 3 0 ~/a.htm",     "1 3 0 ~/a.htm", "1 1 1 ~/sitemap.html"};
    EXPECT_EQ(TreeRows(), want);
    EXPECT_EQ(TheScanState().m_nScanned, 2); // index.htm and a.htm; the site map is not read
}

TEST(Scan, FolderPolicies) {
    TempSite site;
    site.Write("index.htm", "<a href=\"with/\"><a href=\"without\">");
    site.Write("with/index.htm", "");
    // Missing from both results: a name that begins with a dot is left out when its folder is
    // listed.
    site.Write("with/.hidden.htm", "");
    site.Write("with/inner/index.htm", "");
    site.Write("with/inner/other.txt", "");
    site.Write("without/page.htm", "");
    ASSERT_EQ(RunScan(site, "index.htm", 1), 1);
    // Under policy 1 a folder is listed when it holds the start file. "with/" and its inner folder
    // do, other.txt included, while "without" keeps its row but gets no children.
    Links lookForFile{"0 1 1 ~/index.htm",
                      "1 6 1 ~/with/",
                      "2 1 1 ~/with/index.htm",
                      "2 6 1 ~/with/inner",
                      "3 1 1 ~/with/inner/index.htm",
                      "3 0 1 ~/with/inner/other.txt",
                      "1 6 1 ~/without"};
    EXPECT_EQ(TreeRows(), lookForFile);
    ASSERT_EQ(RunScan(site, "index.htm", 0), 1);
    std::vector<std::string> rows = TreeRows();
    // The seven rows from before and page.htm, which appears now that "without" is listed too.
    // Asserted first because back() needs a row to look at.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows.back(), "2 1 1 ~/without/page.htm");
}

TEST(Scan, EmptyPagesAreCountedButYieldNothing) {
    TempSite site;
    site.Write("index.htm", "<a href=\"empty.htm\"><a href=\"nul.htm\">");
    site.Write("empty.htm", "");
    // The length has to be given, since the text begins with a zero byte: 1 for the zero and 14
    // for the tag make 15.
    site.Write("nul.htm", std::string("\0<a href=x.htm>", 15));
    ASSERT_EQ(RunScan(site, "index.htm"), 1);
    EXPECT_EQ(TreeRows().size(), 3u);
    EXPECT_EQ(TheScanState().m_nScanned, 3);
    // The size is that of the whole file, 15 bytes, although the text to search ends at its very
    // first byte.
    EXPECT_EQ(TheScanState().m_pRoot->m_pChild->m_pNext->m_nSize, 15);
}

TEST(Scan, LinkBudget) {
    TempSite site;
    std::string page;
    for (int i = 0; i < 29; ++i)
        page += "<a href=\"p" + std::to_string(i) + ".htm\">";
    // The whole site makes 33 nodes: the start page, its 29 links, then deep.htm, deeper.htm and
    // late.htm.
    site.Write("index.htm", page);
    site.Write("p0.htm", "<a href=\"deep.htm\">");
    site.Write("deep.htm", "<a href=\"deeper.htm\">");
    site.Write("p5.htm", "<a href=\"late.htm\">");
    struct {
        int limit;
        size_t nodes;
        // Whether the limit was enough. A scan that is cut short still keeps one node more than
        // its limit: 2 for a limit of 1 and 33 for 32. The same 33 nodes under a limit of 33 are
        // the complete site.
        bool granted;
    } cases[] = {{1, 2, false}, {32, 33, false}, {33, 33, true}, {10000, 33, true}};
    for (const auto& c : cases) {
        bool granted = false;
        ScanRequest request{site.Path("index.htm"), site.Root(), 1, c.limit, "index.htm"};
        ASSERT_EQ(RunScan(request, &granted), 1);
        EXPECT_EQ(TreeRows().size(), c.nodes) << "limit " << c.limit;
        EXPECT_EQ(granted, c.granted) << "limit " << c.limit;
    }
    EXPECT_EQ(TheScanState().m_nLinkCount, 34); // 33 nodes and the limit test
    // With limit 3 the budget ends inside p0's chain: nothing after it is read.
    ScanRequest tight{site.Path("index.htm"), site.Root(), 1, 3, "index.htm"};
    RunScan(tight);
    // The walk goes down before it goes on: p0.htm leads to deep.htm and deeper.htm before p1.htm
    // has its turn, so the four nodes are the root and a single chain.
    Links want{"0 1 1 ~/index.htm", "1 1 1 ~/p0.htm", "2 1 1 ~/deep.htm", "3 0 1 ~/deeper.htm"};
    EXPECT_EQ(TreeRows(), want);
    EXPECT_EQ(TheScanState().m_nScanned, 3);
}

TEST(Scan, TheBudgetCanRefuseTheRoot) {
    TempSite site;
    site.Write("index.htm", "");
    TheScanState().m_nMaxLink = 5;
    // Already past the limit of 5 before the scan begins. ScanSite takes the count as it finds it,
    // so even the root is refused, and the result is 0 instead of 1.
    TheScanState().m_nLinkCount = 6;
    EXPECT_EQ(ScanSite(), 0);
    EXPECT_EQ(TheScanState().m_pRoot, nullptr);
}

TEST(Scan, PagesThatCannotBeOpenedAreReportedOnceAndTheScanGoesOn) {
    TempSite site;
    site.Write("index.htm", "<a href=\"pipe.htm\"><a href=\"locked.htm\"><a href=\"ok.htm\">");
    // Opening a FIFO for reading normally waits for a writer, and none comes here. The scan has to
    // report the page without waiting, or the test would hang.
    site.MakeFifo("pipe.htm");
    site.Write("locked.htm", "<a href=x.htm>");
    site.Write("ok.htm", "");
    bool root = ::geteuid() == 0; // root reads a file without read rights
    ::chmod(site.Path("locked.htm").c_str(), 0);
    // Declared outside the block so that its records can still be read once the reporter's scope
    // has ended.
    RecordingReporter rec;
    {
        ReporterScope reporting(TheScanState(), rec);
        RunScan(site, "index.htm");
    }
    std::vector<std::string> want{"Invalid Open|filer|" + site.LowerRoot() + "pipe.htm"};
    if (!root)
        want.push_back("Invalid Open|filer|" + site.LowerRoot() + "locked.htm");
    EXPECT_EQ(rec.failures, want);
    // Progress is told for a page even when it then fails to open.
    EXPECT_EQ(rec.progress.front(), "2 pipe.htm");
    // A page that fails to open is not counted: index.htm and ok.htm make 2, and locked.htm is the
    // third where it can be read.
    EXPECT_EQ(TheScanState().m_nScanned, root ? 3 : 2);
}

TEST(Scan, MissingStartFileLeavesTheRootAlone) {
    TempSite site;
    RecordingReporter rec;
    {
        ReporterScope reporting(TheScanState(), rec);
        ASSERT_EQ(RunScan(site, "index.htm"), 1);
    }
    EXPECT_EQ(rec.failures.size(), 1u);
    // The scan still returns 1 and builds a root. Its row has 0 as the second number, where a
    // start page that exists has 1.
    EXPECT_EQ(TreeRows(), Links{"0 0 1 ~/index.htm"});
}

TEST(Scan, StartFileChoices) {
    TempSite site;
    site.Write("index.htm", "<a href=a.htm >");
    site.Write("sub/index.htm", "<a href=b.htm >");
    // A start file in a sub-folder: only its name counts, against the root folder.
    RunScan(site, "sub/index.htm");
    EXPECT_EQ(TreeRows()[0], "0 1 1 ~/index.htm");
    // A start path ending in "/": the root's start file, or the root folder itself.
    RunScan(site, "", 1);
    EXPECT_EQ(TreeRows()[0], "0 1 1 ~/index.htm");
    RunScan(site, "", 0);
    // Here the root folder is itself the top node and its contents come from a listing. That is
    // how "sub" is reached, as no page links to it, and why a.htm sits one level deeper than when
    // index.htm is the root.
    Links want{"0 6 1 ~/",    "1 1 1 ~/index.htm",     "2 0 1 ~/a.htm",
               "1 6 1 ~/sub", "2 1 1 ~/sub/index.htm", "3 0 1 ~/sub/b.htm"};
    EXPECT_EQ(TreeRows(), want);
}

TEST(Scan, ASecondScanReplacesTheTreeAndIdsRunOn) {
    TempSite site;
    site.Write("index.htm", "<a href=a.htm ><a href=b.htm >");
    RunScan(site, "index.htm");
    // Copied now, because the next scan replaces the nodes of this one.
    int firstRoot = TheScanState().m_pRoot->m_nId;
    RunScan(site, "index.htm");
    const tre* root = TheScanState().m_pRoot;
    // The first scan used three ids, for the root, a.htm and b.htm. The second goes on counting,
    // so its b.htm is firstRoot + 5, whereas m_nScanned starts again for each scan.
    EXPECT_EQ(root->m_nId, firstRoot + 3);
    EXPECT_EQ(root->m_pChild->m_pNext->m_nId, firstRoot + 5);
    EXPECT_EQ(root->m_pNext, nullptr);
    EXPECT_EQ(TheScanState().m_nScanned, 1);
}

// A site written on Windows: names on disk in capitals, links in any case, backslashes.
TEST(Scan, WindowsStyleSiteScansAsItDidThere) {
    TempSite site("Home-Alice");
    site.Write("Site/INDEX.HTM", "<A HREF=\"Docs\\Manual.HTM\"><IMG SRC=\"img/Logo.GIF\">");
    site.Write("Site/Docs/manual.htm", "<a href=\"../INDEX.htm\"><a href=\"Part2.htm\">");
    site.Write("Site/Docs/PART2.HTM", "end");
    site.Write("Site/IMG/logo.gif", "g");
    // The scanned root is the Site folder, not the temporary folder around it, so "~/" in the rows
    // stands for Site/.
    ScanRequest request{site.Path("Site/INDEX.HTM"), site.Path("Site/"), 1, 10000, "index.htm"};
    ASSERT_EQ(RunScan(request), 1);
    Links want{"0 1 1 ~/index.htm", "1 1 1 ~/docs/manual.htm", "2 3 0 ~/index.htm",
               "2 1 1 ~/docs/part2.htm", "1 2 1 ~/img/logo.gif"};
    EXPECT_EQ(TreeRows(), want);
    // The start page, the manual and its second part. The picture gets a node but is not counted
    // as read.
    EXPECT_EQ(TheScanState().m_nScanned, 3);
}

TEST(Scan, FolderLoopsEndAtTheSystemsLimits) {
    TempSite site;
    site.Write("index.htm", "<a href=\"loop/\">");
    // The link leads back to the root folder, but "loop" and "loop/loop" are different paths, so
    // the nodes below are not taken for repeats and the walk goes deeper.
    ASSERT_EQ(::symlink(".", (site.Root() + "loop").c_str()), 0);
    ASSERT_EQ(RunScan(site, "index.htm", 0), 1); // ends: the kernel stops following links
    // Just a lower bound, since the depth reached depends on how many links the kernel will
    // follow.
    EXPECT_GT(TreeRows().size(), 10u);
}

// "/../", "dir/../" and links lead out of the root: what lies there is shown as a node of its
// kind but never opened or listed; the same tricks that stay inside are followed.
TEST(Scan, NothingOutsideTheRootIsReadOrListed) {
    // Holds the scanned root, "site", and next to it "secret", which every way out of the root
    // leads to.
    TempSite outer;
    outer.Write("secret/s.htm", "<a href=\"leak.htm\">");
    outer.Write("site/sub/page.htm", "<a href=\"deeper.htm\">");
    outer.Write("site/index.htm", "<a href=\"/../secret/s.htm\"><a href=\"sub/../../secret/\">"
                                  "<a href=\"out/s.htm\"><a href=\"out/\">"
                                  "<a href=\"sub/../sub/page.htm\"><a href=\"in/\">");
    ASSERT_EQ(::symlink("../secret", outer.Path("site/out").c_str()), 0);
    ASSERT_EQ(::symlink("sub", outer.Path("site/in").c_str()), 0);
    // The 0 lets folders be listed without a start file in them, so a missing start file cannot be
    // the reason why the outside folders have no children.
    ScanRequest request{outer.Path("site/index.htm"), outer.Path("site/"), 0, 10000, "index.htm"};
    ASSERT_EQ(RunScan(request), 1);
    struct {
        const char* path; // below the root
        NodeKind kind;
        bool read;
    } want[] = {
        {"../secret/s.htm", KIND_HTML, false},    {"sub/../../secret/", KIND_FOLDER, false},
        {"out/s.htm", KIND_HTML, false},          {"out/", KIND_FOLDER, false},
        {"sub/../sub/page.htm", KIND_HTML, true}, {"in/", KIND_FOLDER, true},
    };
    const std::string& root = TheScanState().m_strRoot;
    for (const auto& w : want) {
        SCOPED_TRACE(w.path);
        const tre* found = nullptr;
        // A page can have several nodes with one path, and m_bScanned picks the one that is not a
        // repeat. It does not mean that the page was read: nodes outside the root have it set too.
        for (const tre* n : TreeNodes())
            if (n->m_strPath == root + w.path && n->m_bScanned)
                found = n;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->m_nKind, w.kind);
        EXPECT_EQ(found->m_pChild != nullptr, w.read);
        // A size appears on pages that were read. Folders keep 0 even when they are listed, hence
        // the test on the kind.
        EXPECT_EQ(found->m_nSize != 0, w.read && w.kind == KIND_HTML);
    }
    EXPECT_EQ(TheScanState().m_nScanned, 4); // the start page, sub/page.htm, in/, in/page.htm
}

} // namespace
