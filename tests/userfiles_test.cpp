// The user's files: a scan and a site-map write change nothing in the site folder but the
// site map itself, and a write that dies half way leaves the old file whole.

#include "cli/scancli.h"
#include "site/atomicfile.h"
#include "tests/support/files.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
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
        if (fs::is_regular_file(status))
            row << ' ' << ReadFile(e.path().string());
        shot[e.path().string()] = row.str();
    }
    return shot;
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
    EXPECT_EQ(ReadFile(path), "the old map");
}

// Writes `text` to `path` through the atomic writer; returns the error, empty on success.
std::string Put(const std::string& path, const std::string& text) {
    AtomicFile file;
    std::string error;
    if (!file.Create(path, error))
        return error.empty() ? "failed" : error;
    file.Write(text);
    if (!file.Commit(error))
        return error.empty() ? "failed" : error;
    return "";
}

// The writer names the file it is given, not one that differs from it only in case; the
// site map, whose path the model holds in lower case, asks the disk layer for the spelling.
TEST(UserFiles, TheWriterTakesTheExactPathAndTheSiteMapTheSpellingOnDisk) {
    TempSite site;
    site.Write("Report.HTML", "theirs");
    EXPECT_EQ(Put(site.Path("report.html"), "ours"), "");
    EXPECT_EQ(ReadFile(site.Path("Report.HTML")), "theirs");
    EXPECT_EQ(ReadFile(site.Path("report.html")), "ours");
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UserFiles, ALinkIsFollowedAndTheFileItNamesReplacedInItsOwnFolder) {
    TempSite site;
    site.Write("real/map.html", "old");
    site.MakeDir("links");
    fs::create_symlink("../real/map.html", site.Path("links/one.html"));
    fs::create_symlink("one.html", site.Path("links/two.html")); // a chain of two
    fs::create_symlink(site.Path("real/new.html"), site.Path("links/dangling.html"));
    ::chmod(site.Path("real/map.html").c_str(), 0640);
    for (const char* link : {"links/one.html", "links/two.html"}) {
        EXPECT_EQ(Put(site.Path(link), link), "") << link;
        EXPECT_EQ(ReadFile(site.Path("real/map.html")), link);
    }
    EXPECT_EQ(Put(site.Path("links/dangling.html"), "made"), "");
    EXPECT_EQ(ReadFile(site.Path("real/new.html")), "made");
    for (const char* link : {"links/one.html", "links/two.html", "links/dangling.html"})
        EXPECT_TRUE(fs::is_symlink(site.Path(link))) << link;
    EXPECT_EQ(fs::read_symlink(site.Path("links/one.html")), "../real/map.html");
    EXPECT_EQ(fs::status(site.Path("real/map.html")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // No temporary file left in either folder.
    EXPECT_EQ(Names(site.Path("real")), (std::vector<std::string>{"map.html", "new.html"}));
    EXPECT_EQ(Names(site.Path("links")).size(), 3u);
}

TEST(UserFiles, FoldersAreRefusedAndLongNamesWritten) {
    TempSite site;
    site.MakeDir("folder");
    fs::create_symlink("folder", site.Path("to-folder"));
    for (const char* rel : {"folder", "to-folder"}) {
        EXPECT_EQ(Put(site.Path(rel), "x"), std::strerror(EISDIR)) << rel;
        EXPECT_TRUE(fs::is_directory(site.Path(rel)));
    }
    EXPECT_TRUE(fs::is_symlink(site.Path("to-folder")));
    // Names up to the system's 255 bytes: the temporary name must not be longer.
    for (size_t length : {245, 250, 255}) {
        std::string name(length - 5, 'n');
        name += ".html";
        EXPECT_EQ(Put(site.Path(name), "long"), "") << length;
        EXPECT_EQ(ReadFile(site.Path(name)), "long");
    }
    EXPECT_EQ(Names(site.Root()).size(), 5u);
}

TEST(UserFiles, AHardLinkedFileIsReplacedUnderTheNameGiven) {
    // Replacing it in place would keep its names in step but could leave it half written; the
    // name given gets the new file whole, the other names keep the old one.
    TempSite site;
    site.Write("map.html", "old");
    fs::create_hard_link(site.Path("map.html"), site.Path("other.html"));
    EXPECT_EQ(Put(site.Path("map.html"), "new"), "");
    EXPECT_EQ(ReadFile(site.Path("map.html")), "new");
    EXPECT_EQ(ReadFile(site.Path("other.html")), "old");
}

TEST(UserFiles, DevicesFifosAndSocketsAreWrittenDirectly) {
    TempSite site;
    // A FIFO with a reader gets the text; one without is refused at once, not waited on.
    site.MakeFifo("fifo");
    std::string fifo = site.Path("fifo");
    EXPECT_EQ(Put(fifo, "lost"), std::strerror(ENXIO));
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(Put(fifo, "through the pipe"), "");
    char buf[64] = {};
    EXPECT_EQ(::read(reader, buf, sizeof buf), 16);
    EXPECT_STREQ(buf, "through the pipe");
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo(fifo));
    // A reader that goes away fails the write; it does not end the program.
    {
        reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        AtomicFile file;
        std::string error;
        ASSERT_TRUE(file.Create(fifo, error)) << error;
        ::close(reader);
        file.Write(std::string(1 << 20, 'x'));
        EXPECT_FALSE(file.Commit(error));
        EXPECT_EQ(error, std::strerror(EPIPE));
    }

    // A listening socket, reached through a link.
    std::string sock = site.Path("sock");
    int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    fs::create_symlink("sock", site.Path("to-sock"));
    EXPECT_EQ(Put(site.Path("to-sock"), "to the socket"), "");
    int peer = ::accept(server, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(::read(peer, buf, sizeof buf), 13);
    EXPECT_STREQ(buf, "to the socket");
    ::close(peer);
    ::close(server);
    EXPECT_TRUE(fs::is_socket(sock));

    // A character device like /dev/null, made here so that nothing of the system is at stake.
    if (::geteuid() == 0) {
        std::string null = site.Path("null");
        ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        EXPECT_EQ(Put(null, "gone"), "");
        EXPECT_TRUE(fs::is_character_file(null));
    }
    EXPECT_EQ(Names(site.Root()).size(), ::geteuid() == 0 ? 4u : 3u);
}

TEST(UserFiles, AReplacedFileKeepsItsOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file away";
    TempSite site;
    site.Write("map.html", "old");
    std::string path = site.Path("map.html");
    ASSERT_EQ(::chown(path.c_str(), 12345, 23456), 0);
    EXPECT_EQ(Put(path, "new"), "");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 23456u);
}

} // namespace
