// The external addresses fetched: each fault of a server on this machine gives what a
// browser's user would expect, hosts are asked politely, and the cache spares a second run.
// Every server is one the test starts itself, on a loopback address.

#include "cli/options.h"
#include "cli/scancli.h"
#include "external/curlhandles.h"
#include "external/externalcheck.h"
#include "external/fetcher.h"
#include "tests/support/faultserver.h"
#include "tests/support/files.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// steady_clock cannot be set back or forward, so the time limits below hold even if the system
// clock is adjusted during a test.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Fast waits, so that retries do not slow the tests down.
FetchOptions Quick() {
    FetchOptions o;
    o.backoffMs = 50;
    // Longer than the longest delay requested from /slow (4001 ms), so a slow answer is not cut
    // off by this limit. The test for a silent host lowers it to 500.
    o.timeoutMs = 5000;
    o.connectTimeoutMs = 2000;
    return o;
}

// A check that found these addresses, each named once by index.htm.
SiteCheck Found(const std::vector<std::string>& urls) {
    SiteCheck c;
    int line = 1;
    for (const std::string& url : urls)
        c.external[url].push_back({"/site/index.htm", line++, url, 1});
    return c;
}

// What became of an address: "ok", "broken STATUS" or "moved FINAL".
std::string Outcome(const SiteCheck& c, const std::string& url) {
    // Broken is tested before moved, so an address in both sets reads as broken. The iterator is
    // used only in those two cases and relies on each such address having an entry in
    // externalAnswers. An address the check knows nothing of also reads as "ok".
    auto a = c.externalAnswers.find(url);
    if (c.externalBroken.count(url))
        return "broken " + a->second.status;
    if (c.redirected.count(url))
        return "moved " + a->second.finalUrl;
    return "ok";
}

// The path is appended to the server's base address, and the outcome is compared with what
// Outcome() returns once BASE has been filled in.
struct FaultCase {
    const char* path;
    const char* outcome; // with BASE for the server's address
};

std::string Replace(std::string text, const std::string& base) {
    // The server's address is known only at run time, so the table holds a placeholder. In "moved
    // BASE/ok" it is found at index 6 and its four characters are replaced. Only the first one is
    // filled in, and a text without it comes back unchanged.
    size_t at = text.find("BASE");
    if (at != std::string::npos)
        text.replace(at, 4, base);
    return text;
}

// All the faults go through one CheckExternal call, so they also show that a reset, a loop or a
// hanging HEAD does not spoil the answers for the other addresses on the same host.
TEST(ExternalFetch, EachFaultGivesWhatABrowserShows) {
    FaultServer server({"127.0.0.1"});
    ASSERT_TRUE(server.Started());
    const FaultCase kCases[] = {
        {"/ok", "ok"},
        {"/status/404", "broken 404 Not Found"},
        {"/status/410", "broken 410 Gone"},
        {"/status/500", "broken 500 Internal Server Error"},
        {"/status/299", "ok"},
        {"/slow/300", "ok"},
        {"/reset", "broken connection reset"},
        {"/retry/1/a", "ok"},
        {"/busy/a", "ok"},
        {"/nohead", "ok"},
        {"/hanghead", "ok"},
        {"/chain/3", "moved BASE/chain/0"},
        {"/chain/11", "broken more than 10 redirects"},
        {"/temp", "ok"}, // a temporary redirect is the server's business
        {"/moved", "moved BASE/ok"},
        {"/gone-moved", "broken 404 Not Found"},
        {"/loop/a", "broken redirect loop"},
        {"/huge", "ok"},
        {"/page#here", "ok"},
        {"/page#there", "ok"},
        {"/page#top", "ok"},
        {"/page#nothere", "broken 200 OK, no anchor \"nothere\""},
        {"/ok#anything", "ok"},      // no page: its fragment is not checked
        {"/page/a b\xC3\xA9", "ok"}, // sent as a browser sends it, %20 and %C3%A9
    };
    std::vector<std::string> urls;
    for (const FaultCase& f : kCases)
        urls.push_back(server.Base() + f.path);
    SiteCheck c = Found(urls);
    ExternalOptions options;
    options.fetch = Quick();
    // Without this the missing anchor "nothere" would not be looked for, and that case could not
    // come out as broken.
    options.fragments = true;
    Clock::time_point start = Clock::now();
    ExternalRun run = CheckExternal(c, options);
    EXPECT_LT(SecondsSince(start), 20);              // the huge body is not read
    // The 24 cases make 20 addresses once fragments are cut off: the four /page cases share one,
    // which saves three, and /ok#anything shares /ok, which saves the fourth.
    EXPECT_EQ(run.addresses, std::size(kCases) - 4); // /page once for its four fragments
    EXPECT_FALSE(run.stopped);
    for (const FaultCase& f : kCases)
        EXPECT_EQ(Outcome(c, server.Base() + f.path), Replace(f.outcome, server.Base())) << f.path;
    // Retry-After and 503 were honoured by asking again; HEAD refused was asked with GET.
    EXPECT_EQ(server.Requests("HEAD /retry/1/a"), 2);
    // Two refusals and then the answer, so the retries of a busy server stay with HEAD.
    EXPECT_EQ(server.Requests("HEAD /busy/a"), 3);
    EXPECT_EQ(server.Requests("GET /nohead"), 1);
    // One body serves all four fragments. The fragments are looked up in it locally and are not
    // part of the request.
    EXPECT_EQ(server.Requests("GET /page"), 1);
    // After HEAD, a GET and its 2 retries; libcurl asks once more itself when a connection it
    // reused turns out closed.
    EXPECT_GE(server.Requests("GET /reset"), 3);
    // Three tries, each at most doubled by libcurl's own repeat, make six.
    EXPECT_LE(server.Requests("GET /reset"), 6);
}

