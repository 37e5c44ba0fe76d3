// Following a site's folders: changes gathered into one batch, changes made while the caller is
// busy kept, new and renamed folders followed, a file being written waited for, and past the
// watch limit (set low here: the kernel's own is machine-wide) the folders polled and told.

#include "site/sitewatcher.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

bool Holds(const SiteChanges& c, const std::string& path) {
    return std::find(c.paths.begin(), c.paths.end(), path) != c.paths.end();
}

// What came within `ms`, in every batch, and how many batches.
struct Gathered {
    std::vector<std::string> paths;
    int batches = 0;
};

Gathered GatherFor(SiteWatcher& w, int ms) {
    Gathered g;
    auto end = std::chrono::steady_clock::now() + milliseconds(ms);
    for (;;) {
        int left =
            int(std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now())
                    .count());
        SiteChanges c;
        if (left <= 0 || !w.Next(c, left))
            return g;
        ++g.batches;
        g.paths.insert(g.paths.end(), c.paths.begin(), c.paths.end());
    }
}

std::string NoSlash(const TempSite& s, const std::string& rel) {
    return s.Root() + rel;
}

TEST(SiteWatcher, ChangesMadeWhileBusyComeAsOneBatch) {
    TempSite site("Watch");
    site.Write("index.htm", "a");
    site.Write("sub/page.htm", "b");
    SiteWatcher w;
    w.WatchTree(site.Root());
    EXPECT_EQ(w.WatchedFolders(), 2u);
    site.Write("index.htm", "changed");
    site.Write("sub/page.htm", "changed");
    site.Write(".index.htm.swp", "an editor's");    // hidden: not told
    std::this_thread::sleep_for(milliseconds(300)); // the caller is busy, a check running
    SiteChanges c;
    ASSERT_TRUE(w.Next(c, 2000));
    EXPECT_EQ(c.paths, (std::vector<std::string>{NoSlash(site, "index.htm"),
                                                 NoSlash(site, "sub/page.htm")}));
    EXPECT_TRUE(w.TakeNotice().empty());
    EXPECT_FALSE(w.Next(c, 300)); // nothing more
}

TEST(SiteWatcher, NewAndRenamedFoldersAreFollowed) {
    TempSite site("WatchFolders");
    site.Write("old/page.htm", "x");
    SiteWatcher w;
    w.WatchTree(site.Root());
    fs::create_directories(site.Path("new/deeper"));
    site.Write("new/deeper/page.htm", "made at once");
    SiteChanges c;
    ASSERT_TRUE(w.Next(c, 2000));
    EXPECT_TRUE(Holds(c, NoSlash(site, "new")));
    // Written into the new folder after its watch was set: told under its own path.
    site.Write("new/deeper/page.htm", "edited");
    ASSERT_TRUE(w.Next(c, 2000));
    EXPECT_TRUE(Holds(c, NoSlash(site, "new/deeper/page.htm")));

    fs::rename(site.Path("old"), site.Path("renamed"));
    ASSERT_TRUE(w.Next(c, 2000));
    EXPECT_TRUE(Holds(c, NoSlash(site, "old")));
    EXPECT_TRUE(Holds(c, NoSlash(site, "renamed")));
    site.Write("renamed/page.htm", "edited");
    ASSERT_TRUE(w.Next(c, 2000));
    EXPECT_EQ(c.paths, std::vector<std::string>{NoSlash(site, "renamed/page.htm")});

    fs::remove(site.Path("renamed/page.htm"));
    ASSERT_TRUE(w.Next(c, 2000));
    EXPECT_EQ(c.paths, std::vector<std::string>{NoSlash(site, "renamed/page.htm")});
}

TEST(SiteWatcher, AFileBeingWrittenIsWaitedFor) {
    TempSite site("WatchWrite");
    SiteWatcher w;
    w.WatchTree(site.Root());
    SiteChanges c;
    {
        std::ofstream page(site.Path("page.htm"));
        page << "<p>first half" << std::flush;
        // Written to and still open: no batch yet, though the gathering time passed.
        EXPECT_FALSE(w.Next(c, 400));
        page << " and the rest</p>" << std::flush;
    }
    ASSERT_TRUE(w.Next(c, 2000));
    EXPECT_EQ(c.paths, std::vector<std::string>{NoSlash(site, "page.htm")});
}

