// Small sites that once made the scan's memory grow far beyond their size: one long path, inner
// "..", symbolic link loops, a huge sparse page. Each scan runs in a child process whose private
// memory may grow by a fixed budget only; past it an allocation fails and the child with it.

#include "check/repair.h"
#include "check/sitecheck.h"
#include "site/disk.h"
#include "site/node.h"
#include "site/scanstate.h"
#include "tests/support/recorder.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true; // the sanitizer's own reservations defeat any limit
#else
constexpr bool kSanitized = false;
#endif

// The data segment and private writable mappings, as the limit counts them, from
// /proc/self/status.
size_t StatusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            size_t kb = 0;
            status >> kb;
            return kb * 1024;
        }
        std::getline(status, key);
    }
    return 0;
}

size_t DataBytes() {
    return StatusBytes("VmData:");
}

// All mappings, those of files included.
size_t AddressSpaceBytes() {
    return StatusBytes("VmSize:");
}

// Runs `body` in a child whose private memory may grow by `budget` bytes; true when `body`
// returned true there. Read-only mappings of files are not counted.
bool WithinBudget(size_t budget, const std::function<bool()>& body, int resource = RLIMIT_DATA) {
    pid_t pid = ::fork();
    if (pid == 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max =
            (resource == RLIMIT_AS ? AddressSpaceBytes() : DataBytes()) + budget;
        ::setrlimit(resource, &limit);
        bool ok = false;
        try {
            ok = body();
        } catch (...) {
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

size_t CountNodes() {
    return TreeNodes().size();
}

constexpr size_t kMiB = size_t(1) << 20;

// Sixty references of 2400 folders each: the cache keeps each component once, not every
// leading part of the path under its own key.
TEST(ScanMemory, ALongPathCostsItsLength) {
    if (kSanitized)
        GTEST_SKIP() << "memory limits do not hold under the sanitizers";
    TempSite site;
    std::string page;
    std::string folders;
    for (int i = 0; i < 2400; ++i)
        folders += "b/";
    for (int i = 0; i < 60; ++i)
        page += "<a href=\"c" + std::to_string(i) + "/" + folders + "p.htm\">\n";
    site.Write("index.htm", page);
    site.MakeDir("c0/b/b");
    EXPECT_TRUE(WithinBudget(
        32 * kMiB, [&] { return RunScan(site, "index.htm") == 1 && CountNodes() == 61; }));
}

// x/../index.htm and y/../index.htm read the start page again under ever longer spellings, as
// the tree gives them: each node costs its strings and a small constant, not a listing of the
// root folder per spelling.
TEST(ScanMemory, InnerDotDotCostsTheNodesStrings) {
    if (kSanitized)
        GTEST_SKIP() << "memory limits do not hold under the sanitizers";
    TempSite site;
    site.Write("index.htm", "<a href=\"x/../index.htm\"><a href=\"y/../index.htm\">");
    site.MakeDir("x");
    site.MakeDir("y");
    EXPECT_TRUE(WithinBudget(96 * kMiB, [&] {
        return RunScan(site, "index.htm", 1, 3000) == 1 && CountNodes() == 3001;
    }));
}

// A folder whose two links name the folder itself, explored until the budget ends the scan:
// every spelling of the folder shares one listing.
TEST(ScanMemory, LinkLoopsCostTheNodesStrings) {
    if (kSanitized)
        GTEST_SKIP() << "memory limits do not hold under the sanitizers";
    TempSite site;
    site.Write("index.htm", "<a href=\"d/\">");
    site.Write("d/index.htm", "");
    for (int i = 0; i < 200; ++i)
        site.Write("d/f" + std::to_string(i) + ".txt", "");
    ASSERT_EQ(::symlink(".", site.Path("d/a").c_str()), 0);
    ASSERT_EQ(::symlink(".", site.Path("d/b").c_str()), 0);
    EXPECT_TRUE(WithinBudget(64 * kMiB, [&] {
        return RunScan(site, "index.htm", 0, 60000) == 1 && CountNodes() == 60001;
    }));
}

// A page whose text finds no room at all: the user is told, naming the page, and the scan goes
// on with the next reference.
TEST(ScanMemory, APageWithoutMemoryIsTold) {
    if (kSanitized)
        GTEST_SKIP() << "memory limits do not hold under the sanitizers";
    TempSite site;
    site.Write("index.htm", "<a href=\"big.htm\"><a href=\"next.htm\">");
    site.Write("big.htm", "<a href=\"inside.htm\">" + std::string(96 * kMiB, ' '));
    site.Write("next.htm", "<a href=\"last.htm\">");
    EXPECT_TRUE(WithinBudget(
        32 * kMiB,
        [&] {
            RecordingReporter rec;
            ReporterScope reporting(TheScanState(), rec);
            RunScan(site, "index.htm");
            const tre* big = TheScanState().m_pRoot->m_pChild;
            return rec.failures ==
                       std::vector<std::string>{"Not enough memory for the page|filer|" +
                                                site.LowerRoot() + "big.htm"} &&
                   big->m_pChild == nullptr && big->m_pNext->m_pChild != nullptr;
        },
        RLIMIT_AS));
}

// A gigabyte of sparse page: read through a read-only mapping, which costs no private memory,
// instead of a copy of its own, or a lower-cased one.
TEST(ScanMemory, AHugePageIsReadWithoutACopy) {
    if (kSanitized)
        GTEST_SKIP() << "memory limits do not hold under the sanitizers";
    TempSite site;
    site.Write("index.htm", "<A HREF=\"Next.htm\">");
    ASSERT_EQ(::truncate(site.Path("index.htm").c_str(), off_t(1) << 30), 0);
    site.Write("next.htm", "<a href=\"last.htm\">");
    EXPECT_TRUE(WithinBudget(32 * kMiB, [&] {
        RecordingReporter rec;
        ReporterScope reporting(TheScanState(), rec);
        RunScan(site, "index.htm");
        const tre* next = TheScanState().m_pRoot->m_pChild;
        return rec.failures.empty() && next && next->m_strLink == "next.htm" && next->m_pChild;
    }));
}

// A chain of 400 pages, each naming the same 100 pictures of long names before its next page,
// each name beginning otherwise than the one before: once a page is read down to its next
// one, it holds none of the references it has taken up, so the deepest point of the walk
// costs the nodes, not 40 MB of references along its stack.
TEST(ScanMemory, APageDeepInTheWalkHoldsOnlyWhatItHasLeft) {
    if (kSanitized)
        GTEST_SKIP() << "memory limits do not hold under the sanitizers";
    TempSite site;
    std::string pictures;
    for (int i = 0; i < 100; ++i)
        pictures +=
            "<img src=\"" + std::string(1000, char('a' + i % 26)) + std::to_string(i) + ".gif\">";
    constexpr int kPages = 400;
    for (int i = 0; i < kPages; ++i)
        site.Write("p" + std::to_string(i) + ".htm",
                   pictures + "<a href=\"p" + std::to_string(i + 1) + ".htm\">");
    EXPECT_TRUE(WithinBudget(40 * kMiB, [&] {
        return RunScan(site, "p0.htm", 1, 100000) == 1 && CountNodes() == 101 * kPages + 1;
    }));
}

// A page that a helper finds no room to read ahead (its buffer is private memory, the scan
// thread's read-only mapping of the file is not) is read by the scan thread, which may be
// waiting for it: the tree is whole, and nothing hangs.
TEST(ScanMemory, APageTooLargeForAHelpersRoomIsReadByTheScan) {
    if (kSanitized)
        GTEST_SKIP() << "memory limits do not hold under the sanitizers";
    TempSite site;
    std::string many;
    for (int i = 0; i < 5000; ++i) // keeps the scan thread busy while a helper tries big.htm
        many += "<img src=\"p" + std::to_string(i) + ".gif\">";
    site.Write("index.htm", "<a href=\"many.htm\"><a href=\"big.htm\">");
    site.Write("many.htm", many);
    site.Write("big.htm", "<a href=\"inside.htm\">");
    ASSERT_EQ(::truncate(site.Path("big.htm").c_str(), off_t(15) << 20), 0);
    EXPECT_TRUE(WithinBudget(12 * kMiB, [&] {
        ::alarm(60); // a scan waiting for a page no helper will give ends the child
        RecordingReporter rec;
        ReporterScope reporting(TheScanState(), rec);
        RunScan(site, "index.htm");
        const tre* big = TheScanState().m_pRoot->m_pChild->m_pNext;
        return rec.failures.empty() && big && big->m_strLink == "big.htm" && big->m_pChild &&
               big->m_pChild->m_strLink == "inside.htm";
    }));
}

// Cut short once it is mapped, while its references are taken out, a mapped page ends where
// its file now ends; once they are taken out, what happens to the file no longer matters.
TEST(ScanMemory, AMappedPageThatShrinksEndsThere) {
    TempSite site;
    std::string page =
        "<a href=\"first.htm\">" + std::string(4 * kMiB, ' ') + "<a href=\"last.htm\">";
    site.Write("index.htm", page);
    struct ShrinkOnMap : disk::FileSystem {
        std::string path;
        void* Map(int fd, size_t length) override {
            void* mapping = FileSystem::Map(fd, length);
            EXPECT_EQ(::truncate(path.c_str(), 4096), 0);
            return mapping;
        }
    } fs;
    fs.path = site.Path("index.htm");
    disk::SetFileSystem(&fs);
    int built = RunScan(site, "index.htm");
    disk::SetFileSystem(nullptr);
    ASSERT_EQ(built, 1);
    EXPECT_EQ(ChildLinks(TheScanState().m_pRoot), std::vector<std::string>{"first.htm"});

    site.Write("index.htm", page);
    struct Truncating : RecordingReporter {
        std::string path;
        void SetProgress(const std::string& link, const std::string& count) override {
            RecordingReporter::SetProgress(link, count);
            if (progress.size() == 1) {
                EXPECT_EQ(::truncate(path.c_str(), 4096), 0);
            }
        }
    } rec;
    rec.path = site.Path("index.htm");
    ReporterScope reporting(TheScanState(), rec);
    ASSERT_EQ(RunScan(site, "index.htm"), 1);
    EXPECT_EQ(ChildLinks(TheScanState().m_pRoot),
              (std::vector<std::string>{"first.htm", "last.htm"}));
}

// A page of half a gigabyte of text in one <pre> (sparse, so cheap to make) with a link after
// it: the check finds the link, and a move that does not touch the page plans without holding
// it, each in private memory that does not follow the page's size.
TEST(ScanMemory, AHugeTextRunCostsTheCheckAndTheMoveNoCopy) {
    if (kSanitized)
        GTEST_SKIP() << "memory limits do not hold under the sanitizers";
    TempSite site;
    site.Write("index.htm", "<html><body><pre>");
    ASSERT_EQ(::truncate(site.Path("index.htm").c_str(), off_t(512) << 20), 0);
    {
        int fd = ::open(site.Path("index.htm").c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        std::string tail = "</pre><a href=\"docs/a.htm\">a</a><a href=\"b.htm\">b</a>";
        ASSERT_EQ(::write(fd, tail.data(), tail.size()), ssize_t(tail.size()));
        ::close(fd);
    }
    site.Write("docs/a.htm", "<p>a");
    site.Write("b.htm", "<a href=\"docs/a.htm\">a</a><a href=\"c.htm\">c</a>");
    site.Write("c.htm", "<p>c");
    EXPECT_TRUE(WithinBudget(64 * kMiB, [&] {
        CheckOptions options;
        options.threads = 2; // each helper's stack counts against the budget
        SiteCheck check = CheckSite(site.Path("index.htm"), site.Root(), options);
        if (!check.broken.empty() || !check.orphans.empty() || check.pages.size() != 4)
            return false;
        std::string error;
        RepairPlan plan =
            PlanMove(check, site.Root(), site.Path("c.htm"), site.Path("docs/c.htm"), error);
        return error.empty() && plan.pages.size() == 1 &&
               plan.pages[0].page == site.Path("b.htm") && plan.left.empty();
    }));
}

} // namespace
