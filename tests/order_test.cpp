// The two scan orders: depth first, and shortest click paths (pages and folders read breadth
// first, ids given again in pre-order when the scan ends).

#include "site/node.h"
#include "site/scanstate.h"
#include "tests/support/recorder.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Rows = std::vector<std::string>;
using Files = std::vector<std::pair<std::string, std::string>>;

// One parameter of OrderTest. Scan writes the files and runs them through RunScan, and the test
// compares TreeRows with depthFirst and then with shortest, so one site shows where the two orders
// part.
struct OrderCase {
    const char* what;
    Files files;
    // In the cases below, 1 leaves bare/y.htm out of the tree because its folder has no index.htm,
    // while 0 lists sub/deep/x.htm beneath its folder.
    int lookForFile;
    // The start node comes on top of this limit: with 4, both expected trees have five rows.
    int maxLink;
    // The first number of a row is the level, 0 for the start file. A further reference to a path
    // accepted elsewhere has 3 and 0 after it and no rows below it.
    Rows depthFirst; // TreeRows in each order
    Rows shortest;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OrderCase. Without it a failure would not name the case by its text.
void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.what;
}

// Writes the files again on each call, so one TempSite can serve several scans of the same case.
// Each case needs an index.htm, since that is the start file.
int Scan(const TempSite& site, const OrderCase& c, int shortest, bool* granted = nullptr) {
    for (const auto& [rel, content] : c.files)
        site.Write(rel, content);
    ScanRequest request;
    request.startFile = site.Path("index.htm");
    request.root = site.Root();
    request.lookForFile = c.lookForFile;
    request.maxLink = c.maxLink;
    request.shortestPaths = shortest;
    return RunScan(request, granted);
}

class OrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OrderTest, BuildsTheTreeOfEachOrder) {
    const OrderCase& c = GetParam();
    TempSite site;
    ASSERT_EQ(Scan(site, c, 0), 1);
    // TreeRows takes no argument and reads the tree of the latest scan, so it has to be compared
    // before the next scan runs.
    EXPECT_EQ(TreeRows(), c.depthFirst) << "depth first";
    ASSERT_EQ(Scan(site, c, 1), 1);
    EXPECT_EQ(TreeRows(), c.shortest) << "shortest paths";
}

