// A site's tavisk-check.toml: what it may hold, the errors that name its line, and how the
// command line and the check take it.

#include "cli/checksettings.h"
#include "cli/scancli.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unistd.h>

namespace {

TEST(CheckSettings, ReadsEveryKeyInEitherListForm) {
    CheckSettings s;
    std::string error;
    ASSERT_TRUE(
        ParseCheckSettings("# the site's own\nignore = \"drafts/*\"\n"
                           "fail-on = [\"broken\", \"case\"]\nreport = \"broken,anchors\"\n"
                           "start-name = \"index.html\"\n"
                           "site-url = [\"https://example.org/\", \"http://example.org\"]\n",
                           "t.toml", s, error))
        << error;
    EXPECT_EQ(*s.siteUrls,
              (std::vector<std::string>{"https://example.org/", "http://example.org"}));
    EXPECT_EQ(*s.ignore, std::vector<std::string>{"drafts/*"});
    EXPECT_EQ(*s.failOn, (ReportSet{"broken", "case"}));
    EXPECT_EQ(*s.reports, (ReportSet{"broken", "anchors"}));
    EXPECT_EQ(*s.startName, "index.html");

    // An empty list is a value, not an absent key: fail-on = [] leaves a set that is present and
    // empty, while the keys the text does not mention stay unset. A caller can so tell "fail on
    // nothing" from "not said".
    CheckSettings empty;
    ASSERT_TRUE(ParseCheckSettings("fail-on = []\n", "t.toml", empty, error));
    EXPECT_TRUE(empty.failOn->empty());
    EXPECT_FALSE(empty.ignore || empty.reports || empty.startName);
}

TEST(CheckSettings, AnUnknownKeyOrABadValueNamesItsLine) {
    struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"ignore = []\nfail_on = [\"broken\"]", "t.toml:2: unknown key 'fail_on'"},
        {"\n[checks]\nbroken = true", "t.toml:2: unknown key 'checks'"},
        {"report = [\"broken\",\n  \"brokn\"]", "t.toml:2: 'report' names no report 'brokn'"},
        {"\n\nfail-on = \"broken,nothing\"", "t.toml:3: 'fail-on' names no report 'nothing'"},
        {"fail-on = 1", "t.toml:1: 'fail-on' must be a list of reports"},
        {"ignore = [\"a\", \"\"]", "t.toml:1: 'ignore' must be a glob"},
        {"ignore = [\"a\",\n 7]", "t.toml:2: 'ignore' must be a glob"},
        {"start-name = \"\"", "t.toml:1: 'start-name' must be"},
        {"start-name = [\"a\"]", "t.toml:1: 'start-name' must be"},
        {"site-url = \"ftp://example.org/\"", "t.toml:1: 'site-url' must be an http or https"},
        {"site-url = [\"https://a.org/\",\n \"example.org/docs/\"]", "t.toml:2: 'site-url'"},
        {"report = \"broken\"\nreport = \"case\"", "t.toml:2: "}, // a key given twice
        {"\nignore = [\"unclosed\"", "t.toml:2: "},               // TOML syntax
        {"ignore = \"bad \xff byte\"", "t.toml:1: "},             // TOML is UTF-8
    };
    for (const auto& c : cases) {
        CheckSettings s;
        std::string error;
        EXPECT_FALSE(ParseCheckSettings(c.text, "t.toml", s, error)) << c.text;
        // rfind from position 0 can match at the start alone, so this is a prefix test. For the
        // last three cases it pins the place and leaves the wording after it open.
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << c.text << "\n -> " << error;
    }
}

struct CheckRun {
    int status;
    std::string out, err;
};

