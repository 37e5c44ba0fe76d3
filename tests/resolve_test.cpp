// Resolution of reference texts into full paths, folders and names, and classification.

#include "site/node.h"
#include "site/paths.h"
#include "site/resolve.h"
#include "site/scanstate.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

namespace {

// "~/" in a case stands for the fixture's root folder (held in lower case by the model).
struct ResolveCase {
    // Goes to the node exactly as written. Unlike base, path and dir it is not run through Expand,
    // and neither is name.
    const char* link;
    const char* base;
    int policy; // -1: both policies give the same answer
    const char* path;
    // Not simply path less name: "docs" has the path "~/docs" but the dir "~/docs/", because a
    // folder named without its slash is its own dir.
    const char* dir;
    const char* name;
    // Depends on the disk as well as on the ending: about.html, which the fixture writes, is
    // KIND_HTML, while x.htm, which it does not write, is KIND_OTHER.
    NodeKind kind;
};

class ResolveTest : public ::testing::TestWithParam<ResolveCase> {
protected:
    // googletest runs this once per instantiation, so WorkedExamples and EdgeCases each get a new
    // site, and g_site is set again before the second group reads it. The cases depend on which
    // files exist, not on their contents.
    static void SetUpTestSuite() {
        g_site = new TempSite("ResolveSite");
        for (const char* f : {"index.htm", "about.html", "data.txt", "readme", "photo.jpeg",
                              "img/logo.gif", "docs/manual.htm"})
            g_site->Write(f, "x");
    }
    static void TearDownTestSuite() { delete g_site; }

    static std::string Expand(const char* text) {
        std::string s = text;
        return s.rfind("~/", 0) == 0 ? g_site->LowerRoot() + s.substr(2) : s;
    }