TEST(ExternalFetch, NoHostIsAskedMoreThanTwiceAtOnce) {
    // Different loopback addresses count as different hosts, so each server has its own limit of
    // two and both can be busy at the same time.
    FaultServer one({"127.0.0.2"});
    FaultServer two({"127.0.0.3"});
    ASSERT_TRUE(one.Started() && two.Started());
    std::vector<FetchRequest> requests;
    for (int i = 0; i < 8; ++i) {
        // The number in the query makes each address distinct, so that no two requests can be
        // merged into one.
        requests.push_back({one.Base() + "/slow/150?" + std::to_string(i)});
        requests.push_back({two.Base() + "/slow/150?" + std::to_string(i)});
    }
    FetchOptions options = Quick();
    Clock::time_point start = Clock::now();
    std::vector<FetchResult> results = FetchAll(requests, options);
    double took = SecondsSince(start);
    for (const FetchResult& r : results)
        EXPECT_EQ(r.status, 200);
    EXPECT_LE(one.MostAtOnce(), 2);
    EXPECT_LE(two.MostAtOnce(), 2);
    // Four rounds of 150 ms are 600 ms; the bound is a little lower to allow for timer slack. The
    // second host adds nothing, as it is served alongside the first.
    EXPECT_GE(took, 0.55); // 8 on a host, 2 at a time, 150 ms each
    // And never more than --external-jobs in all, whatever the hosts.
    FaultServer both({"127.0.0.4", "127.0.0.5"});
    ASSERT_TRUE(both.Started());
    options.jobs = 1;
    // The list still holds the 16 requests to the first two servers, which would otherwise be sent
    // again.
    requests.clear();
    for (int i = 0; i < 3; ++i) {
        requests.push_back({both.Base(0) + "/slow/50?" + std::to_string(i)});
        requests.push_back({both.Base(1) + "/slow/50?" + std::to_string(i)});
    }
    FetchAll(requests, options);
    EXPECT_EQ(both.MostAtOnce(), 1);
}

TEST(ExternalFetch, RetryAfterIsBoundedAndTheHostWaits) {
    FaultServer server({"127.0.0.1"});
    ASSERT_TRUE(server.Started());
    FetchOptions options = Quick();
    // Both waits are cut to this: 3600 s and 1 s each become 0.3 s. The lower time bound below
    // shows that the wait took place, the upper one that it was cut.
    options.maxRetryAfterMs = 300; // the server asks for an hour
    Clock::time_point start = Clock::now();
    std::vector<FetchResult> r =
        FetchAll({{server.Base() + "/retry/3600/b"}, {server.Base() + "/retry/1/c"}}, options);
    double took = SecondsSince(start);
    EXPECT_EQ(r[0].status, 200);
    EXPECT_EQ(r[1].status, 200);
    EXPECT_GE(took, 0.3);
    EXPECT_LT(took, 5);
    // The refused request and the one after the wait. Results come back in the order of the
    // requests, so r[0] belongs to /retry/3600/b.
    EXPECT_EQ(r[0].requests, 2);
}