// args is a copy, so --check can go in front without touching the caller's list. The run takes
// place in this process and its working folder: a tavisk-check.toml there would be read instead of
// the site's own, so these tests need a working folder without one.
CheckRun Check(std::vector<std::string> args) {
    std::ostringstream out, err;
    args.insert(args.begin(), "--check");
    int status = runScan(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(CheckSettings, TheFileFillsInWhatTheCommandLineLeavesOut) {
    TempSite site("CheckSettings");
    // The links react to different settings: gone.htm is missing, Page.htm differs from the file
    // in case, and sub/ depends on the start name that serves a folder.
    site.Write("index.htm", "<a href=\"gone.htm\"></a>\n<a href=\"Page.htm\"></a>\n"
                            "<a href=\"sub/\"></a>");
    site.Write("page.htm", "");
    site.MakeDir("sub");
    site.Write("sub/start.htm", "");
    site.Write("old.txt", "abc");
    site.Write("tavisk-check.toml", "report = [\"broken\", \"orphans\"]\nfail-on = \"case\"\n"
                                    "ignore = [\"*.txt\"]\nstart-name = \"start.htm\"\n");
    std::string start = site.Path("index.htm");

    // From the file: two reports, the folder served by start.htm, old.txt and the settings
    // file itself no orphans, and a case trap fails the run: it is shown though the report
    // list leaves it out.
    CheckRun r = Check({start});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "broken: 1\n  gone.htm\n    index.htm:1  gone.htm\norphans: 0\ncase: 1\n"
                     "  Page.htm  (on disk: page.htm)\n    index.htm:2  Page.htm\n");

    // Each option given replaces the file's value.
    r = Check({"--report", "orphans", "--fail-on", "anchors", "--ignore", "nothing", "--start-name",
               "index.htm", start});
    // --ignore nothing brings old.txt back, and with index.htm as the start name sub/ no longer
    // leads to sub/start.htm, so both are orphans. The missing gone.htm does not fail the run,
    // since anchors is the one report that may and it finds nothing.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "orphans: 2\n  old.txt  3 bytes\n  sub/start.htm  0 bytes\n");
}

TEST(CheckSettings, ABadFileStopsTheCheckWithItsPathAndLine) {
    TempSite site("CheckSettingsBad");
    site.Write("index.htm", "");
    site.Write("tavisk-check.toml", "report = \"broken\"\nfial-on = \"broken\"\n");
    CheckRun r = Check({site.Path("index.htm")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The whole message is compared, the list of known keys included, so a key added to the parser
    // must be added here too.
    EXPECT_EQ(r.err, "tavisk-scan: " + site.Path("tavisk-check.toml") +
                         ":2: unknown key 'fial-on' (known: ignore, fail-on, report, start-name, "
                         "site-url, external, clean-urls)\n");

    // Something that is not a regular file is never opened (a FIFO would block the read).
    TempSite fifo("CheckSettingsFifo");
    fifo.Write("index.htm", "");
    fifo.MakeFifo("tavisk-check.toml");
    r = Check({fifo.Path("index.htm")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("tavisk-check.toml is not a regular file"), std::string::npos) << r.err;

    // Only the check reads it: a plain scan goes on.
    std::ostringstream out, err;
    EXPECT_EQ(runScan({"--format", "tsv", site.Path("index.htm")}, out, err), 0) << err.str();
}

// Hostile files are refused before the TOML library reads them: it goes as deep as the nesting,
// and a huge (or sparse) file is never read whole.
TEST(CheckSettings, AFileTooLargeOrNestedTooDeepIsRefusedNamingTheLimit) {
    // A key of 50,001 parts nests without a single bracket, so the depth count has to follow dots
    // as well.
    std::string dotted;
    for (int i = 0; i < 50000; ++i)
        dotted += "a.";
    // A null says marks text that must parse. 40 braces and 40 brackets are each below 64 but make
    // 80 together, so both kinds share one count. Brackets in a string, dots in a comment and dots
    // in a multi-line string do not nest. The last text has 11 + (1048576 - 12) + 3 = 1048578
    // bytes, two more than 1 << 20.
    struct {
        std::string text;
        const char* says;
    } cases[] = {
        {dotted + "b = 1\n", ":1: nested deeper than 64 levels"},
        {"x = 1\na = " + std::string(100000, '[') + std::string(100000, ']') + "\n",
         ":2: nested deeper than 64 levels"},
        {"a = " + std::string(40, '{') + std::string(40, '[') + "\n",
         ":1: nested deeper than 64 levels"},
        {"report = \"" + std::string(100000, '[') + "\"\n", ":1: 'report' names no report"},
        {"# " + std::string(100000, '.') + "\nreport = 'broken'\n", nullptr},
        {"ignore = \"\"\"\n" + std::string(100, '.') + "\"\"\"\n", nullptr},
        {"ignore = ['" + std::string((1 << 20) - 12, 'x') + "']\n",
         ": larger than 1 MB, the most a settings file may be"},
    };
    for (const auto& c : cases) {
        CheckSettings s;
        std::string error;
        bool ok = ParseCheckSettings(c.text, "t.toml", s, error);
        if (!c.says) {
            EXPECT_TRUE(ok) << error;
            continue;
        }
        EXPECT_FALSE(ok) << c.says;
        // The message may quote a text of 100,000 bytes, so a failure prints its first 200 alone.
        EXPECT_NE(error.find(c.says), std::string::npos) << error.substr(0, 200);
    }
    TempSite site("CheckSettingsHuge");
    site.Write("index.htm", "");
    site.Write("tavisk-check.toml", "");
    // The file grows to 2 GB without being written. The cast comes before the shift because 1 <<
    // 31 does not fit a 32-bit int.
    ASSERT_EQ(::truncate(site.Path("tavisk-check.toml").c_str(), off_t(1) << 31), 0);
    CheckRun r = Check({site.Path("index.htm")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tavisk-scan: " + site.Path("tavisk-check.toml") +
                         ": larger than 1 MB, the most a settings file may be\n");
}

} // namespace