// In the first case d.htm is linked from index.htm and at the end of the chain a, b, c. Depth
// first accepts it at level 4 and puts e.htm at 5; shortest paths accept it at level 1 and put
// e.htm at 2. Rows are in tree order, not reading order, so the rejected reference at level 4
// stands before the accepted one at level 1.
INSTANTIATE_TEST_SUITE_P(
    Orders, OrderTest,
    ::testing::Values(
        OrderCase{"a page reached by a long and a short path is read under the short one",
                  {{"index.htm", "<a href=a.htm ><a href=d.htm >"},
                   {"a.htm", "<a href=b.htm >"},
                   {"b.htm", "<a href=c.htm >"},
                   {"c.htm", "<a href=d.htm >"},
                   {"d.htm", "<a href=e.htm >"},
                   {"e.htm", ""}},
                  1,
                  10000,
                  {"0 1 1 ~/index.htm", "1 1 1 ~/a.htm", "2 1 1 ~/b.htm", "3 1 1 ~/c.htm",
                   "4 1 1 ~/d.htm", "5 1 1 ~/e.htm", "1 3 0 ~/d.htm"},
                  {"0 1 1 ~/index.htm", "1 1 1 ~/a.htm", "2 1 1 ~/b.htm", "3 1 1 ~/c.htm",
                   "4 3 0 ~/d.htm", "1 1 1 ~/d.htm", "2 1 1 ~/e.htm"}},
        OrderCase{"a chain with a shortcut and a cycle back to the start",
                  {{"index.htm", "<a href=a.htm ><a href=c.htm >"},
                   {"a.htm", "<a href=b.htm >"},
                   {"b.htm", "<a href=c.htm >"},
                   {"c.htm", "<a href=d.htm ><a href=index.htm >"},
                   {"d.htm", ""}},
                  1,
                  10000,
                  {"0 1 1 ~/index.htm", "1 1 1 ~/a.htm", "2 1 1 ~/b.htm", "3 1 1 ~/c.htm",
                   "4 1 1 ~/d.htm", "4 3 0 ~/index.htm", "1 3 0 ~/c.htm"},
                  {"0 1 1 ~/index.htm", "1 1 1 ~/a.htm", "2 1 1 ~/b.htm", "3 3 0 ~/c.htm",
                   "1 1 1 ~/c.htm", "2 1 1 ~/d.htm", "2 3 0 ~/index.htm"}},
        OrderCase{"a limit that cuts a level keeps the earlier references of that level",
                  {{"index.htm", "<a href=a.htm ><a href=b.htm ><a href=c.htm >"},
                   {"a.htm", "<a href=a1.htm ><a href=a2.htm >"},
                   {"b.htm", "<a href=b1.htm ><a href=b2.htm >"},
                   {"c.htm", "<a href=c1.htm >"}},
                  1,
                  4,
                  {"0 1 1 ~/index.htm", "1 1 1 ~/a.htm", "2 0 1 ~/a1.htm", "2 0 1 ~/a2.htm",
                   "1 1 1 ~/b.htm"},
                  {"0 1 1 ~/index.htm", "1 1 1 ~/a.htm", "2 0 1 ~/a1.htm", "1 1 1 ~/b.htm",
                   "1 1 1 ~/c.htm"}},
        OrderCase{"folders are read in their turn under both policies",
                  {{"index.htm", "<a href=sub/ ><a href=sub/deep/x.htm ><a href=bare >"},
                   {"sub/index.htm", ""},
                   {"sub/deep/x.htm", ""},
                   {"bare/y.htm", ""}},
                  1,
                  10000,
                  {"0 1 1 ~/index.htm", "1 6 1 ~/sub/", "2 6 1 ~/sub/deep", "2 1 1 ~/sub/index.htm",
                   "1 1 1 ~/sub/deep/x.htm", "1 6 1 ~/bare"},
                  {"0 1 1 ~/index.htm", "1 6 1 ~/sub/", "2 6 1 ~/sub/deep", "2 1 1 ~/sub/index.htm",
                   "1 1 1 ~/sub/deep/x.htm", "1 6 1 ~/bare"}},
        OrderCase{"a page in a folder listed whole is read under the nearer of its two paths",
                  {{"index.htm", "<a href=sub/ ><a href=sub/deep/x.htm >"}, {"sub/deep/x.htm", ""}},
                  0,
                  10000,
                  {"0 1 1 ~/index.htm", "1 6 1 ~/sub/", "2 6 1 ~/sub/deep",
                   "3 1 1 ~/sub/deep/x.htm", "1 3 0 ~/sub/deep/x.htm"},
                  {"0 1 1 ~/index.htm", "1 6 1 ~/sub/", "2 6 1 ~/sub/deep",
                   "3 3 0 ~/sub/deep/x.htm", "1 1 1 ~/sub/deep/x.htm"}}));

TEST(ShortestPaths, ASiteOfExactlyLimitPlusOneNodesIsReadWhole) {
    // The last nodes are made after the counter reached the limit; their pages are still read,
    // as depth first, and only the limit test after the scan is refused.
    TempSite site;
    // The row lists stay empty because this test compares sizes and counters instead of TreeRows.
    OrderCase c{"",
                {{"index.htm", "<a href=a.htm ><a href=b.htm >"},
                 {"a.htm", "<a href=c.htm >"},
                 {"b.htm", "bb"},
                 {"c.htm", "ccc"}},
                1,
                3,
                {},
                {}};
    // Starts as true so that the false expected below can only come from RunScan.
    bool granted = true;
    ASSERT_EQ(Scan(site, c, 1, &granted), 1);
    EXPECT_FALSE(granted);
    std::map<std::string, int> sizes;
    for (const tre* n : TreeNodes())
        sizes[n->m_strName] = n->m_nSize;
    // Sizes are file lengths: each link here is 15 bytes, so the two in index.htm make 30. The 3
    // of c.htm, the last page found, shows that it was reached too.
    EXPECT_EQ(sizes, (std::map<std::string, int>{
                         {"index.htm", 30}, {"a.htm", 15}, {"b.htm", 2}, {"c.htm", 3}}));
    // One more than the limit of 3, as the start page is counted as well.
    EXPECT_EQ(TheScanState().m_nScanned, 4);
}

