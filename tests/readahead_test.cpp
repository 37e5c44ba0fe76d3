// The scan with helper threads reading pages ahead makes the tree it makes without them: the
// same nodes, ids, sizes and order, in both orders, up to the link limit and when cut short;
// a page rewritten while the scan runs is seen whole in one version; no helper outlives the
// scan, and none hangs on a FIFO.

#include "site/node.h"
#include "site/scanstate.h"
#include "tests/support/recorder.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <sched.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace {

// Every node as "id level kind flag size path link", in id order.
std::vector<std::string> Dump() {
    std::vector<std::string> rows;
    for (const tre* n : TreeNodes())
        rows.push_back(std::to_string(n->m_nId - TheScanState().m_pRoot->m_nId) + " " +
                       std::to_string(n->m_nLevel) + " " + std::to_string(n->m_nKind) + " " +
                       (n->m_bScanned ? "1 " : "0 ") + std::to_string(n->m_nSize) + " " +
                       n->m_strPath.str() + " " + n->m_strLink.str());
    return rows;
}

int CpuCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Holds the process to one core for its scope: the scan then starts no helper.
class OneCore {
public:
    OneCore() {
        CPU_ZERO(&m_saved);
        ::sched_getaffinity(0, sizeof m_saved, &m_saved);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &m_saved)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        ::sched_setaffinity(0, sizeof one, &one);
    }
    ~OneCore() { ::sched_setaffinity(0, sizeof m_saved, &m_saved); }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

private:
    cpu_set_t m_saved;
};

size_t ThreadCount() {
    size_t n = 0;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(dir))
            n += e->d_name[0] != '.';
        ::closedir(dir);
    }
    return n;
}

// A site with what the read-ahead must get right: a chain of pages with their siblings,
// references back, pictures, other sites, anchors, "../", a folder with pages of its own,
// a page spelled otherwise on disk, a FIFO, a page large enough for a buffer of its own and
// one past the helpers' size (which the scan thread waits for a helper to give up), a zero
// byte, the site map, and a page outside the site.
void WriteMixedSite(const TempSite& site) {
    const int pages = 60;
    for (int i = 0; i < pages; ++i) {
        std::string body = "<title>p" + std::to_string(i) + "</title>";
        body += "<a href=\"p" + std::to_string(i + 1) + ".htm\">next</a>";
        body += "<a href=\"s" + std::to_string(i) + ".html#top\">side</a>";
        body += "<img src=\"img/a.gif\"><a href=\"http://example.org/x.htm\">";
        body += "<a href=\"#here\"><a href=\"index.htm\"><a href=\"./p" + std::to_string(i / 2) +
                ".htm\">";
        if (i % 7 == 0)
            body += "<a href=\"sub/\"><a href=\"sub/../p3.htm\"><a href=\"Upper.htm\">";
        if (i % 11 == 0)
            body += "<a href=\"pipe.htm\"><a href=\"big.htm\"><a href=\"huge.htm\">"
                    "<a href=\"../outside.htm\">";
        site.Write("p" + std::to_string(i) + ".htm", body);
        site.Write("s" + std::to_string(i) + ".html", "<a href=\"p" +
                                                          std::to_string((i * 7) % pages) +
                                                          ".htm\"><a href=\"sitemap.html\">");
    }
    site.Write("index.htm", "<a href=\"p0.htm\"><a href=\"zero.htm\"><a href=\"sub/index.htm\">");
    site.Write("zero.htm", std::string("<a href=\"p5.htm\">\0<a href=\"p6.htm\">", 36));
    site.MakeDir("sub");
    site.Write("sub/index.htm", "<a href=\"../p9.htm\"><a href=\"deep.htm\">");
    site.Write("sub/deep.htm", "<a href=\"../s9.html\"><a href=\"../../p1.htm\">");
    site.Write("sub/other.htm", "<a href=\"../p2.htm\">");
    site.Write("UPPER.htm", "<a href=\"p4.htm\">");
    site.Write("sitemap.html", "<a href=\"p8.htm\">");
    site.Write("big.htm",
               "<a href=\"p7.htm\">" + std::string(size_t(3) << 19, ' ') + "<a href=\"s1.html\">");
    // Sparse past its first bytes: it reads as its link, then zeros that end the page.
    site.Write("huge.htm", "<a href=\"p10.htm\">");
    ASSERT_EQ(::truncate(site.Path("huge.htm").c_str(), off_t(17) << 20), 0);
    site.MakeFifo("pipe.htm");
}