TEST(ExternalFetch, AHostThatNeverAnswersTimesOut) {
    SilentPort silent;
    ASSERT_GT(silent.Port(), 0);
    FetchOptions options = Quick();
    options.timeoutMs = 500;
    std::vector<FetchResult> r =
        FetchAll({{"http://127.0.0.1:" + std::to_string(silent.Port()) + "/x"}}, options);
    // A timeout is a final result and so counts as done, unlike a transfer ended by `stop`, which
    // stays not done.
    EXPECT_TRUE(r[0].done);
    EXPECT_EQ(r[0].error, "timed out");
}

TEST(ExternalFetch, StopEndsEveryTransferAtOnce) {
    FaultServer server({"127.0.0.1"});
    ASSERT_TRUE(server.Started());
    std::atomic<bool> stop{false};
    FetchOptions options = Quick();
    // The options keep only a pointer, so the flag must outlive FetchAll. It is atomic because
    // another thread sets it while FetchAll is running.
    options.stop = &stop;
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    Clock::time_point start = Clock::now();
    std::vector<FetchResult> r =
        FetchAll({{server.Base() + "/slow/4000"}, {server.Base() + "/slow/4001"}}, options);
    // Joined before the checks: destroying a std::thread that is still joinable ends the whole
    // process.
    stopper.join();
    // Left to run, the transfers would take 4 seconds. The flag is set after 0.2, which leaves
    // more than a second for FetchAll to notice it.
    EXPECT_LT(SecondsSince(start), 1.5);
    EXPECT_FALSE(r[0].done);
    EXPECT_FALSE(r[1].done);
}

TEST(ExternalFetch, OnlyWebAddressesAreAsked) {
    // A redirect to file: is not followed; mailto: and ftp: are not fetched at all.
    SiteCheck c = Found({"ftp://127.0.0.1/x", "mailto:a@b"});
    ExternalOptions options;
    options.fetch = Quick();
    // CheckExternal leaves these addresses out by their scheme, so they are not even counted.
    EXPECT_EQ(CheckExternal(c, options).addresses, 0u);
    // FetchAll is called directly here, past the selection made by CheckExternal, to show that it
    // refuses other schemes by itself. The refusal is a result with an error text, not an
    // exception.
    std::vector<FetchResult> r = FetchAll({{"file:///etc/passwd"}, {"nonsense"}}, Quick());
    EXPECT_EQ(r[0].error, "not a valid address");
    EXPECT_EQ(r[1].error, "not a valid address");
}

TEST(ExternalFetch, TlsWithTheTestsOwnAuthority) {
    // Declared before the server, so it is destroyed after it and the folder exists for as long as
    // the server runs.
    TempSite dir("TaviskTls");
    FaultServer server({"127.0.0.1"}, {"--tls-dir", dir.Root()});
    ASSERT_TRUE(server.Started());
    std::string url = server.Base() + "/ok";
    FetchOptions options = Quick();
    std::vector<FetchResult> untrusted = FetchAll({{url}}, options);
    // The TLS handshake fails before HTTP begins, so there is no status to report, only an error.
    EXPECT_EQ(untrusted[0].status, 0);
    EXPECT_NE(untrusted[0].error.find("certificate"), std::string::npos) << untrusted[0].error;
    // The only setting that differs from the first fetch, so the success below is due to the
    // authority alone.
    options.caFile = server.CaFile();
    std::vector<FetchResult> trusted = FetchAll({{url}}, options);
    EXPECT_EQ(trusted[0].status, 200) << trusted[0].error;
}

TEST(ExternalFetch, Ipv6Loopback) {
    // Some machines and containers have no IPv6, which says nothing about the fetcher, so the test
    // is skipped there.
    if (!HasIpv6Loopback())
        GTEST_SKIP() << "no ::1 here";
    FaultServer server({"::1"});
    ASSERT_TRUE(server.Started());
    std::vector<FetchResult> r = FetchAll({{server.Base() + "/status/404"}}, Quick());
    // At this level a 404 is simply an answer with a status. It is CheckExternal that turns it
    // into a broken link.
    EXPECT_EQ(r[0].status, 404);
}