TEST(ShortestPaths, APageAcceptedButLeftUnreadByTheLimitCarriesItsSize) {
    // index names three pages; with limit 2 two of them are accepted when the budget runs out
    // and wait unread, yet both carry their file's size. Depth first reads the site as before.
    TempSite site;
    // The link is written B.htm while the file and the expected node name are b.htm.
    OrderCase c{"",
                {{"index.htm", "<a href=a.htm ><a href=B.htm ><a href=c.htm >"},
                 {"a.htm", "<a href=c.htm >"},
                 {"b.htm", "bbbb"},
                 {"c.htm", "ccc"}},
                1,
                2,
                {},
                {}};
    // Walks the tree anew on each call, so the same lambda serves both scans.
    auto sizes = [] {
        std::map<std::string, std::pair<int, bool>> found;
        for (const tre* n : TreeNodes())
            found[n->m_strName] = {n->m_nSize, n->m_bScanned};
        return found;
    };
    ASSERT_EQ(Scan(site, c, 1), 1);
    // Only index.htm was read, yet all three nodes below have m_bScanned set: the flag marks an
    // accepted node, not one whose links were followed.
    EXPECT_EQ(TheScanState().m_nScanned, 1);
    EXPECT_EQ(sizes(),
              (std::map<std::string, std::pair<int, bool>>{
                  {"index.htm", {45, true}}, {"a.htm", {15, true}}, {"b.htm", {4, true}}}));
    ASSERT_EQ(Scan(site, c, 0), 1);
    // Depth first follows a.htm to c.htm before it returns to the second link of index.htm, so
    // c.htm takes the last place and b.htm gets no node.
    EXPECT_EQ(sizes(),
              (std::map<std::string, std::pair<int, bool>>{
                  {"index.htm", {45, true}}, {"a.htm", {15, true}}, {"c.htm", {3, true}}}));
}

// A site with branches, repeats on several levels and cycles.
void WriteWeb(const TempSite& site) {
    for (int i = 0; i < 40; ++i) {
        std::string page;
        // Page 3, for example, links to p7, p8, p1 and p21. The first two links alone reach all 40
        // pages, i / 3 leads back up, and the last makes cross links, or a self link as on p20.
        // Targets from p40 up have no file.
        for (int k : {2 * i + 1, 2 * i + 2, i / 3, (i * 7) % 40})
            page += "<a href=p" + std::to_string(k) + ".htm >";
        if (i % 5 == 0)
            page += "<img src=\"pic.gif\"><a href=\"#top\"><a href=dir" + std::to_string(i) + "/>";
        site.Write("p" + std::to_string(i) + ".htm", page);
        // The folder's start page links back to p1.htm, which closes a longer cycle through a
        // folder.
        if (i % 5 == 0)
            site.Write("dir" + std::to_string(i) + "/index.htm", "<a href=../p1.htm >");
    }
    site.Write("pic.gif", "");
}

TEST(ShortestPaths, IdsAreInPreOrderAndEveryQueryAgreesWithAPlainWalk) {
    TempSite site;
    WriteWeb(site);
    ScanRequest request;
    request.startFile = site.Path("p0.htm");
    request.root = site.Root();
    request.shortestPaths = 1;
    for (int scan = 0; scan < 2; ++scan) { // the second scan's ids run on from the first's
        // Must be read before the scan, because the new tree's ids start here.
        int32_t before = g_nNextNodeId;
        ASSERT_EQ(RunScan(request), 1);
        tre* root = TheScanState().m_pRoot;
        std::vector<const tre*> walk = TreeNodes(); // pre-order over the pointers
        // Keeps the checks below from passing on a tree too small to hold repeats and cycles.
        ASSERT_GT(walk.size(), 100u);
        EXPECT_EQ(root->m_nId, before);
        // No id may be lost: the counter moves on by exactly the number of nodes in the tree.
        EXPECT_EQ(g_nNextNodeId, before + int32_t(walk.size()));
        std::map<std::string, const tre*> firstAccepted;
        int maxLevel = 0;
        for (size_t i = 0; i < walk.size(); ++i) {
            const tre* n = walk[i];
            EXPECT_EQ(n->m_nId, before + int32_t(i));
            EXPECT_EQ(root->FindById(n->m_nId), n);
            // emplace keeps the entry already there, so the first accepted node in pre-order
            // stands for its path.
            if (n->m_bScanned)
                firstAccepted.emplace(n->m_strPath, n);
            maxLevel = std::max(maxLevel, n->m_nLevel);
        }
        // FindNextById moves the cursor to the id it found, so the loop starts at 1, just past the
        // root. Once no node is left it returns null and the cursor stays on the last id.
        int cursor = root->m_nId;
        for (size_t i = 1; i < walk.size(); ++i)
            EXPECT_EQ(root->FindNextById(cursor), walk[i]);
        EXPECT_EQ(root->FindNextById(cursor), nullptr);
        EXPECT_EQ(cursor, before + int32_t(walk.size()) - 1);
        // Repeated references share a path with the accepted node, and both lookups must return
        // that node, not the repeat. Where no node of the path was accepted they must return null.
        for (const tre* n : walk) {
            const tre* accepted =
                firstAccepted.count(n->m_strPath) ? firstAccepted[n->m_strPath] : nullptr;
            EXPECT_EQ(root->FindByPath(n->m_strPath), accepted) << n->m_strPath;
            EXPECT_EQ(root->FindFirstReference(n->m_strPath), accepted) << n->m_strPath;
        }
        int level = 0;
        root->GetMaxLevel(level);
        EXPECT_EQ(level, maxLevel);
    }
}