struct ScanCase {
    const char* name;
    int shortestPaths;
    int maxLink;
};

class ReadAheadTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ReadAheadTest, ScansAsWithoutIt) {
    if (CpuCount() < 2)
        GTEST_SKIP() << "one core: the scan starts no helper";
    ::alarm(120); // a helper that hangs ends the test instead of the run
    TempSite site;
    ASSERT_NO_FATAL_FAILURE(WriteMixedSite(site));
    ScanRequest request{site.Path("index.htm"), site.Root()};
    request.maxLink = GetParam().maxLink;
    request.shortestPaths = GetParam().shortestPaths;
    std::vector<std::string> alone;
    {
        OneCore one;
        ASSERT_EQ(RunScan(request), 1);
        alone = Dump();
    }
    // Threads of the runtime's own (a sanitizer's) may start with the first helper: the
    // count is taken after the first scan, and no scan may add to it.
    size_t threads = 0;
    for (int run = 0; run < 3; ++run) {
        ASSERT_EQ(RunScan(request), 1);
        EXPECT_EQ(Dump(), alone) << "run " << run;
        if (run == 0)
            threads = ThreadCount();
        EXPECT_EQ(ThreadCount(), threads); // every helper is gone with its scan
    }
    ::alarm(0);
}

INSTANTIATE_TEST_SUITE_P(Orders, ReadAheadTest,
                         ::testing::Values(ScanCase{"DepthFirst", 0, 4000},
                                           ScanCase{"DepthFirstCut", 0, 97},
                                           ScanCase{"ShortestPaths", 1, 4000},
                                           ScanCase{"ShortestPathsCut", 1, 97}),
                         [](const auto& info) { return std::string(info.param.name); });

// Cut short from the progress window while helpers are reading ahead, as the window's close
// does: the scan ends at once with the tree made so far, the one made without helpers, and
// takes its helpers with it.
TEST(ReadAhead, CutShortWhileHelpersRead) {
    if (CpuCount() < 2)
        GTEST_SKIP() << "one core: the scan starts no helper";
    TempSite site;
    for (int i = 0; i < 400; ++i) {
        std::string body;
        for (int k = 1; k <= 5; ++k)
            body += "<a href=\"q" + std::to_string((i * 5 + k) % 400) + ".htm\">";
        site.Write("q" + std::to_string(i) + ".htm", body + std::string(20000, ' '));
    }
    struct Cancelling : RecordingReporter {
        int at = 150;
        void SetProgress(const std::string& link, const std::string& count) override {
            RecordingReporter::SetProgress(link, count);
            ScanState& scan = TheScanState();
            if (scan.m_nLinkCount == at)
                scan.m_nLinkCount = scan.m_nMaxLink + 1;
        }
    };
    ScanRequest request{site.Path("q0.htm"), site.Root()};
    std::vector<std::string> alone;
    {
        OneCore one;
        Cancelling rec;
        ReporterScope reporting(TheScanState(), rec);
        ASSERT_EQ(RunScan(request), 1);
        alone = Dump();
    }
    ASSERT_EQ(alone.size(), 150u);
    size_t threads = 0;
    for (int run = 0; run < 2; ++run) {
        Cancelling rec;
        ReporterScope reporting(TheScanState(), rec);
        ASSERT_EQ(RunScan(request), 1);
        EXPECT_EQ(Dump(), alone);
        if (run == 0)
            threads = ThreadCount(); // see ScansAsWithoutIt
        EXPECT_EQ(ThreadCount(), threads);
    }
}

