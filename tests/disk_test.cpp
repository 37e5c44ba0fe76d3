// The disk layer: on-disk spelling, existence, listing order, special files.

#include "site/disk.h"
#include "site/paths.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

TEST(Disk, MapsEachComponentToItsSpellingOnDisk) {
    TempSite site("DiskSite");
    site.Write("Docs/Manual.HTM", "m");
    site.Write("exact/a.htm", "x");
    site.Write("exact/A.htm", "X");
    site.Write("twins/B.htm", "1");
    site.Write("twins/b.HTM", "2");
    std::string root = site.LowerRoot();
    struct {
        const char* rel;
        const char* onDisk; // "" when it does not exist
    } cases[] = {
        {"docs/manual.htm", "Docs/Manual.HTM"},
        {"DOCS/MANUAL.htm", "Docs/Manual.HTM"},
        {"docs/", "Docs/"},
        {"docs", "Docs"},
        {"exact/a.htm", "exact/a.htm"}, // the exact name wins
        {"exact/A.htm", "exact/A.htm"},
        {"twins/b.htm", "twins/B.htm"}, // several match: first in byte order
        {"docs/./manual.htm", "Docs/./Manual.HTM"},
        {"docs/../docs/manual.htm", "Docs/../Docs/Manual.HTM"},
        {"docs/missing.htm", ""},
        {"docs/manual.htm/", ""}, // a file is no folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel);
        for (int cached = 0; cached < 2; ++cached) {
            std::unique_ptr<disk::CacheScope> scope;
            if (cached)
                scope = std::make_unique<disk::CacheScope>();
            EXPECT_EQ(disk::Exists(root + c.rel), *c.onDisk != 0);
            if (*c.onDisk) {
                EXPECT_EQ(disk::OnDiskPath(root + c.rel), site.Root() + c.onDisk);
            }
        }
    }
}

TEST(Disk, TheTypedRootSpellingIsUsedBesideALowerCaseTwin) {
    TempSite site("TwinRoots");
    site.Write("alice/site/index.htm", "lower");
    site.Write("Alice/Site/index.htm", "upper");
    std::string spelled = site.Root() + "Alice/Site/";
    std::string lower = spelled;
    ToLowerAscii(lower);
    disk::SetRootSpelling(lower, spelled);
    EXPECT_EQ(disk::OnDiskPath(lower + "index.htm"), spelled + "index.htm");
    disk::SetRootSpelling("", "");
}

TEST(Disk, ListsInCaseFoldedOrderWithoutHiddenEntries) {
    TempSite site;
    for (const char* name : {"b.htm", "B.htm", "a.htm", "_x", "C", ".hidden", "[z"})
        site.Write(name, "");
    site.MakeDir("Sub");
    site.MakeDir(".git");
    std::vector<std::string> names;
    ASSERT_TRUE(disk::ListFolder(site.LowerRoot(), names));
    // Upper-cased "_" (0x5F) sorts after the letters, "[" (0x5B) too; ties: raw bytes.
    std::vector<std::string> want{"a.htm", "B.htm", "b.htm", "C", "Sub", "[z", "_x"};
    EXPECT_EQ(names, want);
}

TEST(Disk, OpensOnlyRegularFiles) {
    TempSite site;
    site.Write("page.htm", "hello");
    site.MakeFifo("pipe.htm");
    site.MakeDir("dir.htm");
    disk::File f;
    EXPECT_TRUE(disk::Exists(site.LowerRoot() + "pipe.htm"));
    EXPECT_FALSE(f.Open(site.LowerRoot() + "pipe.htm")); // would block for a writer
    EXPECT_FALSE(f.Open(site.LowerRoot() + "dir.htm"));
    ASSERT_TRUE(f.Open(site.LowerRoot() + "PAGE.htm"));
    EXPECT_EQ(f.Length(), 5);
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 5), 5u);
    EXPECT_STREQ(buf, "hello");
}

TEST(Disk, LinksAreFollowedAndDanglingOnesDoNotExist) {
    TempSite site;
    site.Write("real/page.htm", "x");
    ASSERT_EQ(::symlink("real", (site.Root() + "alias").c_str()), 0);
    ASSERT_EQ(::symlink("nothing", (site.Root() + "dangling.htm").c_str()), 0);
    disk::CacheScope cache;
    EXPECT_EQ(disk::TypeOf(site.LowerRoot() + "alias/"), disk::EntryType::Folder);
    EXPECT_TRUE(disk::Exists(site.LowerRoot() + "alias/page.htm"));
    EXPECT_FALSE(disk::Exists(site.LowerRoot() + "dangling.htm"));
}

TEST(Disk, PathsTheSystemCannotNameDoNotExist) {
    std::string longPath = "/tmp/" + std::string(5000, 'a') + "/x.htm";
    EXPECT_FALSE(disk::Exists(longPath));
    disk::File f;
    EXPECT_FALSE(f.Open(longPath));
}

// A check on a worker thread keeps its own cache; another thread never reads it, so it
// neither races with it nor gets answers the cache kept from before a change on disk.
TEST(Disk, ACacheBelongsToTheThreadThatOpenedIt) {
    TempSite site;
    std::string page = site.LowerRoot() + "late.htm";
    disk::CacheScope cache;
    EXPECT_FALSE(disk::Exists(page)); // remembered as missing here
    site.Write("late.htm", "x");
    bool seen = false;
    std::thread([&] { seen = disk::Exists(page); }).join();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(disk::Exists(page)); // this thread's cache is as it was
}

} // namespace