    // Static because the suite's set-up and Expand are static, and because googletest builds a new
    // fixture object for each case.
    static TempSite* g_site;
};
TempSite* ResolveTest::g_site = nullptr;

TEST_P(ResolveTest, ResolvesAndClassifies) {
    const ResolveCase& c = GetParam();
    // A case with policy -1 is checked twice, once under each rule. The empty link needs two rows
    // instead: it gives "~/index.htm" under 1 and "~/" under 0.
    for (int policy : {0, 1}) {
        if (c.policy >= 0 && policy != c.policy)
            continue;
        // The node's constructor takes neither the root nor the start-file rule as an argument, so
        // both must be in the shared scan state before the node is built.
        ScanState& scan = TheScanState();
        scan.m_strRoot = g_site->LowerRoot();
        scan.m_bLookForFile = policy;
        scan.m_strStartName = "index.htm";
        // Declared before the node so that it outlives it: the node is linked in through &head and
        // must find it again when it is destroyed at the end of the round.
        tre* head = nullptr;
        tre node(&head, c.link, Expand(c.base).c_str(), 1);
        SCOPED_TRACE(std::string("link '") + c.link + "' policy " + std::to_string(policy));
        EXPECT_EQ(node.m_strPath, Expand(c.path));
        EXPECT_EQ(node.m_strDir, Expand(c.dir));
        EXPECT_EQ(node.m_strName, c.name);
        EXPECT_EQ(node.m_nKind, c.kind);
    }
}

// The worked examples, then the edge cases around them.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, ResolveTest,
    ::testing::Values(
        ResolveCase{"index.htm", "~/", -1, "~/index.htm", "~/", "index.htm", KIND_HTML},
        ResolveCase{"Docs\\Manual.HTM", "~/", -1, "~/docs/manual.htm", "~/docs/", "manual.htm",
                    KIND_HTML},
        ResolveCase{"../img/logo.gif", "~/docs/", -1, "~/img/logo.gif", "~/img/", "logo.gif",
                    KIND_PICTURE},
        ResolveCase{"../../x.htm", "~/docs/", -1, "~/x.htm", "~/", "x.htm", KIND_OTHER},
        ResolveCase{"./about.html", "~/", -1, "~/about.html", "~/", "about.html", KIND_HTML},
        ResolveCase{"/img/logo.gif", "~/docs/", -1, "~/img/logo.gif", "~/img/", "logo.gif",
                    KIND_PICTURE},
        ResolveCase{".//img//logo.gif", "~/", -1, "~/img/logo.gif", "~/img/", "logo.gif",
                    KIND_PICTURE},
        ResolveCase{"HTTP://Host/Dir/Page.htm", "~/", -1, "http://host/dir/page.htm",
                    "http://host/dir/", "page.htm", KIND_EXTERNAL},
        ResolveCase{"ftp://host/file.zip", "~/", -1, "ftp://host/file.zip", "ftp://host/",
                    "file.zip", KIND_EXTERNAL},
        ResolveCase{"#top", "~/docs/", -1, "#", "#", "#", KIND_ANCHOR},
        ResolveCase{"manual.htm#part2", "~/docs/", -1, "~/docs/manual.htm", "~/docs/", "manual.htm",
                    KIND_HTML},
        ResolveCase{"", "~/docs/", 1, "~/index.htm", "~/", "index.htm", KIND_HTML},
        ResolveCase{"", "~/docs/", 0, "~/", "~/", "", KIND_FOLDER},
        ResolveCase{"../", "~/docs/", 1, "~/index.htm", "~/", "index.htm", KIND_HTML},
        ResolveCase{"docs", "~/", -1, "~/docs", "~/docs/", "docs", KIND_FOLDER},
        ResolveCase{"docs/", "~/", -1, "~/docs/", "~/docs/", "", KIND_FOLDER},
        ResolveCase{"data.txt", "~/", -1, "~/data.txt", "~/", "data.txt", KIND_OTHER},
        ResolveCase{"readme", "~/", -1, "~/readme", "~/", "readme", KIND_OTHER},
        ResolveCase{"photo.jpeg", "~/", -1, "~/photo.jpeg", "~/", "photo.jpeg", KIND_PICTURE},
        ResolveCase{"javascript:void(0)", "~/", -1, "~/javascript:void(0)", "~/",
                    "javascript:void(0)", KIND_OTHER}));

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ResolveTest,
    ::testing::Values(
        ResolveCase{"./", "~/docs/", 0, "~/", "~/", "", KIND_FOLDER},
        ResolveCase{"./", "~/docs/", 1, "~/index.htm", "~/", "index.htm", KIND_HTML},
        ResolveCase{"../../../a.htm", "~/docs/", -1, "~/a.htm", "~/", "a.htm", KIND_OTHER},
        ResolveCase{"a/../b.htm", "~/", -1, "~/a/../b.htm", "~/a/../", "b.htm", KIND_OTHER},
        ResolveCase{"./../x.htm", "~/", -1, "~/../x.htm", "~/../", "x.htm", KIND_OTHER},
        ResolveCase{"page.htm?x=1", "~/", -1, "~/page.htm?x=1", "~/", "page.htm?x=1", KIND_OTHER},
        ResolveCase{"index.htm?a://b", "~/", -1, "index.htm?a://b", "index.htm?a://", "b",
                    KIND_OTHER},
        ResolveCase{"http://host//a//b.htm", "~/", -1, "http://host/a/b.htm", "http://host/a/",
                    "b.htm", KIND_EXTERNAL},
        ResolveCase{"http://host", "~/", -1, "http://host", "http://", "host", KIND_EXTERNAL},
        ResolveCase{"https://h/x", "~/", -1, "https://h/x", "https://h/", "x", KIND_EXTERNAL},
        ResolveCase{"mailto:me@host", "~/docs/", -1, "~/docs/mailto:me@host", "~/docs/",
                    "mailto:me@host", KIND_OTHER},
        ResolveCase{"index.ht", "~/", -1, "~/index.ht", "~/", "index.ht", KIND_OTHER},
        ResolveCase{"a#b#c", "~/", -1, "~/a", "~/", "a", KIND_OTHER}));

TEST(ResolveRoot, RootWithoutTrailingSlashIsJoinedUnchanged) {
    TempSite site;
    std::string root = site.LowerRoot();
    // Takes off the final slash, so a root "/t/site" joined with "index.htm" has to give
    // "/t/siteindex.htm": the resolver adds no separator of its own.
    root.pop_back();
    TheScanState().m_strRoot = root;
    tre* head = nullptr;
    tre node(&head, "index.htm", root.c_str(), 0);
    EXPECT_EQ(node.m_strPath, root + "index.htm");
}