// A page saved anew while the scan runs, after a helper may have read it: the tree shows it
// whole as it was at one moment, its size with its references, never a mix; the next scan
// shows it as it is now.
TEST(ReadAhead, APageRewrittenDuringTheScanIsSeenInOneVersion) {
    TempSite site;
    site.Write("index.htm", "<a href=\"a.htm\"><a href=\"b.htm\">");
    site.Write("a.htm", "<a href=\"a1.htm\"><a href=\"a2.htm\"><a href=\"a3.htm\">");
    const std::string before = "<a href=\"x1.htm\"><a href=\"x2.htm\">";
    const std::string after = "<a href=\"y1.htm\">" + std::string(100, ' ');
    site.Write("b.htm", before);
    struct Rewriting : RecordingReporter {
        const TempSite* site = nullptr;
        std::string text;
        void SetProgress(const std::string& link, const std::string& count) override {
            RecordingReporter::SetProgress(link, count);
            if (progress.size() == 2) { // saved as editors save: whole, under a new inode
                site->Write("b.htm.new", text);
                ::rename(site->Path("b.htm.new").c_str(), site->Path("b.htm").c_str());
            }
        }
    };
    {
        Rewriting rec;
        rec.site = &site;
        rec.text = after;
        ReporterScope reporting(TheScanState(), rec);
        ASSERT_EQ(RunScan(site, "index.htm"), 1);
    }
    const tre* b = TheScanState().m_pRoot->m_pChild->m_pNext;
    ASSERT_NE(b, nullptr);
    if (b->m_nSize == int32_t(before.size()))
        EXPECT_EQ(ChildLinks(b), (std::vector<std::string>{"x1.htm", "x2.htm"}));
    else
        EXPECT_EQ(ChildLinks(b), std::vector<std::string>{"y1.htm"});
    EXPECT_TRUE(b->m_nSize == int32_t(before.size()) || b->m_nSize == int32_t(after.size()));

    ASSERT_EQ(RunScan(site, "index.htm"), 1);
    b = TheScanState().m_pRoot->m_pChild->m_pNext;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_nSize, int32_t(after.size()));
    EXPECT_EQ(ChildLinks(b), std::vector<std::string>{"y1.htm"});
}

// Pages named through an inner ".." or a link that leads out of the root: the helpers open
// none of them, as the walk reads none. The kernel tells of every file opened outside.
TEST(ReadAhead, OpensNothingOutsideTheRoot) {
    if (CpuCount() < 2)
        GTEST_SKIP() << "no helper on one core";
    TempSite base;
    std::string index;
    for (int i = 0; i < 200; ++i) {
        base.Write("outside/o" + std::to_string(i) + ".htm", "<a href=\"x.htm\">x</a>");
        index += "<a href=\"sub/../../outside/o" + std::to_string(i) + ".htm\">o</a>\n";
        index += "<a href=\"out/o" + std::to_string(i) + ".htm\">l</a>\n";
    }
    base.Write("site/index.htm", index);
    base.Write("site/sub/x.htm", "x");
    ASSERT_EQ(::symlink(base.Path("outside").c_str(), base.Path("site/out").c_str()), 0);
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, base.Path("outside").c_str(), IN_OPEN), 0);
    ScanRequest request;
    request.startFile = base.Path("site/index.htm");
    request.root = base.Path("site/");
    ASSERT_EQ(RunScan(request), 1);
    EXPECT_GE(TreeNodes().size(), 400u);
    alignas(inotify_event) char buf[1 << 16];
    int files = 0;
    for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            files += (e->mask & IN_ISDIR) == 0;
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    ::close(watch);
    EXPECT_EQ(files, 0) << "files opened outside the root";
}

} // namespace
