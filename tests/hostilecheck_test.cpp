// The site checks against hostile sites: pages that cannot be read, style sheets far larger
// than memory, and references full of control bytes.

#include "check/pagereader.h"
#include "check/sitecheck.h"
#include "cli/checkreport.h"
#include "cli/scancli.h"
#include "site/disk.h"
#include "tests/support/files.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The real file system, with opens or reads of chosen files failing; pages are read on
// several threads at once.
class FailingFs : public disk::FileSystem {
public:
    std::set<std::string> failOpen, failRead; // set before the check starts

    int OpenRead(const std::string& path) override {
        if (failOpen.count(path)) {
            errno = EACCES;
            return -1;
        }
        int fd = FileSystem::OpenRead(path);
        std::lock_guard lock(m_mutex);
        if (fd >= 0 && failRead.count(path))
            m_failing.insert(fd);
        return fd;
    }
    long Read(int fd, char* buf, size_t n) override {
        {
            std::lock_guard lock(m_mutex);
            if (m_failing.count(fd)) {
                errno = EIO;
                return -1;
            }
        }
        return FileSystem::Read(fd, buf, n);
    }
    void Close(int fd) override {
        {
            std::lock_guard lock(m_mutex);
            m_failing.erase(fd);
        }
        FileSystem::Close(fd);
    }

private:
    std::mutex m_mutex;
    std::set<int> m_failing;
};

class UseFileSystem {
public:
    explicit UseFileSystem(disk::FileSystem& fs) { disk::SetFileSystem(&fs); }
    ~UseFileSystem() { disk::SetFileSystem(nullptr); }
    UseFileSystem(const UseFileSystem&) = delete;
    UseFileSystem& operator=(const UseFileSystem&) = delete;
};

struct CheckRun {
    int status;
    std::string out, err;
};

CheckRun Check(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    std::vector<std::string> all = {"--check"};
    all.insert(all.end(), args.begin(), args.end());
    int status = runScan(all, out, err);
    return {status, out.str(), err.str()};
}

// A page or style sheet that cannot be opened or read is named, in every format, and the
// check fails whatever --fail-on says: the broken links inside it are not known.
TEST(HostileCheck, UnreadablePagesAreReportedAndFailTheCheck) {
    TempSite site("Unreadable");
    site.Write("index.htm", "<a href=\"locked.htm\"></a><a href=\"broken.htm\"></a>"
                            "<link rel=stylesheet href=\"s.css\">");
    site.Write("locked.htm", "<a href=\"gone.htm\"></a>");
    site.Write("broken.htm", "<a href=\"gone2.htm\"></a>");
    site.Write("s.css", "a{background:url(gone3.png)}");
    FailingFs fs;
    fs.failOpen = {site.Path("locked.htm")};
    fs.failRead = {site.Path("broken.htm"), site.Path("s.css")};
    UseFileSystem use(fs);

    SiteCheck c = CheckSite(site.Path("index.htm"), site.Root());
    ASSERT_EQ(c.unreadable.size(), 3u);
    EXPECT_EQ(c.unreadable[site.Path("locked.htm")], std::strerror(EACCES));
    EXPECT_EQ(c.unreadable[site.Path("broken.htm")], std::strerror(EIO));
    EXPECT_TRUE(c.broken.empty());

    CheckRun text = Check({"--fail-on", "broken", site.Path("index.htm")});
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.out.find("unreadable: 3\n  broken.htm  (" + std::string(std::strerror(EIO)) +
                            ")\n  locked.htm  ("),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.err.find(site.Path("locked.htm") + " can not be read"), std::string::npos)
        << text.err;
    CheckRun json = Check({"--format", "json", "--quiet", site.Path("index.htm")});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, "");
    EXPECT_NE(json.out.find("\"unreadable\": [\n    {\"path\": \"broken.htm\", \"error\": "),
              std::string::npos)
        << json.out;
    std::string report = site.Path("report.html");
    EXPECT_EQ(Check({"--quiet", "--html-report", report, site.Path("index.htm")}).status, 1);
    std::string html = ReadFile(report);
    EXPECT_NE(html.find("<section id=\"unreadable\">"), std::string::npos);
    EXPECT_NE(html.find(">locked.htm</a>"), std::string::npos);
    // Asked for, it is one more report for --fail-on; without faults the check passes.
    EXPECT_EQ(Check({"--report", "unreadable", "--fail-on", "unreadable", "--quiet",
                     site.Path("index.htm")})
                  .status,
              1);
    fs.failOpen.clear();
    fs.failRead.clear();
    CheckRun clean =
        Check({"--report", "unreadable", "--fail-on", "unreadable", site.Path("index.htm")});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, "unreadable: 0\n");
}

