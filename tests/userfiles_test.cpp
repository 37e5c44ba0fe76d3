// The user's files: a scan and a site-map write change nothing in the site folder but the
// site map itself, and a write that dies half way leaves the old file whole.

#include "cli/scancli.h"
#include "site/atomicfile.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Every entry below the folder with its type, size, time and content.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> shot;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::ostringstream row;
        auto status = fs::symlink_status(e.path());
        row << int(status.type()) << ' '
            << fs::last_write_time(e.path()).time_since_epoch().count();
        if (fs::is_regular_file(status)) {
            std::ifstream in(e.path(), std::ios::binary);
            row << ' ' << in.rdbuf();
        }
        shot[e.path().string()] = row.str();
    }
    return shot;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(UserFiles, ScanningAndWritingTheMapLeaveTheSiteAsItWas) {
    TempSite site("UserSite");
    site.Write("index.htm",
               "<a href=\"a.htm\"><a href=\"Sub/\"><img src=\"p.gif\"><a href=\"x.htm\">");
    site.Write("a.htm", "<a href=\"index.htm\"><a href=\"sitemap.html\">");
    site.Write("Sub/index.htm", "<a href=\"../a.htm\">");
    site.Write("p.gif", std::string("GIF89a\0\1", 8));
    site.MakeFifo("x.htm");
    auto before = Snapshot(site.Root());
    std::ostringstream out, err;
    runScan({"--quiet", "--sitemap", "--explore-folders", site.Path("index.htm")}, out, err);
    runScan({"--quiet", "--sitemap", "--absolute", site.Path("index.htm")}, out, err);
    auto after = Snapshot(site.Root());
    std::string map = site.Path("SiteMap.html");
    ASSERT_TRUE(after.count(map));
    after.erase(map);
    EXPECT_EQ(after, before);
}

TEST(UserFiles, AWriteThatDiesBeforeTheRenameLeavesTheOldFileWhole) {
    TempSite site;
    std::string path = site.Path("SiteMap.html");
    site.Write("SiteMap.html", "the old map");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicFile file;
        std::string error;
        if (file.Create(path, error))
            file.Write(std::string(1 << 20, 'x')); // written, flushed in part, never renamed
        ::_exit(0);                                // killed: no destructor, no commit
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(Read(path), "the old map");
}

} // namespace
