// Chains as deep as the link limit allows scan in the default stack, depth first.

#include "site/node.h"
#include "site/scanstate.h"
#include "tests/support/files.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Scans trees close to the limits of links and path length and walks the result in the shared scan
// state, to show that depth does not exhaust the stack. Each test builds its site, calls RunScan
// and then reads the tree through TheScanState.
TEST(Deep, AChainOf32000Pages) {
    TempSite site;
    const int pages = 32000;
    for (int i = 0; i < pages; ++i) {
        std::string next = i + 1 < pages ? "<a href=\"p" + std::to_string(i + 1) + ".htm\">" : "";
        site.Write(i == 0 ? "index.htm" : "p" + std::to_string(i) + ".htm", next);
    }
    bool granted = false;
    ScanRequest request{site.Path("index.htm"), site.Root(), 1, 32000, "index.htm"};
    ASSERT_EQ(RunScan(request, &granted), 1);
    EXPECT_TRUE(granted);
    int id = TheScanState().m_pRoot->m_nId;
    int level = 0;
    for (const tre* n = TheScanState().m_pRoot; n; n = n->m_pChild, ++level, ++id) {
        ASSERT_EQ(n->m_nLevel, level);
        ASSERT_EQ(n->m_nId, id);
        ASSERT_EQ(n->m_nKind, KIND_HTML);
    }
    EXPECT_EQ(level, pages);
    EXPECT_EQ(TheScanState().m_nScanned, pages);
    TheScanState().DestroyTree(); // as deep as it was built
}

TEST(Deep, NestedFoldersToThePathLimit) {
    TempSite site;
    std::string rel;
    // Each folder adds two characters, and the margin of 12 leaves room for index.htm below the
    // deepest one.
    while (site.Root().size() + rel.size() + 2 < PATH_MAX - 12)
        rel += "d/";
    MakeFolderChain(site.Root(), "d", rel.size() / 2);
    site.Write("index.htm", "<a href=\"d/\">");
    for (int policy : {0, 1}) {
        // The first pass must run before these files exist, so policy 0 sees bare folders.
        if (policy == 1) // every level holds the start file
            for (std::string p = rel; !p.empty(); p.resize(p.size() - 2))
                site.Write(p + "index.htm", "");
        ScanRequest request{site.Root(), site.Root(), policy, 32000, "index.htm"};
        ASSERT_EQ(RunScan(request), 1);
        int level = 0;
        TheScanState().m_pRoot->GetMaxLevel(level);
        // Half of rel's length is the number of folders, and policy 1 adds one level below them.
        EXPECT_EQ(size_t(level), rel.size() / 2 + size_t(policy)) << "policy " << policy;
    }
}

} // namespace
