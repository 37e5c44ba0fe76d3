// tavisk-scan --check --watch as a user runs it: the report once, then a line of findings gone
// and new for each change, a change made during the first check not lost, Ctrl+C ending it
// with the last check's status, and the watch limit's fallback told on stderr.

#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this, no header has to do it.
extern char** environ;

namespace {

// tavisk-scan started with its stdout and stderr on pipes.
class Watching {
public:
    // Starts the program and returns as soon as it is spawned, without waiting for its first
    // check, so a test can change the site while that check may still run. A `limit` goes into the
    // child's environment as TAVISK_WATCH_LIMIT.
    explicit Watching(std::vector<std::string> args, const char* limit = nullptr) {
        int out[2], err[2];
        // O_CLOEXEC keeps the four pipe ends themselves out of the child. What dup2 puts on 1 and
        // 2 does not carry the flag, so those two stay open there.
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        args.insert(args.begin(), TAVISK_SCAN);
        // These pointers lead into the strings of `args`, which must not be changed or grown from
        // here until the spawn.
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // A copy, so that the limit set for one child does not leak into the test process or the
        // next test.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        if (limit)
            env.push_back(std::string("TAVISK_WATCH_LIMIT=") + limit);
        std::vector<char*> envp;
        envp.reserve(env.size() + 1);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&m_pid, TAVISK_SCAN, &actions, nullptr, argv.data(), envp.data()),
                  0);
        // The parent gives up its write ends: while it held them, read() would not report the end
        // of the output after the child has gone.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    // A test that stops at a failed ASSERT leaves the child running, so it is killed and reaped
    // here. After Interrupt() m_pid is -1 and must not reach kill(), which would take it as every
    // process it may signal.
    ~Watching() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_out);
        ::close(m_err);
    }
    // A copy would kill the same child and close the same descriptors a second time.
    Watching(const Watching&) = delete;
    Watching& operator=(const Watching&) = delete;

    // The next line of stdout, waiting at most `ms`; empty when none came.
    std::string Line(int ms = 5000) { return ReadLine(m_out, m_outBuf, ms); }
    std::string ErrLine(int ms = 5000) { return ReadLine(m_err, m_errBuf, ms); }

    // Ctrl+C; the exit status.
    int Interrupt() {
        ::kill(m_pid, SIGINT);
        // The wait has no time limit. A child that SIGINT kills outright gives -1, so an expected
        // 0 or 1 also shows that the program handled the signal and left by itself.
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // Takes one line out of `buf`, reading more from the pipe as needed. Text without its newline
    // stays in `buf` for the next call, and an empty line from the child looks the same as none.
    static std::string ReadLine(int fd, std::string& buf, int ms) {
        // One deadline for the whole line: output that comes in pieces does not start the time
        // again.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            // The buffer comes before the pipe because one read may bring several lines: "a\nb\n"
            // returns "a" and keeps "b\n", and poll() would not wake for what is already here.
            size_t nl = buf.find('\n');
            if (nl != std::string::npos) {
                std::string line = buf.substr(0, nl);
                buf.erase(0, nl + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            // The time left is tested first, since poll() takes a negative timeout as waiting for
            // ever.
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                return {};
            char chunk[4096];
            ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got <= 0)
                return {};
            buf.append(chunk, size_t(got));
        }
    }

    pid_t m_pid = -1;
    int m_out = -1, m_err = -1;
    std::string m_outBuf, m_errBuf;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(WatchCli, EachChangeIsOneJsonLineAndCtrlCGivesTheLastStatus) {
    TempSite site("WatchCli");
    site.Write("index.htm", "<a href=\"a.htm\">a</a>\n");
    site.Write("a.htm", "<p>a</p>\n");
    Watching watch(
        {"--check", "--watch", "--format", "json", "--fail-on", "broken", site.Path("index.htm")});
    // Made while the first check may still run: seen by it, or told as a change after it.
    site.Write("a.htm", "<a href=\"gone.htm\">x</a>\n");
    std::string first = watch.Line();
    ASSERT_TRUE(Has(first, "\"totals\"")) << first;
    // Both outcomes are right, but they differ in the number of lines. If the report already names
    // gone.htm, no further line is read here, as that would wait for one that need not come.
    if (!Has(first, "\"target\": \"gone.htm\"")) {
        std::string change = watch.Line();
        EXPECT_TRUE(Has(change, "{\"changed\": [\"a.htm\"]")) << change;
        EXPECT_TRUE(Has(change, "\"target\": \"gone.htm\"")) << change;
        EXPECT_TRUE(Has(change, "\"status\": 1")) << change;
    }
    std::string change;

    // The page no longer links to gone.htm, so its one finding moves to "gone", nothing is new and
    // the status falls to 0.
    site.Write("a.htm", "<p>fixed</p>\n");
    change = watch.Line();
    EXPECT_TRUE(Has(change, "\"status\": 0")) << change;
    EXPECT_TRUE(Has(change, "\"gone\":{") && Has(change, "\"broken\": 1")) << change;
    EXPECT_TRUE(Has(change, "\"new\":{") && Has(change, "\"broken\": 0")) << change;

    // b.htm is not in the site, so the last check ends with a broken link, and that is the status
    // Ctrl+C has to return.
    site.Write("index.htm", "<a href=\"a.htm\">a</a><a href=\"b.htm\">b</a>\n");
    change = watch.Line();
    EXPECT_TRUE(Has(change, "\"target\": \"b.htm\"")) << change;
    EXPECT_EQ(watch.Interrupt(), 1);
}

TEST(WatchCli, TheTextReportThenWhatChanged) {
    TempSite site("WatchCliText");
    site.Write("index.htm", "<a href=\"sub/b.htm\">b</a>\n");
    site.Write("sub/b.htm", "<a href=\"../gone.htm\">x</a>\n");
    // One watch only: the sub folder is looked at every 2 s instead, and the user told.
    Watching watch({"--check", "--watch", "--report", "broken", site.Path("index.htm")}, "1");
    EXPECT_EQ(watch.Line(), "broken: 1");
    EXPECT_EQ(watch.Line(), "  gone.htm");
    EXPECT_EQ(watch.Line(), "    sub/b.htm:1  ../gone.htm");
    std::string notice = watch.ErrLine();
    EXPECT_TRUE(Has(notice, "1 folder looked at every 2 s instead")) << notice;
    site.Write("sub/b.htm", "<a href=\"../index.htm\">home</a>\n");
    // The default wait of 5 s leaves room for the 2 s between two looks at the folder.
    EXPECT_EQ(watch.Line(), "sub/b.htm changed: 1 finding gone, 0 new");
    EXPECT_EQ(watch.Line(), "gone:");
    EXPECT_EQ(watch.Line(), "broken: 1");
    EXPECT_EQ(watch.Line(), "  gone.htm");
    EXPECT_EQ(watch.Line(), "    sub/b.htm:1  ../gone.htm");
    EXPECT_EQ(watch.Interrupt(), 0);
}

} // namespace