// A file written to without end (a log in the site's folder) holds the batch back no longer
// than the longest wait: the page edited beside it is told.
TEST(SiteWatcher, AFileWrittenWithoutEndHoldsNothingBackForLong) {
    TempSite site("WatchLog");
    WatchOptions options;
    options.writeWaitMs = 600;
    SiteWatcher w(options);
    w.WatchTree(site.Root());
    std::ofstream log(site.Path("server.log"));
    site.Write("page.htm", "edited");
    auto began = std::chrono::steady_clock::now();
    SiteChanges c;
    bool told = false;
    while (!told && std::chrono::steady_clock::now() - began < std::chrono::seconds(5)) {
        log << "a line\n" << std::flush;
        told = w.Next(c, 50);
    }
    ASSERT_TRUE(told);
    EXPECT_TRUE(Holds(c, NoSlash(site, "page.htm")));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
}

TEST(SiteWatcher, ABurstOfChangesIsHandledAsAFewBatches) {
    TempSite site("WatchBurst");
    SiteWatcher w;
    w.WatchTree(site.Root());
    std::thread writer([&] {
        for (int i = 0; i < 1000; ++i) {
            site.Write("p" + std::to_string(i) + ".htm", "x");
            if (i % 100 == 0)
                std::this_thread::sleep_for(milliseconds(5));
        }
    });
    writer.join();
    Gathered g = GatherFor(w, 1500);
    std::sort(g.paths.begin(), g.paths.end());
    g.paths.erase(std::unique(g.paths.begin(), g.paths.end()), g.paths.end());
    EXPECT_EQ(g.paths.size(), 1000u);
    EXPECT_GE(g.batches, 1);
    EXPECT_LE(g.batches, 5); // a slow machine may pause the writer past the gathering time
}

TEST(SiteWatcher, PastTheWatchLimitFoldersArePolledAndToldOf) {
    TempSite site("WatchLimit");
    site.Write("a/page.htm", "x");
    site.Write("b/page.htm", "x");
    WatchOptions options;
    options.maxWatches = 1;
    options.pollMs = 300;
    SiteWatcher w(options);
    w.WatchTree(site.Root());
    EXPECT_EQ(w.WatchedFolders(), 1u);
    EXPECT_EQ(w.PolledFolders(), 2u);
    std::string notice = w.TakeNotice();
    EXPECT_NE(notice.find("limit"), std::string::npos) << notice;
    EXPECT_NE(notice.find("2 folders looked at every 300 ms"), std::string::npos) << notice;
    EXPECT_TRUE(w.TakeNotice().empty()); // told once
    std::this_thread::sleep_for(milliseconds(20));
    site.Write("a/page.htm", "edited");
    site.Write("b/new.htm", "made");
    Gathered g = GatherFor(w, 1500);
    std::sort(g.paths.begin(), g.paths.end());
    EXPECT_TRUE(std::binary_search(g.paths.begin(), g.paths.end(), NoSlash(site, "a/page.htm")));
    EXPECT_TRUE(std::binary_search(g.paths.begin(), g.paths.end(), NoSlash(site, "b/new.htm")));
    // A folder made inside a polled one is polled too, and told of.
    fs::create_directories(site.Path("b/c"));
    GatherFor(w, 800);
    EXPECT_EQ(w.PolledFolders(), 3u);
    EXPECT_NE(w.TakeNotice().find("3 folders"), std::string::npos);
}

TEST(SiteWatcher, WakeEndsAWait) {
    TempSite site("WatchWake");
    SiteWatcher w;
    w.WatchTree(site.Root());
    std::thread waker([&] {
        std::this_thread::sleep_for(milliseconds(100));
        w.Wake();
    });
    SiteChanges c;
    auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(w.Next(c, -1));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    waker.join();
}

} // namespace

namespace {

// A window's timer asks without waiting: the changes still come, once gathered.
TEST(SiteWatcher, AskingWithoutWaitingGetsTheChanges) {
    TempSite site("WatchAsk");
    SiteWatcher w;
    w.WatchTree(site.Root());
    site.Write("page.htm", "x");
    SiteChanges c;
    EXPECT_FALSE(w.Next(c, 0)); // still gathering
    std::this_thread::sleep_for(milliseconds(200));
    ASSERT_TRUE(w.Next(c, 0));
    EXPECT_EQ(c.paths, std::vector<std::string>{site.Root() + "page.htm"});
}

} // namespace
