// Hostile sites: link loops, FIFOs and sockets, pages that are no text, huge pages, names of every
// byte, paths past the system's limit and folders as wide as the link budget allows.

#include "site/disk.h"
#include "site/node.h"
#include "site/scanstate.h"
#include "tests/support/files.h"
#include "tests/support/recorder.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <random>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Rows = std::vector<std::string>;

size_t CountNodes() {
    return TreeRows().size();
}

// --- link loops ------------------------------------------------------------------------------

struct LoopCase {
    const char* what;
    const char* linkName; // the link, relative to the root
    const char* target;
    const char* reference; // what index.htm references
};

void PrintTo(const LoopCase& c, std::ostream* os) {
    *os << c.what;
}

class Loop : public ::testing::TestWithParam<LoopCase> {};

// The loops end where the kernel stops following links or where the path grows past the
// limit; a small budget ends them first.
TEST_P(Loop, EndsUnderBothPoliciesAndWithinTheBudget) {
    const LoopCase& c = GetParam();
    TempSite site;
    site.Write("index.htm", std::string("<a href=\"") + c.reference + "\">");
    site.MakeDir("sub");
    site.Write("sub/index.htm", "");
    ASSERT_EQ(::symlink(c.target, site.Path(c.linkName).c_str()), 0);
    for (int policy : {1, 0}) {
        bool granted = false;
        ScanRequest unbounded{site.Path("index.htm"), site.Root(), policy, 1000000, "index.htm"};
        ASSERT_EQ(RunScan(unbounded, &granted), 1) << "policy " << policy;
        EXPECT_TRUE(granted) << "policy " << policy;
        size_t nodes = CountNodes();
        EXPECT_GT(nodes, 40u) << "policy " << policy; // the loop was followed
        for (const tre* n : TreeNodes())
            ASSERT_LT(n->m_strPath.size(), disk::kPathMax);

        ScanRequest tight{site.Path("index.htm"), site.Root(), policy, 20, "index.htm"};
        ASSERT_EQ(RunScan(tight, &granted), 1);
        EXPECT_FALSE(granted) << "policy " << policy;
        EXPECT_EQ(CountNodes(), 21u) << "limit 20 grants 21 nodes, policy " << policy;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Torture, Loop,
    ::testing::Values(LoopCase{"a folder linking to itself", "sub/self", ".", "sub/"},
                      LoopCase{"a folder linking to its parent", "sub/up", "..", "sub/"},
                      LoopCase{"the root linking to itself", "loop", ".", "loop/"}));

// --- things that are no pages ----------------------------------------------------------------

void MakeSocket(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::copy(path.begin(), path.end(), addr.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd); // the socket file stays
}

// Dangling links, a FIFO, a socket and a folder, all named like pages: none is read, none
// holds the scan up, the FIFO and the socket are told as pages that cannot be opened.
TEST(Torture, NonPagesNamedLikePages) {
    TempSite site;
    site.Write("index.htm", "<a href=\"dangling.htm\"><a href=\"pipe.htm\"><a href=\"sock.htm\">"
                            "<a href=\"x.htm\"><a href=\"danglingdir/\"><a href=\"ok.htm\">");
    site.Write("ok.htm", "");
    site.Write("x.htm/inner.htm", "");
    site.MakeFifo("pipe.htm");
    MakeSocket(site.Path("sock.htm"));
    ASSERT_EQ(::symlink("nowhere.htm", site.Path("dangling.htm").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", site.Path("danglingdir").c_str()), 0);

    RecordingReporter rec;
    ReporterScope reporting(TheScanState(), rec);
    RunScan(site, "index.htm", 1);
    Rows byReference{"0 1 1 ~/index.htm", "1 0 1 ~/dangling.htm", "1 1 1 ~/pipe.htm",
                     "1 1 1 ~/sock.htm",  "1 6 1 ~/x.htm",        "1 0 1 ~/danglingdir/",
                     "1 1 1 ~/ok.htm"};
    EXPECT_EQ(TreeRows(), byReference);
    RunScan(site, "", 0);
    // The dangling links are listed and stay missing; index.htm, read first, takes up the rest.
    Rows explored{"0 6 1 ~/",
                  "1 0 1 ~/dangling.htm",
                  "1 0 1 ~/danglingdir",
                  "1 1 1 ~/index.htm",
                  "2 3 0 ~/dangling.htm",
                  "2 1 1 ~/pipe.htm",
                  "2 1 1 ~/sock.htm",
                  "2 6 1 ~/x.htm",
                  "3 1 1 ~/x.htm/inner.htm",
                  "2 0 1 ~/danglingdir/",
                  "2 1 1 ~/ok.htm",
                  "1 3 0 ~/ok.htm",
                  "1 3 0 ~/pipe.htm",
                  "1 3 0 ~/sock.htm",
                  "1 3 0 ~/x.htm"};
    EXPECT_EQ(TreeRows(), explored);
    std::string r = "Invalid Open|filer|" + site.LowerRoot();
    Rows told{r + "pipe.htm", r + "sock.htm", r + "pipe.htm", r + "sock.htm"};
    EXPECT_EQ(rec.failures, told);
}

// --- pages that are no text ------------------------------------------------------------------

std::string RandomBytes(size_t n, unsigned seed, int lowest) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> byte(lowest, 255);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(byte(gen));
    return s;
}

TEST(Torture, BinaryPages) {
    TempSite site;
    site.Write("index.htm", "<a href=\"withnul.htm\"><a href=\"nonul.htm\"><a href=\"last.htm\">");
    // With zero bytes the text ends at the first; without, the whole megabyte is searched.
    site.Write("withnul.htm", RandomBytes(1 << 20, 1, 0));
    site.Write("nonul.htm", RandomBytes(1 << 20, 2, 1) + "<a href=\"end.htm\">");
    site.Write("last.htm", "");
    ASSERT_EQ(RunScan(site, "index.htm"), 1);
    const tre* root = TheScanState().m_pRoot;
    Rows links = ChildLinks(root);
    EXPECT_EQ(links, (Rows{"withnul.htm", "nonul.htm", "last.htm"}));
    const tre* nonul = root->m_pChild->m_pNext;
    EXPECT_EQ(nonul->m_nSize, (1 << 20) + 18);
    Rows found = ChildLinks(nonul);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.back(), "end.htm");
}

// 16 MB of one line of keyword noise: nothing to take without a context end, and with one at
// the very end every keyword yields a reference until the budget refuses.
TEST(Torture, OneLineOfKeywordNoise) {
    TempSite site;
    std::string noise;
    noise.reserve(16 << 20);
    while (noise.size() < (16u << 20))
        noise += "<a href=";
    for (bool closed : {false, true}) {
        site.Write("index.htm", closed ? noise + ">" : noise);
        bool granted = true;
        ScanRequest request{site.Path("index.htm"), site.Root(), 1, 10000, "index.htm"};
        ASSERT_EQ(RunScan(request, &granted), 1);
        EXPECT_EQ(TheScanState().m_pRoot->m_nSize, int32_t(noise.size() + closed));
        if (!closed) {
            EXPECT_EQ(CountNodes(), 1u);
            EXPECT_TRUE(granted);
        } else {
            EXPECT_EQ(CountNodes(), 10001u);
            EXPECT_FALSE(granted);
            EXPECT_EQ(TheScanState().m_pRoot->m_pChild->m_strLink, "<a");
        }
    }
}

long PeakRssKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// 200 MB of text with a reference near each end.
TEST(Torture, A200MegabytePage) {
    TempSite site;
    const size_t total = 200u << 20;
    const std::string head = "<a href=\"head.htm\">";
    const std::string tail = "<a href=\"tail.htm\">";
    {
        FILE* f = std::fopen(site.Path("index.htm").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::string block(1 << 20, ' ');
        std::fwrite(head.data(), 1, head.size(), f);
        size_t written = head.size();
        while (written + block.size() + tail.size() <= total)
            written += std::fwrite(block.data(), 1, block.size(), f);
        std::string rest(total - written - tail.size(), ' ');
        std::fwrite(rest.data(), 1, rest.size(), f);
        std::fwrite(tail.data(), 1, tail.size(), f);
        ASSERT_EQ(std::fclose(f), 0);
    }
    long before = PeakRssKb();
    ASSERT_EQ(RunScan(site, "index.htm"), 1);
    const tre* root = TheScanState().m_pRoot;
    EXPECT_EQ(root->m_nSize, int32_t(total));
    EXPECT_EQ(ChildLinks(root), (Rows{"head.htm", "tail.htm"}));
    TheScanState().DestroyTree();
    std::cout << "peak RSS before the scan " << before << " KiB, after " << PeakRssKb() << " KiB\n";
    RecordProperty("peak_rss_kib", std::to_string(PeakRssKb()));
}

// --- names of every byte -----------------------------------------------------------------------

// One file per byte from 1 to 255 but "/" and "." (which names the folder itself), explored.
TEST(Torture, NamesOfEveryByte) {
    TempSite site;
    std::vector<std::string> names;
    for (int b = 1; b < 256; ++b) {
        if (b == '/' || b == '.')
            continue;
        names.push_back(std::string(1, char(b)));
        int fd = ::open(site.Path(names.back()).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << "byte " << b;
        ::close(fd);
    }
    ScanRequest request{site.Root(), site.Root(), 0, 10000, "index.htm"};
    ASSERT_EQ(RunScan(request), 1);
    const tre* root = TheScanState().m_pRoot;
    EXPECT_EQ(root->m_nKind, KIND_FOLDER);
    Rows links = ChildLinks(root);
    ASSERT_EQ(links.size(), names.size());
    EXPECT_EQ(CountNodes(), names.size() + 1);
    // The links are the listed names in display order, as the model spells them.
    std::sort(names.begin(), names.end(), disk::ListingLess);
    for (size_t i = 0; i < names.size(); ++i) {
        std::string want = names[i];
        if (want == "\\")
            want = "/";
        else if (want == "#")
            want = "";
        else if (want[0] >= 'A' && want[0] <= 'Z')
            want[0] = char(want[0] + 32);
        EXPECT_EQ(links[i], want) << "entry " << i;
    }
}

// --- paths at and past the system's limit ----------------------------------------------------

// A folder is one while "path/" can be named; it is explored under policy 1 while its start
// file can be named. What lies below is missing and never opened.
TEST(Torture, FolderChainsPastThePathLimit) {
    for (size_t length : {size_t(1), size_t(255)}) {
        TempSite site;
        std::string name(length, 'd');
        size_t levels = (disk::kPathMax + 600) / (length + 1); // well past the limit
        MakeFolderChain(site.Root(), name, levels, "index.htm");
        site.Write("index.htm", "<a href=\"" + name + "/\">");
        // The folder of level k is the root and k times name + "/".
        size_t room = disk::kPathMax - 1 - site.Root().size();
        size_t lastFolder = room / (length + 1);
        size_t lastExplored = (room - std::strlen("index.htm")) / (length + 1);
        ASSERT_LT(lastFolder + 1, levels);
        for (int policy : {0, 1}) {
            ASSERT_EQ(RunScan(site, "index.htm", policy), 1);
            size_t folders = 0;
            int deepest = 0;
            for (const tre* n : TreeNodes()) {
                deepest = std::max(deepest, n->m_nLevel);
                if (n->m_nKind == KIND_FOLDER) {
                    ++folders;
                    EXPECT_LT(n->m_strDir.size(), disk::kPathMax);
                } else if (n->m_strPath.size() >= disk::kPathMax) {
                    EXPECT_EQ(n->m_nKind, KIND_OTHER) << n->m_strPath.size();
                    EXPECT_EQ(n->m_pChild, nullptr);
                }
            }
            size_t wantFolders = policy ? std::min(lastFolder, lastExplored + 1) : lastFolder;
            EXPECT_EQ(folders, wantFolders) << "length " << length << " policy " << policy;
            // Policy 0 lists the last folder too: its entries are there, and missing.
            size_t wantDeepest =
                policy && lastExplored < lastFolder ? lastExplored + 1 : lastFolder + 1;
            EXPECT_EQ(size_t(deepest), wantDeepest) << "length " << length << " policy " << policy;
        }
    }
}

// --- the widest folder -----------------------------------------------------------------------

TEST(Torture, TheWidestFolderTheBudgetAllows) {
    TempSite site;
    const int files = 32000;
    for (int i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%05d.htm", i);
        int fd = ::open(site.Path(name).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    struct {
        int limit;
        size_t nodes;
        bool granted;
    } cases[] = {
        {files - 1, files, false}, {files, files + 1, false}, {files + 1, files + 1, true}};
    for (const auto& c : cases) {
        bool granted = !c.granted;
        ScanRequest request{site.Root(), site.Root(), 0, c.limit, "index.htm"};
        ASSERT_EQ(RunScan(request, &granted), 1);
        std::vector<std::string> rows = TreeRows();
        ASSERT_EQ(rows.size(), c.nodes) << "limit " << c.limit;
        EXPECT_EQ(granted, c.granted) << "limit " << c.limit;
        EXPECT_EQ(rows[1], "1 1 1 ~/f00000.htm");
        char last[48];
        std::snprintf(last, sizeof last, "1 1 1 ~/f%05d.htm", int(c.nodes) - 2);
        EXPECT_EQ(rows.back(), last);
    }
}

} // namespace
