// A check run again in the same process, its pages kept by file identity, against a check that
// reads every page: after each edit of a table of edit sequences, and of random ones, every
// report is the same byte for byte, and only the pages that changed are read again.

#include "check/pagecache.h"
#include "check/sitecheck.h"
#include "cli/checkreport.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Every output of a check: the text report, the report by page and the JSON report.
std::string Outputs(const SiteCheck& c, const std::string& root) {
    std::ostringstream out;
    ReportSet all = AllReports();
    WriteCheckText(c, root, all, out);
    WriteCheckByPage(c, root, all, out);
    WriteCheckJson(c, root, all, out);
    return out.str();
}

// Past the file clock's settling time, so that the pages just written may be kept.
void Settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

class LiveCheck {
public:
    explicit LiveCheck(const TempSite& site) : m_root(site.Root()) { m_kept.pages = &m_cache; }

    // Checks with the pages kept and afresh; the outputs must agree. Returns the pages read
    // again by the check that keeps them.
    size_t Step(const std::string& what) {
        SiteCheck kept = CheckSite(m_root + "index.htm", m_root, m_kept);
        SiteCheck fresh = CheckSite(m_root + "index.htm", m_root, CheckOptions{});
        EXPECT_EQ(Outputs(kept, m_root), Outputs(fresh, m_root)) << what;
        return m_cache.TakeCounts().reads;
    }

    CheckPageCache& Cache() { return m_cache; }

private:
    std::string m_root;
    CheckPageCache m_cache;
    CheckOptions m_kept;
};

struct Edit {
    const char* what;
    std::function<void(const TempSite&)> apply;
    size_t mostReads; // pages the check may read again after it
};

void Rename(const TempSite& s, const char* from, const char* to) {
    fs::rename(s.Path(from), s.Path(to));
}

TEST(LiveCheck, EveryEditGivesWhatAFreshCheckGives) {
    TempSite site("LiveCheck");
    site.Write("index.htm", "<a href=\"a.htm\">a</a>\n<a href=\"docs/b.htm#x\">b</a>\n"
                            "<link rel=stylesheet href=\"style.css\">\n<a href=\"c.htm\">c</a>\n");
    site.Write("a.htm", "<a href=\"index.htm\">home</a>\n");
    site.Write("c.htm", "<p>c</p>\n");
    site.Write("docs/b.htm", "<h1 id=\"x\">b</h1><a href=\"../a.htm\">a</a>\n");
    site.Write("style.css", "body { background: url(bg.png) }\n");
    site.Write("bg.png", "png");
    for (int i = 0; i < 10; ++i) // pages that never change, kept throughout
        site.Write("docs/p" + std::to_string(i) + ".htm", "<a href=\"../c.htm\">c</a>\n");
    site.Write("docs/index.htm", "<a href=\"p0.htm\"></a><a href=\"p1.htm\"></a><a href=\"p2.htm\">"
                                 "</a><a href=\"p3.htm\"></a><a href=\"p4.htm\"></a>\n");
    site.Write("c.htm", "<a href=\"docs/\">docs</a>\n");
    const Edit edits[] = {
        {"a broken link added",
         [](const TempSite& s) { s.Write("a.htm", "<a href=\"gone.htm\">x</a>\n"); }, 1},
        {"the target created", [](const TempSite& s) { s.Write("gone.htm", "<p>here</p>"); }, 1},
        {"the target deleted", [](const TempSite& s) { fs::remove(s.Path("gone.htm")); }, 0},
        {"the broken link taken out",
         [](const TempSite& s) { s.Write("a.htm", "<a href=\"index.htm\">home</a>\n"); }, 1},
        {"the anchor renamed",
         [](const TempSite& s) { s.Write("docs/b.htm", "<h1 id=\"y\">b</h1>\n"); }, 1},
        // Its pages are orphans under their new names, read as such.
        {"a folder renamed", [](const TempSite& s) { Rename(s, "docs", "papers"); }, 12},
        {"renamed back", [](const TempSite& s) { Rename(s, "papers", "docs"); }, 12},
        {"a page replaced by a FIFO",
         [](const TempSite& s) {
             fs::remove(s.Path("a.htm"));
             s.MakeFifo("a.htm");
         },
         1},
        {"the page back",
         [](const TempSite& s) {
             fs::remove(s.Path("a.htm"));
             s.Write("a.htm", "<a href=\"index.htm\">home</a>\n");
         },
         1},
        {"a page made unreadable", [](const TempSite& s) { ::chmod(s.Path("c.htm").c_str(), 0); },
         1},
        {"readable again", [](const TempSite& s) { ::chmod(s.Path("c.htm").c_str(), 0644); }, 1},
        {"the style sheet changed",
         [](const TempSite& s) { s.Write("style.css", "p { background: url(none.png) }\n"); }, 1},
        {"a case trap made",
         [](const TempSite& s) { s.Write("a.htm", "<a href=\"Docs/B.htm\">b</a>\n"); }, 1},
        {"the case trap fixed",
         [](const TempSite& s) { s.Write("a.htm", "<a href=\"docs/b.htm\">b</a>\n"); }, 1},
        {"an orphan page linking a page",
         [](const TempSite& s) { s.Write("lost.htm", "<a href=\"docs/p9.htm\">p</a>"); }, 1},
    };
    LiveCheck live(site);
    Settle();
    live.Step("the first check");
    for (const Edit& e : edits) {
        e.apply(site);
        Settle();
        EXPECT_LE(live.Step(e.what), e.mostReads) << e.what;
    }
    // Nothing changed: nothing is read.
    EXPECT_EQ(live.Step("no edit"), 0u);
}