TEST(ExternalFetch, ABrokenPipeWhileFetchingDoesNotEndTheProcess) {
    {
        // The inner block makes the guard end before the signals are examined. By default SIGPIPE
        // ends the process, so reaching the lines after the block is already half of the test.
        SigpipeGuard guard;
        pthread_kill(pthread_self(), SIGPIPE); // as a write to a reset TLS connection raises it
    }
    sigset_t pending;
    sigpending(&pending);
    // The guard must also use up the signal it held back: one left pending would strike as soon as
    // it was unblocked.
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(ExternalFetch, UserAgentNamesTheVersion) {
    // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
    // rest of the text free.
    EXPECT_EQ(DefaultUserAgent().rfind("tavisk/" TAVISK_VERSION, 0), 0u);
}

// The cache, through the whole check.
class ExternalCache : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
    // without a server.
    void SetUp() override { ASSERT_TRUE(server.Started()); }

    // Each call builds its options anew but uses the same cache path, so within a test the file is
    // all that carries over from one run to the next. The "cache" folder does not exist at first,
    // and the check has to create it.
    ExternalRun Run(SiteCheck& c, int64_t maxAge = 86400) {
        ExternalOptions options;
        options.fetch = Quick();
        options.cachePath = dir.Path("cache/external.sqlite");
        options.maxAgeSeconds = maxAge;
        return CheckExternal(c, options);
    }

    // One address for each outcome: ok, broken and moved.
    std::vector<std::string> Urls() const {
        return {server.Base() + "/ok", server.Base() + "/status/404", server.Base() + "/moved"};
    }

    // GoogleTest makes a new fixture object for every test, so each one starts with an empty cache
    // and a new server.
    TempSite dir{"TaviskCache"};
    FaultServer server{{"127.0.0.1"}};
};

TEST_F(ExternalCache, ASecondRunFetchesNothing) {
    SiteCheck first = Found(Urls());
    EXPECT_EQ(Run(first).fetched, 3u);
    // Kept for comparison: an unchanged total proves that the second run sent nothing, whatever
    // its own counters say.
    int asked = server.Total();
    SiteCheck second = Found(Urls());
    ExternalRun run = Run(second);
    EXPECT_EQ(run.fetched, 0u);
    EXPECT_EQ(run.fromCache, 3u);
    EXPECT_EQ(server.Total(), asked); // /stats is not counted
    EXPECT_EQ(second.externalBroken.size(), 1u);
    // Answers read from the file must equal the fetched ones in full, or the reports of a cached
    // run would differ.
    EXPECT_EQ(second.externalAnswers, first.externalAnswers);
    EXPECT_EQ(Outcome(second, server.Base() + "/moved"), "moved " + server.Base() + "/ok");
    SiteCheck stale = Found(Urls());
    EXPECT_EQ(Run(stale, 0).fetched, 3u); // max-age 0 asks again
    // A server in trouble, or none at all, is asked again next time.
    SiteCheck trouble = Found({server.Base() + "/status/500", "http://127.0.0.1:1/"});
    EXPECT_EQ(Run(trouble).fetched, 2u);
    SiteCheck again = Found({server.Base() + "/status/500", "http://127.0.0.1:1/"});
    // Unlike the 404 above, which came from the cache, a 500 and a refused connection may be gone
    // by the next run, so neither is answered from the cache.
    EXPECT_EQ(Run(again).fetched, 2u);
    EXPECT_EQ(again.externalBroken.size(), 2u);
}

TEST_F(ExternalCache, ADamagedFileIsSetAsideAndANewOneMade) {
    SiteCheck first = Found(Urls());
    Run(first);
    std::string path = dir.Path("cache/external.sqlite");
    // Read once, before the loop, so that the first damage is cut from a sound file.
    std::string bytes = ReadFile(path);
    // The first is a database cut short, whose beginning still looks right; the second is not a
    // database at all. SQLite can notice these at different moments, and both must end in the same
    // recovery.
    for (const std::string& damage : {bytes.substr(0, bytes.size() / 3), std::string(5000, 'x')}) {
        // The stream is a temporary that closes at the end of this statement, so the damage is on
        // disk before the next run opens the file.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << damage;
        SiteCheck c = Found(Urls());
        ExternalRun run = Run(c);
        ASSERT_EQ(run.warnings.size(), 1u);
        EXPECT_NE(run.warnings[0].find("damaged"), std::string::npos) << run.warnings[0];
        // Nothing is taken over from the damaged file: all three addresses are asked again.
        EXPECT_EQ(run.fetched, 3u);
        EXPECT_EQ(c.externalBroken.size(), 1u);
        SiteCheck again = Found(Urls());
        EXPECT_EQ(Run(again).fromCache, 3u); // the new one works
    }
}