TEST(ResolveRoot, InDocumentReferencesAllShareOnePath) {
    tre* head = nullptr;
    // A text that is nothing but a fragment gets the path "#", whatever the fragment's name. The
    // other two lose their fragments and so end up with equal paths.
    tre a(&head, "#one", "/x/", 1);
    tre b(&head, "other.htm#two", "/x/", 1);
    tre c(&head, "other.htm#three", "/x/", 1);
    EXPECT_EQ(a.m_strPath, "#");
    EXPECT_EQ(b.m_strPath, c.m_strPath);
}

// Met again while the nodes made before live on (so that their strings stay in the store), a
// reference resolves as it does afresh: from another folder, under another root or start-file
// rule, with a fragment and without, "#" and "".
TEST(ResolveRoot, AReferenceMetAgainResolvesAsItDoesAfresh) {
    struct Step {
        const char* link;
        const char* base;
        int lookForFile;
        const char* root;
    };
    // Neighbouring steps mostly differ in one thing, so an answer wrongly kept from the step
    // before would show: "/b.htm" belongs to "/q/" first and to "/r/" next. The last two steps
    // repeat the first two after all the others have been resolved.
    const Step steps[] = {{"a.htm", "/r/x/", 1, "/r/"},    {"a.htm", "/r/y/", 1, "/r/"},
                          {"a.htm#f", "/r/x/", 1, "/r/"},  {"a.htm#g", "/r/x/", 1, "/r/"},
                          {"", "/r/x/", 1, "/r/"},         {"", "/r/x/", 0, "/r/"},
                          {"#", "/r/x/", 0, "/r/"},        {"", "/r/x/", 0, "/r/"},
                          {"../a.htm", "/r/x/", 1, "/r/"}, {"../a.htm", "/r/x/", 1, "/r/x/"},
                          {"/b.htm", "/r/x/", 1, "/q/"},   {"/b.htm", "/r/x/", 1, "/r/"},
                          {"a.htm", "/r/x/", 1, "/r/"},    {"a.htm", "/r/y/", 1, "/r/"}};
    ScanState& scan = TheScanState();
    scan.m_strStartName = "index.htm";
    tre* head = nullptr;
    for (const Step& s : steps) {
        scan.m_strRoot = s.root;
        scan.m_bLookForFile = s.lookForFile;
        ResolvedReference fresh;
        // Gets the root, the rule and the start name as arguments and fills a new result, which
        // serves as the expected answer for the node built next.
        ResolveReference(s.link, s.base, {s.root, s.lookForFile != 0, "index.htm"}, fresh);
        const tre* n = new tre(&head, s.link, s.base, 1);
        SCOPED_TRACE(std::string("'") + s.link + "' from " + s.base + " under " + s.root);
        EXPECT_EQ(n->m_strLink, fresh.link);
        // The resolver flags an in-document reference through anchor, whereas the node stores "#"
        // in path, dir and name. Otherwise the path is dir and name joined, as in "/r/x/" and
        // "a.htm".
        EXPECT_EQ(n->m_strPath, fresh.anchor ? "#" : fresh.dir + std::string(fresh.Name()));
        EXPECT_EQ(n->m_strDir, fresh.anchor ? "#" : fresh.dir);
        EXPECT_EQ(n->m_strName, fresh.anchor ? "#" : std::string(fresh.Name()));
    }
    // Ends because a node's destructor takes it off the list and moves head on to another node or
    // to null.
    while (head)
        delete head;
}

TEST(PathHelpers, NormalizeAndForwardSlashes) {
    struct {
        const char* in;
        const char* normalized;
    } cases[] = {{"//a///b", "/a/b"}, {"a\\\\b\\c", "a/b/c"}, {"", ""}, {"/", "/"}};
    for (auto& c : cases) {
        std::string s = c.in;
        NormalizePath(s);
        EXPECT_EQ(s, c.normalized) << c.in;
    }
    // The text is a\b\\c. Each backslash is replaced one for one and the doubled one stays double,
    // where NormalizePath would leave a single slash.
    std::string s = "a\\b\\\\c";
    ToForwardSlashes(s);
    EXPECT_EQ(s, "a/b//c");
}

TEST(PathHelpers, LowerCasingChangesOnlyAsciiLetters) {
    // "@" and "[" are the neighbours of "A" and "Z" in ASCII and catch a range that is one too
    // wide. The bytes above 0x7F must survive in any locale.
    std::string s = "AZaz@[\xC0\xC9\xFF";
    ToLowerAscii(s);
    EXPECT_EQ(s, "azaz@[\xC0\xC9\xFF");
}

} // namespace