// A page rewritten with the same size and given its old modification time back (as a copy that
// keeps times does) is read again: its change time moved.
TEST(LiveCheck, APageWithItsOldTimesPutBackIsReadAgain) {
    TempSite site("LiveCheckTimes");
    LiveCheck live(site);
    std::string index = site.Path("index.htm");
    site.Write("index.htm", "<a href=\"aaaa.htm\">x</a>");
    struct stat old {};
    ASSERT_EQ(::stat(index.c_str(), &old), 0);
    Settle();
    live.Step("first");
    site.Write("index.htm", "<a href=\"bbbb.htm\">x</a>");
    const timespec times[2] = {old.st_atim, old.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, index.c_str(), times, 0), 0);
    Settle();
    EXPECT_EQ(live.Step("the same size, the old times"), 1u);
}

// A file's times are trusted only once they lie further back than the file clock's tick; in
// whole seconds (a file system without finer times) only seconds later.
TEST(LiveCheck, FileTimesAreTrustedOnlyOnceSettled) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int64_t ns = int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    const int64_t second = int64_t(now.tv_sec) * 1'000'000'000;
    struct Case {
        int64_t time;
        bool settled;
    };
    const Case cases[] = {
        {ns - 10'000'000, false},        // 10 ms ago
        {ns - 200'000'000, true},        // 200 ms ago
        {ns + 1'000'000'000, false},     // in the future
        {second - 1'000'000'000, false}, // a whole second, a second ago
        {second - 5'000'000'000, true},  // a whole second, five seconds ago
    };
    for (const Case& c : cases) {
        FileIdentity id;
        id.mtimeNs = id.ctimeNs = c.time;
        EXPECT_EQ(IdentitySettled(id), c.settled) << (ns - c.time) / 1'000'000 << " ms ago";
    }
}

// Random edits of a generated site: pages rewritten with random links, removed, made again,
// folders renamed; after each the check with pages kept agrees with a fresh one.
TEST(LiveCheck, RandomEditSequencesAgreeWithAFreshCheck) {
    for (unsigned seed : {1u, 2u, 3u}) {
        TempSite site("LiveCheckRandom");
        std::mt19937 rng(seed);
        auto name = [&](unsigned n) {
            return (n % 3 == 0 ? "f/" : n % 3 == 1 ? "g/" : "") + std::to_string(n % 12) + ".htm";
        };
        auto page = [&] {
            std::string text;
            for (unsigned k = rng() % 5; k > 0; --k)
                text += "<a href=\"/" + name(rng()) + (rng() % 4 ? "" : "#a") + "\">x</a>\n";
            return text + (rng() % 2 ? "<p id=\"a\">" : "");
        };
        site.Write("index.htm", "<a href=\"f/0.htm\"></a><a href=\"1.htm\"></a>");
        for (unsigned n = 0; n < 12; ++n)
            site.Write(name(n), page());
        LiveCheck live(site);
        for (int step = 0; step < 12; ++step) {
            unsigned what = rng() % 4, n = rng();
            if (what == 0 && fs::exists(site.Path(name(n))))
                fs::remove(site.Path(name(n)));
            else if (what == 1 && fs::exists(site.Path("g")) && !fs::exists(site.Path("h")))
                Rename(site, "g", "h");
            else if (what == 1 && fs::exists(site.Path("h")) && !fs::exists(site.Path("g")))
                Rename(site, "h", "g");
            else
                site.Write(name(n), page());
            if (rng() % 2)
                Settle();
            live.Step("seed " + std::to_string(seed) + " step " + std::to_string(step));
        }
    }
}

// A check under another root or other site addresses starts afresh; pages no longer reached
// are not kept.
TEST(LiveCheck, KeepsOnlyWhatTheLastCheckRead) {
    TempSite site("LiveCheckKeep");
    site.Write("index.htm", "<a href=\"a.htm\"></a><a href=\"b.htm\"></a>");
    site.Write("a.htm", "a");
    site.Write("b.htm", "b");
    Settle();
    LiveCheck live(site);
    live.Step("first");
    EXPECT_EQ(live.Cache().Size(), 3u);
    site.Write("index.htm", "<a href=\"a.htm\"></a>");
    Settle();
    live.Step("b.htm no longer linked"); // b.htm is an orphan now, read as one
    fs::remove(site.Path("b.htm"));
    live.Step("b.htm gone");
    EXPECT_EQ(live.Cache().Size(), 2u);
}

} // namespace