TEST_F(ExternalCache, TwoRunsAtOnceShareIt) {
    std::vector<std::string> urls;
    for (int i = 0; i < 30; ++i)
        urls.push_back(server.Base() + "/slow/10?" + std::to_string(i));
    SiteCheck a = Found(urls);
    SiteCheck b = Found(urls);
    ExternalRun runA;
    ExternalRun runB;
    // Each thread has its own SiteCheck and ExternalRun, so the two share only the server and the
    // cache file. runB may be read only after the join.
    std::thread other([&] { runB = Run(b); });
    runA = Run(a);
    other.join();
    // Waiting for the other run's lock must not show up as a warning. The message is evaluated
    // only on failure, so warnings[0] is not touched when the list is empty.
    EXPECT_TRUE(runA.warnings.empty()) << runA.warnings[0];
    EXPECT_TRUE(runB.warnings.empty()) << runB.warnings[0];
    SiteCheck later = Found(urls);
    EXPECT_EQ(Run(later).fromCache, urls.size());
}

TEST_F(ExternalCache, NotAFileGivesAWarningAndNoCache) {
    dir.MakeDir("cache");
    // Opening a pipe can block until something opens its other end, so a check that simply opened
    // this path could hang.
    dir.MakeFifo("cache/external.sqlite");
    SiteCheck c = Found(Urls());
    ExternalRun run = Run(c);
    ASSERT_EQ(run.warnings.size(), 1u);
    // Losing the cache costs only the saving: every address is still fetched.
    EXPECT_EQ(run.fetched, 3u);
}

// The command line: the reports in every format, --fail-on, and nothing fetched unasked.
class ExternalCli : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Started());
        std::string b = server.Base();
        site.Write("index.htm", "<a href=\"" + b + "/ok\">a</a>\n<a href=\"" + b +
                                    "/status/404\">b</a>\n<a href=\"" + b +
                                    "/moved\">c</a>\n<a href=\"" + b + "/status/404\">d</a>\n");
    }

    int Scan(std::vector<std::string> args) {
        out.str("");
        err.str("");
        // Without a cache each scan really asks the server, so the request counts below mean
        // something. The streams are emptied first, so that `out` and `err` hold the latest scan
        // only.
        args.insert(args.begin(), {"--check", "--no-external-cache"});
        args.push_back(site.Path("index.htm"));
        return runScan(args, out, err);
    }

    TempSite site{"TaviskExtCli"};
    FaultServer server{{"127.0.0.1"}};
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(ExternalCli, TextReportAndFailOn) {
    std::string b = server.Base();
    // Broken links alone do not change the exit code; that takes --fail-on, as the second scan
    // shows with 1.
    EXPECT_EQ(Scan({"--external"}), 0);
    EXPECT_NE(out.str().find("external-broken: 1\n  " + b +
                             "/status/404  (404 Not Found)\n"
                             "    index.htm:2  " +
                             b + "/status/404\n    index.htm:4  " + b +
                             "/status/404\n"
                             "redirected: 1\n  " +
                             b + "/moved  (moved to: " + b + "/ok)\n    index.htm:3  " + b +
                             "/moved\n"),
              std::string::npos)
        << out.str();
    // Three addresses make four requests, because following /moved asks for /ok once more.
    EXPECT_EQ(server.Total(), 4); // once each, whatever the number of referrers
    EXPECT_EQ(Scan({"--external", "--fail-on", "external-broken", "--report", "broken"}), 1);
    EXPECT_NE(out.str().find("external-broken: 1\n"), std::string::npos);
    EXPECT_EQ(out.str().find("redirected"), std::string::npos);
}

TEST_F(ExternalCli, IgnoredAddressesAreNotAsked) {
    // The server's port is not known beforehand, so a wildcard stands in its place.
    EXPECT_EQ(Scan({"--external", "--ignore", "http://127.0.0.1:*/status/*"}), 0);
    EXPECT_NE(out.str().find("external-broken: 0\n"), std::string::npos) << out.str();
    EXPECT_EQ(server.Requests("HEAD /status/404"), 0);
    // The pattern covers only /status/, so the other addresses are still asked.
    EXPECT_EQ(server.Requests("HEAD /moved"), 1);
}

TEST_F(ExternalCli, AnUnreadableCertificateFileStopsTheCheck) {
    // The file was never written. The exit code 2 sets a check that could not start apart from one
    // that found faults, which gives 1.
    EXPECT_EQ(Scan({"--external", "--external-ca", site.Path("none.pem")}), 2);
    EXPECT_NE(err.str().find("is not a file that can be read"), std::string::npos) << err.str();
    EXPECT_EQ(server.Total(), 0);
}

