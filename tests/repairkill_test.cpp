// A move killed at random points of its write: after the next command, the site is wholly
// as it was or wholly moved, and no temporary file is left; a signal that can be caught rolls
// the move back (or, past its rename, finishes it) before the process ends.

#include "tests/support/files.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
constexpr int kPages = 1000;

// Where fsync costs nothing, so that many rounds stay quick: tmpfs when the machine has one.
std::string FastFolder() {
    return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : fs::temp_directory_path().string();
}

std::string OldPage() {
    return "<link rel=\"stylesheet\" href=\"style.css\"><a href=\"index.htm\">i</a>\n";
}
std::string NewPage() {
    return "<link rel=\"stylesheet\" href=\"css/style.css\"><a href=\"index.htm\">i</a>\n";
}

class MoveProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        m_base = FastFolder() + "/tavisk-kill-" + std::to_string(::getpid());
        fs::remove_all(m_base);
        fs::create_directories(m_base + "/state");
        m_site = m_base + "/site/";
        m_journals = m_base + "/state/tavisk";
        ::setenv("XDG_STATE_HOME", (m_base + "/state").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(m_base); }

    void MakeSite() const {
        fs::remove_all(m_site);
        fs::create_directories(m_site);
        std::string index;
        for (int i = 0; i < kPages; ++i) {
            index += "<a href=\"p" + std::to_string(i) + ".htm\">p</a>\n";
            Write("p" + std::to_string(i) + ".htm", OldPage());
        }
        Write("index.htm", index);
        Write("style.css", "body {}\n");
    }
    void Write(const std::string& rel, const std::string& text) const {
        FILE* f = std::fopen((m_site + rel).c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }

    pid_t Start(const std::vector<std::string>& args) const {
        pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(m_site.c_str()) != 0)
                ::_exit(99);
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            std::vector<char*> argv{const_cast<char*>(TAVISK_SCAN)};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(TAVISK_SCAN, argv.data());
            ::_exit(98);
        }
        return pid;
    }
    int Wait(pid_t pid) const {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }
    bool JournalThere() const {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(m_journals, ec))
            if (e.path().extension() == ".journal")
                return true;
        return false;
    }

    // Starts the move, waits for its journal (the write begins), and sends `sig` after
    // `delay`; returns how the process ended, and in `write` how long it ran after the
    // journal was seen.
    int KillDuringWrite(int sig, std::chrono::microseconds delay,
                        std::chrono::microseconds* write = nullptr) const {
        pid_t pid = Start({"--move", "--write", "style.css", "css/style.css", "index.htm"});
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int status = 0;
        while (!JournalThere() && std::chrono::steady_clock::now() < until) {
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return status; // done before the journal was seen
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        auto seen = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(delay);
        ::kill(pid, sig);
        status = Wait(pid);
        if (write)
            *write = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - seen);
        return status;
    }

    // The site wholly old or wholly new, and nothing of the repair left anywhere.
    void ExpectWhole(const std::string& round) const {
        bool moved = fs::exists(m_site + "css/style.css");
        EXPECT_NE(moved, fs::exists(m_site + "style.css")) << round;
        const std::string want = moved ? NewPage() : OldPage();
        int wrong = 0;
        for (int i = 0; i < kPages; ++i)
            wrong += ReadFile(m_site + "p" + std::to_string(i) + ".htm") != want;
        EXPECT_EQ(wrong, 0) << round << (moved ? ": moved" : ": as it was");
        if (!moved) {
            EXPECT_FALSE(fs::exists(m_site + "css")) << round << ": the folder made is gone";
        }
        for (const auto& e : fs::recursive_directory_iterator(m_site))
            EXPECT_EQ(e.path().filename().string().rfind(".tavisk-", 0), std::string::npos)
                << round << ": " << e.path();
        EXPECT_FALSE(JournalThere()) << round;
    }

    std::string m_base, m_site, m_journals;
};

// One full move: how long its write takes, to spread the kills over.
TEST_F(MoveProcesses, EveryKillLeavesTheSiteWholeOnceTheNextCommandHasRun) {
    MakeSite();
    std::chrono::microseconds span{};
    int status = KillDuringWrite(0, std::chrono::microseconds(0), &span); // signal 0: none
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ExpectWhole("a full move");
    const char* env = std::getenv("TAVISK_KILL_ROUNDS");
    const int rounds = env ? std::atoi(env) : 12;
    std::mt19937 random(std::random_device{}());
    int finished = 0, rolledBack = 0;
    for (int sig : {SIGKILL, SIGINT, SIGTERM, SIGHUP}) {
        for (int round = 0; round < rounds; ++round) {
            MakeSite();
            std::uniform_int_distribution<long> at(0, span.count() * 5 / 4);
            status = KillDuringWrite(sig, std::chrono::microseconds(at(random)));
            std::string what = "signal " + std::to_string(sig) + " round " + std::to_string(round);
            if (sig != SIGKILL && WIFSIGNALED(status)) {
                // Caught, settled, then ended by it: nothing is left for the next command.
                EXPECT_EQ(WTERMSIG(status), sig) << what;
                EXPECT_FALSE(JournalThere()) << what;
            }
            ASSERT_EQ(Wait(Start({"--check", "index.htm"})) >> 8, 0) << what;
            ExpectWhole(what);
            (fs::exists(m_site + "css") ? finished : rolledBack)++;
        }
    }
    std::printf("write %ld us; %d rounds rolled back, %d finished\n", long(span.count()),
                rolledBack, finished);
}

// Two moves of the same site started at once: one makes it, the other is refused (the lock, or
// OLD gone by the time it looks), and the site is moved once, whole.
TEST_F(MoveProcesses, TwoRepairsStartedAtOnceMoveTheSiteOnce) {
    for (int round = 0; round < 5; ++round) {
        MakeSite();
        const std::vector<std::string> args{"--move", "--write", "style.css", "css/style.css",
                                            "index.htm"};
        pid_t first = Start(args), second = Start(args);
        int a = Wait(first), b = Wait(second);
        ASSERT_TRUE(WIFEXITED(a) && WIFEXITED(b));
        std::multiset<int> statuses{WEXITSTATUS(a), WEXITSTATUS(b)};
        EXPECT_EQ(statuses, (std::multiset<int>{0, 2})) << "round " << round;
        ASSERT_TRUE(fs::exists(m_site + "css/style.css"));
        ExpectWhole("round " + std::to_string(round));
    }
}

} // namespace