// Runs `body` in a child whose private memory (heap and anonymous mappings) is capped;
// true when it returned true there.
template <class Body> bool WithinMemory(rlim_t bytes, Body body) {
    pid_t child = ::fork();
    if (child == 0) {
        rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_DATA, &limit);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "the sanitizers' shadow memory has no such bound"
#else
#define SKIP_UNDER_SANITIZERS()
#endif

// A style sheet of 64 MiB (sparse: it costs no disk) is read in pieces: the check needs
// no copy of it, and finds the references on either side of it.
TEST(HostileCheck, AHugeStyleSheetCostsOnlyItsReferences) {
    SKIP_UNDER_SANITIZERS();
    TempSite site("HugeSheet");
    site.Write("index.htm", "<link rel=stylesheet href=\"big.css\">");
    const off_t kSize = off_t(64) << 20;
    {
        std::ofstream sheet(site.Path("big.css"), std::ios::binary);
        sheet << "a{background:url(before.png)}";
    }
    int fd = ::open(site.Path("big.css").c_str(), O_WRONLY);
    ASSERT_EQ(::ftruncate(fd, kSize), 0);
    const char tail[] = "b{background:url(after.png)}";
    ASSERT_EQ(::pwrite(fd, tail, sizeof tail - 1, kSize), ssize_t(sizeof tail - 1));
    ::close(fd);
    EXPECT_TRUE(WithinMemory(32 << 20, [&] {
        CheckOptions options;
        options.threads = 1;
        SiteCheck c = CheckSite(site.Path("index.htm"), site.Root(), options);
        return c.unreadable.empty() && c.broken.size() == 2 &&
               c.broken.count(site.Path("before.png")) && c.broken.count(site.Path("after.png"));
    }));
}

// A sheet whose references alone need more memory than there is: reported as unreadable,
// never as a sheet without faults.
TEST(HostileCheck, ASheetBeyondMemoryIsUnreadable) {
    SKIP_UNDER_SANITIZERS();
    TempSite site("HugeRefs");
    site.Write("index.htm", "<link rel=stylesheet href=\"many.css\">");
    {
        std::ofstream sheet(site.Path("many.css"), std::ios::binary);
        std::string block;
        for (int i = 0; i < 4096; ++i)
            block += "url(abcdefghijklmnopq)";
        for (int i = 0; i < 256; ++i) // 1M references of 17 bytes
            sheet << block;
    }
    EXPECT_TRUE(WithinMemory(128 << 20, [&] {
        CheckOptions options;
        options.threads = 0;
        SiteCheck c = CheckSite(site.Path("index.htm"), site.Root(), options);
        return c.unreadable.count(site.Path("many.css")) == 1;
    }));
}

// Pages are read ahead of the checker only so far: pages that parse into much more than
// the memory there is are all read whole, however slowly they are taken.
TEST(HostileCheck, PagesReadAheadStayWithinTheirBound) {
    SKIP_UNDER_SANITIZERS();
    TempSite site("ReadAhead");
    std::string page;
    for (int i = 0; i < 40000; ++i)
        page += "<a href=n.htm>";
    const int kPages = 48; // about 10 MB each once parsed
    for (int i = 0; i < kPages; ++i)
        site.Write("p" + std::to_string(i) + ".htm", page);
    EXPECT_TRUE(WithinMemory(256 << 20, [&] {
        PageReader reader(site.Root(), 4);
        for (int i = 0; i < kPages; ++i)
            reader.Add(site.Path("p" + std::to_string(i) + ".htm"));
        std::this_thread::sleep_for(std::chrono::seconds(1)); // the helpers read on meanwhile
        for (int i = 0; i < kPages; ++i) {
            ParsedPage& read = reader.Take();
            if (!read.error.empty() || read.refs.refs.size() != 40000)
                return false;
        }
        return true;
    }));
}

// Whichever thread reads which page, the report is the same: pages are taken in the order
// they were found.
TEST(HostileCheck, TheReportIsTheSameOnAnyNumberOfThreads) {
    TempSite site("Threads");
    const int kPages = 1500;
    for (int i = 0; i < kPages; ++i) {
        std::string html = "<p id=a>";
        for (int to : {i + 1, i * 2, (i * 7) % kPages, (i * 13 + 5) % (kPages + 40)})
            html += "<a href=\"p" + std::to_string(to) + ".htm" + (to % 3 ? "#a" : "#b") + "\">";
        if (i % 50 == 0)
            html += "<img src=\"missing" + std::to_string(i) + ".png\">";
        site.Write("p" + std::to_string(i) + ".htm", html);
    }
    site.Write("unused.htm", "<a href=\"p1.htm\">");
    auto report = [&](int threads) {
        CheckOptions options;
        options.threads = threads;
        std::ostringstream out;
        WriteCheckText(CheckSite(site.Path("p0.htm"), site.Root(), options), site.Root(),
                       AllReports(), out);
        return out.str();
    };
    std::string alone = report(0);
    EXPECT_NE(alone.find("broken: 799\n"), std::string::npos) << alone.substr(0, 200);
    for (int threads : {1, 3, 15})
        EXPECT_EQ(report(threads), alone) << threads << " threads";
}

// Control bytes in references and file names never reach the terminal, and a line feed in
// a reference keeps to its line; JSON keeps its own escapes.
TEST(HostileCheck, ControlBytesStayOffTheTerminal) {
    TempSite site("Controls");
    site.Write("index.htm", "<a href=\"x\x1b]0;owned\x07.htm\"></a>\n"
                            "<a href=\"two&#10;lines.htm\"></a>");
    site.Write("bell\x07.txt", "x");
    CheckRun text = Check({site.Path("index.htm")});
    EXPECT_EQ(text.out,
              "broken: 2\n"
              "  twolines.htm\n    index.htm:2  two?lines.htm\n"
              "  x?]0;owned?.htm\n    index.htm:1  x?]0;owned?.htm\n"
              "anchors: 0\norphans: 1\n  bell?.txt  1 bytes\ncase: 0\nlocal: 0\nunreadable: 0\n");
    CheckRun json = Check({"--format", "json", site.Path("index.htm")});
    EXPECT_NE(json.out.find("x\\u001b]0;owned\\u0007.htm"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("two\\nlines.htm"), std::string::npos);
}

} // namespace