TEST_F(ExternalCli, TheProgressLineCountsAddresses) {
    out.str("");
    err.str("");
    // Called directly because Scan() does not pass the last argument, which the progress line
    // needs. That is also why the streams are emptied by hand above.
    runScan({"--check", "--no-external-cache", "--external", site.Path("index.htm")}, out, err,
            true);
    // Three and not four: the address linked twice is counted once.
    EXPECT_NE(err.str().find(" of 3 addresses checked"), std::string::npos) << err.str();
}

TEST_F(ExternalCli, NothingIsFetchedUnasked) {
    // Asking for the list of external links in the report is not a request to fetch them.
    EXPECT_EQ(Scan({"--report", "broken,external"}), 0);
    EXPECT_EQ(server.Total(), 0);
    EXPECT_EQ(out.str().find("external-broken"), std::string::npos);
    // The site's settings may ask for it.
    site.Write("tavisk-check.toml", "external = true\n");
    // No option is given, so the settings file written into the site's folder is the only thing
    // that can have turned fetching on.
    EXPECT_EQ(Scan({}), 0);
    EXPECT_NE(out.str().find("external-broken: 1\n"), std::string::npos) << out.str() << err.str();
    EXPECT_GT(server.Total(), 0);
}

TEST_F(ExternalCli, EveryFormatNamesTheStatus) {
    struct FormatCase {
        const char* format;
        const char* expected;
    };
    const FormatCase kFormats[] = {
        {"json", "\"external-broken\": [\n"},
        {"json", "\"status\": \"404 Not Found\", \"finalUrl\": \"\""},
        {"sarif", "{\"ruleId\": \"external-broken\", \"ruleIndex\": 8, \"level\": \"error\""},
        {"sarif", "answers 404 Not Found"},
        {"junit", "type=\"external-broken\""},
        {"github", "index.htm,line=2,col=1,title=tavisk%3A Broken external link::"},
        {"github", "redirected: "},
    };
    for (const FormatCase& f : kFormats) {
        // The exit code is not looked at, as only the text matters here. Each entry scans afresh,
        // even when two share a format.
        Scan({"--external", "--fail-on", "external-broken", "--format", f.format});
        EXPECT_NE(out.str().find(f.expected), std::string::npos) << f.format << "\n" << out.str();
    }
    std::string html = site.Path("report.html");
    Scan({"--external", "--html-report", html});
    // The HTML report goes to a file of its own, so it is read from there and not from `out`.
    std::string page = ReadFile(html);
    EXPECT_NE(page.find("Broken external links"), std::string::npos);
    EXPECT_NE(page.find("404 Not Found"), std::string::npos);
    EXPECT_NE(page.find("moved to: <a href=\"" + server.Base() + "/ok\">"), std::string::npos);
}

TEST(ExternalOptions, BadValuesAreRefused) {
    struct BadCase {
        std::vector<std::string> args;
        const char* error;
    };
    // Each entry breaks one rule: a missing --check, a zero, a fraction, an unknown unit, an empty
    // value after "=", and an unknown name. For the last, the error is expected to list the names
    // that are allowed.
    const BadCase kCases[] = {
        {{"--external", "x.htm"}, "--external belongs to --check"},
        {{"--check", "--external-jobs", "0", "x.htm"}, "--external-jobs must be a whole number"},
        {{"--check", "--external-timeout", "1.5", "x.htm"}, "--external-timeout must be"},
        {{"--check", "--external-max-age", "3w", "x.htm"}, "--external-max-age must be an age"},
        {{"--check", "--external-ca=", "x.htm"}, "--external-ca needs a file"},
        {{"--check", "--fail-on", "external-dead", "x.htm"}, "external-broken, redirected"},
    };
    for (const BadCase& c : kCases) {
        // New for every case, so that nothing a refused parse left behind can affect the next one.
        ScanOptions options;
        std::string error;
        // args[1] labels a failure, so every case needs at least two arguments.
        EXPECT_FALSE(ParseScanOptions(c.args, options, error)) << c.args[1];
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    ScanOptions options;
    std::string error;
    ASSERT_TRUE(
        ParseScanOptions({"--check", "--external-max-age", "12h", "x.htm"}, options, error));
    // The age is kept in seconds: "12h" becomes 43200.
    EXPECT_EQ(options.externalMaxAge, 12 * 3600);
}

} // namespace