TEST(ShortestPaths, EveryNodeIsAtItsShortestClickPath) {
    // Levels checked against distances found by a plain breadth-first search of the pages.
    TempSite site;
    WriteWeb(site);
    ScanRequest request;
    request.startFile = site.Path("p0.htm");
    request.root = site.Root();
    request.shortestPaths = 1;
    ASSERT_EQ(RunScan(request), 1);
    std::map<int, int> distance{{0, 0}};
    std::vector<int> queue{0};
    // The queue grows while it is read, so it is walked by index and the page number is copied
    // out.
    for (size_t q = 0; q < queue.size(); ++q) {
        int i = queue[q];
        // The same link formulas as in WriteWeb; the two must change together. They put p7 at
        // distance 2 through p1's fourth link, though the way over p3 takes 3.
        std::vector<int> next = {2 * i + 1, 2 * i + 2, i / 3, (i * 7) % 40};
        if (i % 5 == 0)
            next.push_back(1); // through its folder's start page, one level further
        for (size_t k = 0; k < next.size(); ++k) {
            // Entry 4 is the one pushed for the folder: the folder, its start page and then p1 are
            // three levels down.
            int to = next[k], d = distance[i] + (k == 4 ? 3 : 1);
            // As steps differ in length, a page may be found again by a shorter way and is then
            // queued once more. Targets from 40 up are no written pages.
            if (to < 40 && (!distance.count(to) || distance[to] > d)) {
                distance[to] = d;
                queue.push_back(to);
            }
        }
    }
    for (const tre* n : TreeNodes()) {
        // Leaves out repeats, which may lie deeper, and the folders' index.htm pages. The kind
        // test also keeps pic.gif from std::stoi, which would throw on "ic.gif".
        if (!n->m_bScanned || n->m_nKind != KIND_HTML || n->m_strName.rfind("p", 0) != 0)
            continue;
        int page = std::stoi(n->m_strName.substr(1));
        EXPECT_EQ(n->m_nLevel, distance[page]) << n->m_strName;
    }
}

TEST(ShortestPaths, TheDepthBeingMadeIsReportedAsItRises) {
    TempSite site;
    site.Write("index.htm", "<a href=a.htm ><a href=b.htm >");
    site.Write("a.htm", "<a href=c.htm >");
    site.Write("b.htm", "<a href=c.htm >");
    site.Write("c.htm", "<a href=index.htm >");
    for (int shortest : {0, 1}) {
        RecordingReporter recorder;
        // Declared after the recorder, so it is destroyed first and the recorder outlives it.
        ReporterScope reporting(TheScanState(), recorder);
        ScanRequest request;
        request.startFile = site.Path("index.htm");
        request.root = site.Root();
        request.shortestPaths = shortest;
        RunScan(request);
        // Level 1 holds a.htm and b.htm, level 2 the two references to c.htm, and level 3 only the
        // repeat of index.htm, which still counts as a depth. Depth first reports none.
        std::vector<int> expected = shortest ? std::vector<int>{1, 2, 3} : std::vector<int>();
        EXPECT_EQ(recorder.depths, expected);
    }
}

} // namespace
