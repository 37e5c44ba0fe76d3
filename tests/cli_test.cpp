// tavisk-scan: arguments, whole outputs and exit status.

#include "cli/formats.h"
#include "cli/htmlreport.h"
#include "cli/optiontable.h"
#include "cli/scancli.h"
#include "site/disk.h"
#include "site/node.h"
#include "site/scanstate.h"
#include "tests/support/files.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Standard output and errors are kept apart so that a test can compare either one exactly.
struct ScanRun {
    int status;
    std::string out, err;
};

// Runs the command line in this process, so state such as the node ids and the working folder
// carries over from one call to the next. The fourth argument of runScan is left at its default,
// which draws no progress line; the exact comparisons of err depend on that.
ScanRun Scan(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = runScan(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(Cli, BadUsageNamesTheArgumentAndExits2) {
    // mentions is a part of the message, enough to show which argument is blamed. x.htm is created
    // nowhere here, so a refusal has to come from the arguments and not from opening the file.
    // Values are given both as "--max-link 0" and as "--max-link=10000001", since the two
    // spellings must be checked alike.
    struct {
        std::vector<std::string> args;
        const char* mentions;
    } cases[] = {
        {{}, "missing START_FILE"},
        {{"--max-link", "0", "x.htm"}, "'0'"},
        {{"--max-link=10000001", "x.htm"}, "'10000001'"},
        {{"--max-link", "12a", "x.htm"}, "'12a'"},
        {{"x.htm", "--max-link"}, "needs a value"},
        {{"--check", "--ignore=", "x.htm"}, "--ignore needs a value"},
        {{"--format", "xml", "x.htm"}, "'xml'"},
        {{"--format", "sarif", "x.htm"}, "belong to --check"},
        {{"--order", "wide", "x.htm"}, "--order must be depth or shortest, not 'wide'"},
        {{"--colour", "x.htm"}, "'--colour'"},
        {{"-x", "x.htm"}, "'-x'"},
        {{"--jobs", "0", "x.htm"}, "--jobs must be a whole number from 1 to 256, not '0'"},
        {{"--jobs=many", "x.htm"}, "not 'many'"},
        {{"--write", "x.htm"}, "--write belongs to --fix and --move"},
        {{"--fix", "case", "--check", "x.htm"}, "tavisk-scan: --fix does not take --check"},
        {{"--sitemap", "--move", "a", "b", "x.htm"}, "--move does not take --sitemap"},
        {{"--fix", "case", "--move", "a", "b", "x.htm"}, "--fix and --move do not go together"},
        {{"--fix", "case", "--jobs", "x", "x.htm"}, "--jobs must be a whole number"},
        {{"--move", "a", "", "x.htm"}, "--move needs OLD and NEW, neither of them empty"},
        {{"--undo", ""}, "--undo needs ROOT_DIR"},
        {{"--undo", "--list", "1", "r/"}, "--undo --list needs ROOT_DIR"},
        {{"--move", "a", "b", "", "r/"}, "START_FILE must not be empty"},
        {{"--fix", "case", "x.htm", ""}, "ROOT_DIR must not be empty"},
        {{"--quiet=yes", "x.htm"}, "takes no value"},
        {{"a.htm", "root/", "extra"}, "'extra'"},
        {{"--by-page", "x.htm"}, "--by-page belongs to the text report of --check"},
        {{"--check", "--by-page", "--format", "json", "x.htm"}, "--by-page belongs to"},
        {{"--check", "--by-page", "--format=sarif", "x.htm"}, "--by-page belongs to"},
        {{"--watch", "x.htm"}, "tavisk-scan: --watch belongs to --check"},
        {{"--check", "--watch", "--format", "junit", "x.htm"}, "--watch belongs to --check"},
        {{"--check", "--watch=1", "x.htm"}, "option '--watch' takes no value"},
        {{"--check", "--site-url", "ftp://example.org/", "x.htm"}, "'ftp://example.org/'"},
        {{"--check", "--site-url=example.org/docs/", "x.htm"}, "http or https address"},
        {{"--site-url", "https://example.org/", "x.htm"}, "--site-url belongs to --check"},
        {{"--path-base", "x", "x.htm"}, "--path-base belongs to --check"},
        {{"--no-config", "x.htm"}, "--no-config belongs to --check"},
    };
    for (const auto& c : cases) {
        ScanRun r = Scan(c.args);
        EXPECT_EQ(r.status, 2) << c.mentions;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        // Bad usage leaves standard output empty, so a consumer in a pipe gets no partial result.
        EXPECT_EQ(r.out, "");
    }
    // --help and --version are answered without a START_FILE, whose absence is an error in the
    // first case above.
    EXPECT_EQ(Scan({"--help"}).status, 0);
    EXPECT_EQ(Scan({"--version"}).out, "tavisk-scan " TAVISK_VERSION "\n");
}

TEST(Cli, PrintsTheTreeWithKinds) {
    TempSite site;
    // Sub\Page.htm and sub/page.htm lead to the same file, as the backslash counts as a slash and
    // case is folded. The first one met is opened up in the tree and the second becomes a repeat.
    site.Write("index.htm", "<a href=\"Sub\\Page.htm\"><a href=\"http://x.org/\"><a href=\"#t\">"
                            "<a href=\"gone.htm\"><a href=\"sub/page.htm\">");
    site.Write("sub/page.htm", "<img src=\"../pic.gif\">");
    site.Write("pic.gif", "");
    ScanRun r = Scan({site.Path("index.htm")});
    // A missing target is shown in the tree but does not fail a plain scan; that is left to
    // --check.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "index.htm  [page]\n"
                     "  sub/page.htm  [page]\n"
                     "    pic.gif  [picture]\n"
                     "  http://x.org/  [external]\n"
                     "  #  [anchor]\n"
                     "  gone.htm  [other, missing]\n"
                     "  sub/page.htm  [repeat]\n");
    EXPECT_EQ(r.err, "");
}

TEST(Cli, TsvEscapesTextFields) {
    TempSite site;
    // The tab is part of the name and has to come out as \t, or it would split the field. The
    // backslash is a path separator and comes out as a slash, so it needs no escape.
    site.Write("index.htm", "<a href=\"a\tb\\c.htm\">");
    ScanRun r = Scan({"--format", "tsv", site.Path("index.htm"), site.Root()});
    std::string root = site.LowerRoot();
    // Ids depend on the nodes made before in this process: check the shape instead.
    std::istringstream lines(r.out);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    // The 20 is the size of index.htm, the length of the text written above. Searching from the
    // tab after the id leaves the id itself out of the comparison.
    EXPECT_NE(
        first.find("\t0\t1\t1\t20\t" + root + "index.htm\tindex.htm\t" + root + "\tindex.htm"),
        std::string::npos);
    EXPECT_NE(second.find("\t1\t0\t1\t0\t" + root + "a\\tb/c.htm\tc.htm\t" + root +
                          "a\\tb/\ta\\tb/c.htm"),
              std::string::npos);
}

// Each byte a field escapes, at every place of a field a few words of eight long, and bytes
// near them that are written as they are: a fast search over whole words must miss none and
// flag none wrongly.
TEST(Cli, TsvEscapesAByteWhereverItStands) {
    // The bytes that stay as they are sit close to the escaped ones: \x0e is one above \r, [ and ]
    // are on either side of the backslash, and \xdc is the backslash with its top bit set. A
    // search that mixes up neighbours or ignores the top bit would flag them.
    const std::vector<std::pair<char, std::string>> bytes = {
        {'\t', "\\t"},    {'\n', "\\n"}, {'\r', "\\r"}, {'\\', "\\\\"},   {'\x01', "\x01"},
        {'\x0e', "\x0e"}, {'[', "["},    {']', "]"},    {'\x7f', "\x7f"}, {'\xdc', "\xdc"}};
    for (const auto& [byte, written] : bytes) {
        // Twenty places cover two full words of eight and a tail of four, so the byte stands at
        // each offset in a word and also in the rest that fills no word.
        for (size_t at = 0; at < 20; ++at) {
            std::string name(20, 'n');
            name[at] = byte;
            ScanState scan;
            tre* node = new tre(&scan.m_pRoot, "x.htm", "/nowhere/", 0);
            // The name is set directly, after the constructor, so that the raw byte reaches
            // WriteTsv unchanged.
            node->m_strName = name;
            std::ostringstream out;
            WriteTsv(scan, out);
            delete node;
            // The tabs at both ends make this a test of the whole field. For a tab at place 3 it
            // is a tab, nnn, a backslash and t, sixteen n and a tab.
            std::string want = "\t" + name.substr(0, at) + written + name.substr(at + 1) + "\t";
            EXPECT_NE(out.str().find(want), std::string::npos) << int(byte) << " at " << at;
        }
    }
}

TEST(Cli, ExitStatusTellsOfOpenFailuresAndTheLimit) {
    TempSite site;
    site.Write("index.htm", "<a href=a.htm ><a href=b.htm >");
    site.Write("a.htm", "");
    site.Write("b.htm", "");
    // The root is given here as well, and the message names the start file by its lower-cased
    // path.
    ScanRun missing = Scan({site.Path("nothere.htm"), site.Root()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Invalid Open: " + site.LowerRoot() + "nothere.htm\n");
    // With two links and a limit of 1 the scan stops early and says so; the singular "link"
    // belongs to the text. A limit of 3 is enough for this site, and the status is then 0.
    ScanRun cut = Scan({"--max-link", "1", site.Path("index.htm")});
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.err, "The limit of 1 link was reached!\n");
    // --quiet takes away the message but not the status, so a script can still see that the result
    // is cut short.
    ScanRun quiet = Scan({"--quiet", "--max-link", "1", site.Path("index.htm")});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(Scan({"--max-link", "3", site.Path("index.htm")}).status, 0);
}

// The real file system, but one folder's listing fails.
struct UnlistableFolder : disk::FileSystem {
    // Compared as a whole string, so it has to be spelled as the scan asks for it, with the
    // trailing slash.
    std::string folder;
    // For the chosen folder the base class is not called and out stays untouched; false alone
    // reports the failure.
    bool List(const std::string& path, std::vector<disk::RawEntry>& out) override {
        return path != folder && FileSystem::List(path, out);
    }
};

TEST(Cli, AFolderThatCannotBeListedIsToldAndExits1) {
    TempSite site;
    site.Write("index.htm", "<a href=\"sub/\">");
    site.Write("sub/index.htm", "");
    UnlistableFolder fs;
    fs.folder = site.Path("sub/");
    // The file system is set for the whole process, so it has to be reset right after the scan: fs
    // is a local and the pointer must not outlive this function.
    disk::SetFileSystem(&fs);
    ScanRun r = Scan({"--format", "tsv", site.Path("index.htm")});
    disk::SetFileSystem(nullptr);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot list the folder: " + site.LowerRoot() + "sub/\n");
}

// Runs the command line as a user who is not root (root lists any folder) in a child
// process; its stdout and status, or a status of -1 when no such user can be taken on.
ScanRun ScanAsNobody(const std::vector<std::string>& args) {
    // Without root's rights the scan can run right here, and err is then filled in. The result
    // from the child process has an empty err, so callers can test only the status and the output.
    if (::geteuid() != 0)
        return Scan(args);
    // The pipe is made before the fork so that both processes hold its ends; each closes the one
    // it does not use.
    int out[2];
    if (::pipe(out) != 0)
        return {-1, "", ""};
    pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        // The group goes first, because after setuid the process no longer has the right to change
        // it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(255);
        ScanRun r = Scan(args);
        // The child leaves by _exit, so it runs none of the exit handlers and flushes none of the
        // buffers it copied from the test program. Its status carries two extra meanings: 255 when
        // the user could not be changed, 254 when the output was not written in full.
        ssize_t written = ::write(out[1], r.out.data(), r.out.size());
        ::_exit(written == ssize_t(r.out.size()) ? r.status : 254);
    }
    ::close(out[1]);
    // The loop ends when no process holds the write end any more, which is why the parent closed
    // its own copy first. Reading before waiting matters too: a child with more output than the
    // pipe holds would otherwise block in write while the parent blocks in waitpid.
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit code and counts as -1, like the two codes from 254
    // up. The caller treats them all as "could not run".
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return {code >= 254 ? -1 : code, text, ""};
}

// The check: a page in a folder that cannot be listed (mode 0) is not known to be missing.
TEST(CliCheck, APageInAFolderThatCannotBeListedIsUnreadableNotBroken) {
    // gone.htm lies in the root, which can be listed, so its absence is certain and it is broken.
    // The two pages below sub/ exist, but the unprivileged user can not tell.
    TempSite site("CliUnlisted");
    site.Write("index.htm", "<a href=\"sub/page.htm\"></a><a href=\"sub/deep/x.htm\"></a>"
                            "<a href=\"gone.htm\"></a>");
    site.Write("sub/page.htm", "");
    site.Write("sub/deep/x.htm", "");
    // The other user needs to get into the root and read index.htm, whatever modes the temporary
    // folder was made with. sub is closed last, after its files are in place.
    ASSERT_EQ(::chmod(site.Root().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(site.Path("index.htm").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(site.Path("sub").c_str(), 0), 0);
    ScanRun r = ScanAsNobody(
        {"--check", "--quiet", "--report", "broken,unreadable", site.Path("index.htm")});
    ::chmod(site.Path("sub").c_str(), 0755); // for the clean-up
    // The skip comes after the mode of sub is restored, so the clean-up also works when the test
    // is skipped.
    if (r.status == -1)
        GTEST_SKIP() << "no unprivileged user to run as";
    // The 1 comes from gone.htm, since broken fails a check by default.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "broken: 1\n  gone.htm\n    index.htm:1  gone.htm\nunreadable: 2\n"
                     "  sub/deep/x.htm  (sub/ can not be listed)\n"
                     "  sub/page.htm  (sub/ can not be listed)\n");
}

// Control bytes in references and file names reach the terminal as "?" in the tree and in
// the messages; the tsv keeps its own escapes.
TEST(Cli, TheTreeKeepsControlBytesOffTheTerminal) {
    TempSite site;
    // Both names hold terminal sequences: the first would set the window title and the second
    // would clear the screen if printed raw.
    site.Write("index.htm", "<a href=\"\x1b]0;owned\x07.htm\"><a href=\"\x1b[2J.htm\">");
    site.Write("\x1b[2J.htm", "");
    site.MakeFifo("\x1b[2j.htm"); // the exact lower-case name wins: a page that cannot be opened
    ScanRun r = Scan({site.Path("index.htm")});
    // A control byte becomes one "?", and the printable rest of the sequence stays, which makes it
    // harmless text. ESC and BEL in the first name give the two marks around "]0;owned".
    EXPECT_EQ(r.out, "index.htm  [page]\n"
                     "  ?]0;owned?.htm  [other, missing]\n"
                     "  ?[2j.htm  [page]\n");
    EXPECT_EQ(r.err, "Invalid Open: " + site.LowerRoot() + "?[2j.htm\n");
    ScanRun tsv = Scan({"--format", "tsv", site.Path("index.htm")});
    // The tsv escapes tab, newline, carriage return and backslash; other control bytes go through,
    // so a reader gets the real name.
    EXPECT_NE(tsv.out.find("\x1b]0;owned\x07.htm"), std::string::npos);
}

TEST(Cli, RootDirIsLowerCasedAndGetsItsTrailingSlash) {
    TempSite site("CliRoot");
    site.Write("Web/Index.htm", "<a href=\"/Other.htm\">");
    site.Write("Web/other.htm", "");
    // The root is given without its slash and with a capital. The link /Other.htm starts at this
    // root, not at the file system's, and finds other.htm despite the case.
    std::string root = site.Path("Web");
    ScanRun r =
        Scan({"--format", "json", "--start-name", "Index.htm", site.Path("Web/Index.htm"), root});
    EXPECT_EQ(r.status, 0);
    // Paths in the output are lower-cased as a whole, so the expected ones are built from
    // LowerRoot and "web/", although the folder on disk is Web.
    std::string lower = site.LowerRoot() + "web/";
    EXPECT_NE(r.out.find("\"root\": \"" + lower + "\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"path\": \"" + lower + "other.htm\""), std::string::npos);
    EXPECT_NE(r.out.find("\"kind\": 1, \"kindName\": \"page\", \"scanned\": true"),
              std::string::npos);
}

TEST(Cli, OrderShortestGoesIntoEveryOutput) {
    TempSite site("CliOrder");
    // c.htm can be reached in two ways: straight from index.htm, or through a.htm and b.htm. Depth
    // first meets the long way first and hangs p.gif below it at level 4; the shortest order gives
    // the direct link the page and marks the other one a repeat.
    site.Write("index.htm", "<a href=a.htm ><a href=c.htm >");
    site.Write("a.htm", "<a href=b.htm >");
    site.Write("b.htm", "<a href=c.htm >");
    site.Write("c.htm", "<img src=p.gif >");
    site.Write("p.gif", "");
    std::string start = site.Path("index.htm");
    EXPECT_EQ(Scan({start}).out, "index.htm  [page]\n"
                                 "  a.htm  [page]\n"
                                 "    b.htm  [page]\n"
                                 "      c.htm  [page]\n"
                                 "        p.gif  [picture]\n"
                                 "  c.htm  [repeat]\n");
    ScanRun tree = Scan({"--order", "shortest", start});
    EXPECT_EQ(tree.status, 0);
    EXPECT_EQ(tree.out, "index.htm  [page]\n"
                        "  a.htm  [page]\n"
                        "    b.htm  [page]\n"
                        "      c.htm  [repeat]\n"
                        "  c.htm  [page]\n"
                        "    p.gif  [picture]\n");
    // The listing runs in id order, ids consecutive, levels those of the tree above.
    ScanRun tsv = Scan({"--order=shortest", "--format", "tsv", start});
    std::istringstream lines(tsv.out);
    std::string line, levels;
    // Ids go on counting over the scans of one process, so the first id read becomes the base and
    // the rest are checked against it.
    int first = -1, count = 0;
    while (std::getline(lines, line)) {
        int id = std::stoi(line);
        if (first < 0)
            first = id;
        EXPECT_EQ(id, first + count++) << line;
        // The level is the field after the first tab. Taking one character is enough because the
        // levels here stay below ten.
        levels += line.substr(line.find('\t') + 1, 1);
    }
    // Read against the tree above: index.htm 0, a.htm 1, b.htm 2, the repeat of c.htm 3, c.htm
    // itself 1, p.gif 2.
    EXPECT_EQ(levels, "012312");
    ScanRun json = Scan({"--order", "shortest", "--format", "json", start});
    // Kind 2 is the picture. The repeat at level 3 stands before p.gif at level 2, as in the tree.
    EXPECT_LT(json.out.find("\"level\": 3"), json.out.find("\"level\": 2, \"kind\": 2"));
    // The site map's rows have one cell more than the deepest level: four, not five.
    std::string map = site.Root() + "map.html";
    EXPECT_EQ(Scan({"--order", "shortest", "--sitemap=" + map, start}).status, 0);
    std::string html = ReadFile(map);
    size_t row = html.find("<tr>");
    // Without a row the substr below would be called with npos and throw, so the test stops here
    // first.
    ASSERT_NE(row, std::string::npos);
    std::string firstRow = html.substr(row, html.find("</tr>", row) - row);
    size_t cells = 0;
    // The search goes on one character past the last match, so each closing tag in the row is
    // counted once.
    for (size_t at = firstRow.find("</td>"); at != std::string::npos;
         at = firstRow.find("</td>", at + 1))
        ++cells;
    EXPECT_EQ(cells, 4u) << firstRow;
    // The check reads every reachable page whatever the order.
    EXPECT_EQ(Scan({"--check", "--order", "shortest", start}).out, Scan({"--check", start}).out);
}

TEST(Cli, ProgressLineShowsTheDepthInShortestPathOrder) {
    TempSite site("CliDepth");
    site.Write("index.htm", "<a href=a.htm >");
    site.Write("a.htm", "");
    std::ostringstream out, err;
    // The last argument says that the errors go to a terminal, which turns the progress line on
    // although err is a string stream.
    runScan({"--order", "shortest", site.Path("index.htm")}, out, err, true);
    // The line starts with a carriage return and the sequence that erases to the end of the line,
    // so a shorter text leaves nothing of a longer one behind. Only the start is compared, as more
    // updates may follow.
    EXPECT_EQ(err.str().rfind("\r\x1b[K2  depth 1  a.htm\r", 0), 0u) << err.str();
    std::ostringstream depthFirst;
    runScan({site.Path("index.htm")}, out, depthFirst, true);
    EXPECT_EQ(depthFirst.str().rfind("\r\x1b[K2  a.htm\r", 0), 0u) << depthFirst.str();
}

TEST(Cli, JsonStringsStayValidForAnyBytes) {
    EXPECT_EQ(JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
    EXPECT_EQ(JsonString("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
    EXPECT_EQ(JsonString("caf\xE9"), "\"caf\\udce9\"");
    // These three bytes would be the UTF-8 form of U+D800. As that is not allowed, they are
    // treated as three stray bytes and escaped one by one.
    EXPECT_EQ(JsonString("\xED\xA0\x80"), "\"\\udced\\udca0\\udc80\""); // no surrogates in UTF-8
}

} // namespace

namespace {

TEST(CliCheck, ReportsAndFailOn) {
    TempSite site("CliCheck");
    site.Write("index.htm", "<a href=\"gone.htm\">\n<a href=\"Page.htm\">");
    site.Write("page.htm", "");
    site.Write("lost.txt", "abc");
    std::ostringstream out, err;
    // A broken link fails the check by default.
    EXPECT_EQ(runScan({"--check", site.Path("index.htm")}, out, err), 1);
    // Without --report six reports are printed, empty ones with a count of 0, so a reader sees
    // that they were made.
    EXPECT_EQ(
        out.str(),
        "broken: 1\n  gone.htm\n    index.htm:1  gone.htm\nanchors: 0\n"
        "orphans: 1\n  lost.txt  3 bytes\ncase: 1\n"
        "  Page.htm  (on disk: page.htm)\n    index.htm:2  Page.htm\nlocal: 0\nunreadable: 0\n");
    // Collects the output of the runs below, which are checked by their status alone.
    std::ostringstream out2;
    // The failing set is independent of the printed one: broken is not asked for in --report but
    // may still fail the run.
    EXPECT_EQ(
        runScan({"--check", "--report", "case", "--fail-on", "broken,case", site.Path("index.htm")},
                out2, err),
        1);
    EXPECT_EQ(runScan({"--check", "--fail-on", "anchors", site.Path("index.htm")}, out2, err), 0);
    EXPECT_EQ(runScan({"--check", "--fail-on", "none", site.Path("index.htm")}, out2, err), 0);
    // none stands for the empty set and can not be combined with a report name, so this is bad
    // usage. --fail-on without --check and an unknown report name end the same way.
    EXPECT_EQ(runScan({"--check", "--fail-on", "none,broken", site.Path("index.htm")}, out2, err),
              2);
    EXPECT_EQ(runScan({"--fail-on", "none", site.Path("index.htm")}, out2, err), 2);
    EXPECT_EQ(runScan({"--check", "--fail-on", "nothing", site.Path("index.htm")}, out2, err), 2);
}

TEST(CliCheck, IgnoreAndHtmlReport) {
    TempSite site("CliReport");
    // Three links on three lines: one plainly missing, one for --ignore to drop, and one whose
    // entities decode to a<b>.htm, a name that must be escaped again in the HTML report.
    site.Write("index.htm", "<a href=\"gone.htm\"></a>\n<a href=\"old/x.htm\"></a>\n"
                            "<a href=\"a&lt;b&gt;.htm\"></a>");
    site.Write("lost.txt", "abc");
    std::string report = site.Path("report.html");
    ScanRun r = Scan({"--check", "--ignore", "old/*", "--ignore=*.txt", "--html-report", report,
                      site.Path("index.htm")});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(
        r.out,
        "broken: 2\n  a<b>.htm\n    index.htm:3  a<b>.htm\n  gone.htm\n"
        "    index.htm:1  gone.htm\nanchors: 0\norphans: 0\ncase: 0\nlocal: 0\nunreadable: 0\n");
    std::string html = ReadFile(report);
    EXPECT_NE(html.find("a&lt;b&gt;.htm"), std::string::npos); // escaped, never markup
    EXPECT_EQ(html.find("a<b>"), std::string::npos);
    // The page's name links to its file URL, so the report can be opened from any folder.
    EXPECT_NE(html.find("<a href=\"" + FileUrl(site.Path("index.htm")) + "\">index.htm</a>"),
              std::string::npos);
    // Written again into the root, the report does not count as an orphan of the site.
    r = Scan({"--check", "--ignore=old/*", "--html-report", report, site.Path("index.htm")});
    // lost.txt is back because *.txt is no longer ignored. The count stays at 1 although
    // report.html of the first run now lies in the root and nothing links to it.
    EXPECT_NE(r.out.find("orphans: 1\n  lost.txt"), std::string::npos) << r.out;
}

TEST(CliCheck, FailuresAreReported) {
    TempSite site("CliCheckFail");
    site.Write("index.htm", "<a href=\"index.htm\">");
    ScanRun missing = Scan({"--check", site.Path("nothere.htm")});
    EXPECT_EQ(missing.status, 3); // the check could not run
    // The check names the file as it was typed; the plain scan lower-cases it.
    EXPECT_EQ(missing.err, "tavisk-scan: cannot open " + site.Path("nothere.htm") +
                               ": No such file or directory\n");
    // The text report is complete before the run ends with 3, so a failed HTML report does not
    // cost the user the findings.
    ScanRun unwritable = Scan(
        {"--check", "--html-report", site.Path("no/such/folder/r.html"), site.Path("index.htm")});
    EXPECT_EQ(unwritable.status, 3);
    EXPECT_NE(unwritable.out.find("broken: 0"), std::string::npos); // the text report still comes
    EXPECT_NE(unwritable.err.find("can not be written"), std::string::npos) << unwritable.err;
    // The first list is spelled out as a vector of strings so that the braces have a type to
    // deduce; the others convert to it.
    for (std::vector<std::string> args : {std::vector<std::string>{"--ignore", "x", "a.htm"},
                                          {"--check", "--html-report=", "a.htm"},
                                          {"--html-report", "r.html", "a.htm"}})
        EXPECT_EQ(Scan(args).status, 2) << args[0];
}

TEST(CliCheck, ProgressLineOnlyOnATerminal) {
    TempSite site("CliProgress");
    site.Write("index.htm", "<a href=\"a.htm\">");
    site.Write("a.htm", "");
    std::ostringstream out, err;
    runScan({"--check", site.Path("index.htm")}, out, err, true);
    EXPECT_NE(err.str().find("2 of 2 pages read"), std::string::npos) << err.str();
    // The last four bytes are the carriage return and the three of the erase sequence, so the
    // shell prompt starts on an empty line.
    EXPECT_EQ(err.str().substr(err.str().size() - 4), "\r\x1b[K"); // cleared at the end
    std::ostringstream piped;
    runScan({"--check", site.Path("index.htm")}, out, piped, false);
    EXPECT_EQ(piped.str(), "");
}

// Bytes that are not UTF-8 are shown as the text \xE9 and not dropped, which keeps the page valid
// and two such names distinct. Valid sequences of two or four bytes pass unchanged.
TEST(CliCheck, HtmlTextAndFileUrls) {
    struct {
        const char* in;
        const char* shown;
    } texts[] = {
        {"plain", "plain"},
        {"<b>&\"", "&lt;b&gt;&amp;&quot;"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"caf\xE9", "caf\\xE9"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"}, // a surrogate is no UTF-8
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(ShownHtml(t.in), t.shown) << t.in;
    // Slashes stay, since they divide the path. An unescaped # or ? would start a fragment or a
    // query, and a bare % would be read as an escape.
    EXPECT_EQ(FileUrl("/a b/#?%\xE9.htm"), "file:///a%20b/%23%3F%25%E9.htm");
}

} // namespace

namespace {

// 0 clean, 1 a --fail-on report lists something (and is printed), 2 bad usage, 3 the check
// could not run; paths below the root and --ignore hold however start file and root are typed.
TEST(CliCheck, ExitStatusTellsFaultsFromFailures) {
    TempSite site("CliStatus");
    site.Write("index.htm", "<a href=\"drafts/gone.htm\"></a><a href=\"lost.htm\"></a>");
    // --report chooses what is printed, not what fails: broken still fails the run by default.
    EXPECT_EQ(Scan({"--check", "--report", "anchors", site.Path("index.htm")}).status, 1);
    EXPECT_EQ(Scan({"--check", "--report", "anchors", "--fail-on", "none", site.Path("index.htm")})
                  .status,
              0);
    // With all targets ignored no finding is left, so nothing can fail.
    EXPECT_EQ(Scan({"--check", "--ignore", "*", site.Path("index.htm")}).status, 0);
    ScanRun failed =
        Scan({"--check", "--report", "anchors", "--fail-on", "broken", site.Path("index.htm")});
    EXPECT_EQ(failed.status, 1);
    // The failing report is printed although --report left it out; otherwise the status would have
    // no visible reason. It comes before anchors, in the fixed order of the reports.
    EXPECT_EQ(failed.out, "broken: 2\n  drafts/gone.htm\n    index.htm:1  drafts/gone.htm\n"
                          "  lost.htm\n    index.htm:1  lost.htm\nanchors: 0\n");
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--check", "--format", "tsv", site.Path("index.htm")},
          {"--check", "--sitemap", site.Path("index.htm")}})
        EXPECT_EQ(Scan(args).status, 2) << args[1];
    EXPECT_EQ(Scan({"--check", site.Path("none.htm")}).status, 3);
    // The start file and root typed with "." and "..": the same paths, and --ignore matches.
    const std::string& root = site.Root();
    // The last part of the root's path. The search starts before the trailing slash, which stays
    // in the result: "/tmp/x/" gives "x/". The paths below so contain a double slash too, another
    // spelling to be evened out.
    std::string folder = root.substr(root.rfind('/', root.size() - 2) + 1);
    for (std::vector<std::string> typed : {std::vector<std::string>{root + "./index.htm"},
                                           {root + "index.htm", root + "../" + folder + "/."},
                                           {root + "../" + folder + "/./index.htm", root + "."}}) {
        std::vector<std::string> args = {"--check", "--report", "broken", "--ignore", "drafts/*"};
        // The typed paths go last, the start file and then, where given, the root.
        args.insert(args.end(), typed.begin(), typed.end());
        ScanRun r = Scan(args);
        EXPECT_EQ(r.out, "broken: 1\n  lost.htm\n    index.htm:1  lost.htm\n") << typed[0];
    }
}

} // namespace

namespace {

// --clean-urls: "about" and "about/" are served by about.html first, as static hosts do.
TEST(CliCheck, CleanUrlsAndTheJsonHeader) {
    TempSite site("CliClean");
    // about can be served by two files, docs by its folder alone and gone by none.
    site.Write("index.htm", "<a href=\"about\"></a><a href=\"about/\"></a><a href=\"docs\"></a>"
                            "<a href=\"gone\"></a>");
    site.Write("about.html", "");
    site.Write("about/index.htm", "");
    site.Write("docs/index.htm", "");
    ScanRun plain = Scan({"--check", "--report", "broken,orphans", site.Path("index.htm")});
    // Without the option the folder's start file serves both about and about/, so nothing leads to
    // about.html.
    EXPECT_EQ(plain.out, "broken: 1\n  gone\n    index.htm:1  gone\n"
                         "orphans: 1\n  about.html  0 bytes\n");
    ScanRun clean =
        Scan({"--check", "--clean-urls", "--report", "broken,orphans", site.Path("index.htm")});
    // Now about.html takes both links and about/index.htm becomes the orphan. docs has no
    // docs.html and still falls back to its folder.
    EXPECT_EQ(clean.out, "broken: 1\n  gone\n    index.htm:1  gone\n"
                         "orphans: 1\n  about/index.htm  0 bytes\n");
    EXPECT_EQ(Scan({"--clean-urls", site.Path("index.htm")}).status, 2);
    ScanRun json =
        Scan({"--check", "--format", "json", "--report", "broken,case", site.Path("index.htm")});
    // The text is compared up to the first finding. The 3 pages are index.htm and the start files
    // of about and docs; the totals hold the two chosen reports, and settings is null because no
    // settings file was read.
    EXPECT_EQ(json.out.substr(0, json.out.find("\"broken\": [")),
              "{\n  \"version\": \"" TAVISK_VERSION "\",\n  \"format\": 1,\n  \"root\": \"" +
                  site.Root() +
                  "\",\n  \"settings\": null,\n  \"pagesRead\": 3,\n  \"totals\": {\"broken\": 1, "
                  "\"case\": 0},\n  ");
}

// Runs in `folder` for its lifetime, then goes back.
class WorkingFolder {
public:
    // The old folder is saved in the initialiser, before the body changes it. The working folder
    // belongs to the whole process, so later tests would run in the wrong place if it were not put
    // back.
    explicit WorkingFolder(const std::string& folder) : m_old(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(m_old); }
    // A copy would set the folder back a second time, possibly after someone else has changed it.
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path m_old;
};

// tavisk-check.toml: --config names it; else the working folder's, else the root's; the JSON
// header names the one read.
TEST(CliCheck, SettingsFileIsFoundWhereTheJobRuns) {
    TempSite site("CliConfig");
    site.Write("site/index.htm", "<a href=\"gone.htm\"></a><a href=\"drafts/x.htm\"></a>");
    // The two files found by themselves ignore opposite links, so the one link left in the report
    // tells which file was read.
    site.Write("site/tavisk-check.toml", "ignore = \"gone.htm\"\n");
    site.Write("tavisk-check.toml", "ignore = \"drafts/*\"\n");
    site.Write("other.toml", "fail-on = \"none\"\n");
    // Declared after site and so destroyed before it: the process leaves the folder before it is
    // removed.
    WorkingFolder here(site.Root());
    // Cuts from the key to the next comma. This holds for null and for a quoted path without a
    // comma.
    auto settingsOf = [](const ScanRun& r) {
        size_t at = r.out.find("\"settings\": ");
        return r.out.substr(at, r.out.find(',', at) - at);
    };
    struct Case {
        std::vector<std::string> options;
        std::string settings; // as the JSON header names it
        std::string broken;   // the one target listed broken
        int status;
    };
    // Without options the working folder's file wins over the root's. other.toml ignores nothing
    // but fails on none, which gives 0 although links are broken. --no-config skips both files, so
    // the default applies and the status is 1. A relative --config comes back as a full path.
    const Case cases[] = {
        {{}, "\"" + site.Path("tavisk-check.toml") + "\"", "gone.htm", 1},
        {{"--config", "site/tavisk-check.toml"},
         "\"" + site.Path("site/tavisk-check.toml") + "\"",
         "drafts/x.htm",
         1},
        {{"--config", "other.toml"}, "\"" + site.Path("other.toml") + "\"", "", 0},
        {{"--no-config"}, "null", "", 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--check", "--format", "json", "--report", "broken"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("site/index.htm");
        ScanRun r = Scan(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(settingsOf(r), "\"settings\": " + c.settings);
        // An empty broken means that the case does not name a single target, as both links are
        // then broken.
        if (!c.broken.empty()) {
            EXPECT_NE(r.out.find("\"target\": \"" + c.broken + "\""), std::string::npos) << r.out;
        }
    }
    // With the working folder's file gone, the one in the site's root is next.
    std::filesystem::remove(site.Path("tavisk-check.toml"));
    EXPECT_EQ(settingsOf(Scan({"--check", "--format", "json", "site/index.htm"})),
              "\"settings\": \"" + site.Path("site/tavisk-check.toml") + "\"");
    ScanRun missing = Scan({"--check", "--config", "none.toml", "site/index.htm"});
    // A settings file that can not be opened counts as bad usage, 2, while a start file that can
    // not be opened gives 3 in a check.
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "tavisk-scan: cannot open none.toml: No such file or directory\n");
    // --config and --no-config contradict each other and are refused before the file x is looked
    // for.
    EXPECT_EQ(Scan({"--check", "--config", "x", "--no-config", "site/index.htm"}).status, 2);
    EXPECT_EQ(Scan({"--config", "other.toml", "site/index.htm"}).status, 2);
}

} // namespace

namespace {

// The findings grouped by referring page: pages in the order of their paths, each page's
// findings in line order with their report, target and reference; what has no referring page
// (orphans, unreadable pages) follows as in the text report.
TEST(CliCheck, ByPageGroupsTheFindingsByReferringPage) {
    TempSite site("CliByPage");
    site.Write("index.htm", "<a href=\"b.htm\"></a><a href=\"gone.htm\"></a>\n"
                            "<a href=\"https://example.org/\"></a><a href=\"B.HTM#x\"></a>\n"
                            "<img src=\"\">\n");
    site.Write("b.htm",
               "<a href=\"gone.htm\"></a>\n<iframe/></iframe>\n<a href=\"index.htm#no\"></a>");
    // Nothing links to a/c.htm, so it is an orphan and is not read; its own broken link appears
    // nowhere below.
    site.Write("a/c.htm", "<a href=\"../gone.htm\"></a>");
    site.Write("index.htm.bak", "x");
    site.Write("lone.png", "x");
    ScanRun r = Scan({"--check", "--by-page", "--report",
                      "broken,anchors,orphans,case,external,markup", site.Path("index.htm")});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "by page: 2\n"
                     "  b.htm\n"
                     "    1  broken  gone.htm  gone.htm\n"
                     "    2  markup  b.htm  <iframe/>\n"
                     "    3  anchors  index.htm#no  index.htm#no\n"
                     "  index.htm\n"
                     "    1  broken  gone.htm  gone.htm\n"
                     "    2  anchors  b.htm#x  B.HTM#x\n"
                     "    2  case  B.HTM  B.HTM#x\n"
                     "    2  external  https://example.org/  https://example.org/\n"
                     "    3  broken  empty source  src=\"\"\n"
                     "orphans: 3\n"
                     "  a/c.htm  26 bytes\n  index.htm.bak  1 bytes\n  lone.png  1 bytes\n");
    // The default reports, and a failing report printed even when not asked for.
    ScanRun failing = Scan({"--check", "--by-page", "--report", "orphans", "--fail-on", "broken",
                            site.Path("index.htm")});
    EXPECT_EQ(failing.status, 1);
    // The broken findings come in by way of --fail-on, grouped by page like reports that were
    // asked for. The cut at "orphans:" leaves out the part tested above.
    EXPECT_EQ(failing.out.substr(0, failing.out.find("orphans:")),
              "by page: 2\n  b.htm\n    1  broken  gone.htm  gone.htm\n  index.htm\n"
              "    1  broken  gone.htm  gone.htm\n    3  broken  empty source  src=\"\"\n");
    // Without the option, the text report is the one it always was.
    EXPECT_EQ(
        Scan({"--check", "--report", "broken", "--fail-on", "broken", site.Path("index.htm")}).out,
        "broken: 2\n  gone.htm\n    index.htm:1  gone.htm\n    b.htm:1  gone.htm\n"
        "  empty source\n    index.htm:3  src=\"\"\n");
}

// The HTML page: more than ten referrers of a target fold into <details>, ten do not; the
// external addresses are in it unless --report chose the reports; the view by page lists what
// the text report by page would.
TEST(CliCheck, HtmlReportFoldsLongListsAndHasAViewByPage) {
    // Eleven links to eleven.htm and ten to ten.htm, one on either side of the limit for folding.
    // Both targets are missing, which gives 21 broken findings.
    TempSite site("CliHtmlFold");
    std::string links;
    for (int i = 0; i < 11; ++i)
        links +=
            "<a href=\"eleven.htm\"></a>\n" + std::string(i < 10 ? "<a href=\"ten.htm\">\n" : "");
    site.Write("index.htm", links + "<a href=\"https://example.org/x\"></a>");
    std::string report = site.Path("report.html");
    ASSERT_EQ(Scan({"--check", "--quiet", "--html-report", report, site.Path("index.htm")}).status,
              1);
    std::string html = ReadFile(report);
    // Captures html by reference, so after html is read again the same lambda counts in the new
    // text.
    auto count = [&html](const std::string& what) {
        size_t n = 0;
        for (size_t at = html.find(what); at != std::string::npos; at = html.find(what, at + 1))
            ++n;
        return n;
    };
    // One fold in the whole page means that ten.htm, with its ten referrers, is listed openly.
    EXPECT_EQ(count("<details>"), 1u) << html;
    EXPECT_NE(html.find("<h3>eleven.htm</h3>\n<details><summary>11 referrers</summary>\n<ul>"),
              std::string::npos);
    EXPECT_NE(html.find("<h3>ten.htm</h3>\n<ul>"), std::string::npos);
    EXPECT_NE(html.find("<section id=\"external\">"), std::string::npos);
    EXPECT_NE(html.find("<section id=\"pages\">\n<h2>By page <span class=\"count\">1</span>"),
              std::string::npos);
    // Eleven and ten references make 21 rows, one for each reference and not one for each target.
    EXPECT_EQ(count("<td>broken</td>"), 21u);
    EXPECT_EQ(count("<td>external</td>"), 0u); // not in the text report, so not by page
    ASSERT_EQ(Scan({"--check", "--quiet", "--report", "broken", "--html-report", report,
                    site.Path("index.htm")})
                  .status,
              1);
    html = ReadFile(report);
    EXPECT_EQ(html.find("<section id=\"external\">"), std::string::npos);
    // Here the reports are chosen by the settings file and external is among them, so the text
    // report by page would list it and the HTML view does too. The section above was there without
    // being chosen, hence no rows then.
    site.Write("tavisk-check.toml", "report = \"broken,external\"\n");
    ASSERT_EQ(Scan({"--check", "--quiet", "--html-report", report, site.Path("index.htm")}).status,
              1);
    html = ReadFile(report);
    EXPECT_EQ(count("<td>external</td>"), 1u);
}

} // namespace

namespace {

// --site-url: links to the site's own address are its files, in every report; the same from
// the site's settings file, which the command line replaces.
TEST(CliCheck, SiteUrlChecksTheSitesOwnAddressesAsItsFiles) {
    TempSite site("CliSiteUrl");
    // The five links try one thing each: a host in other case with a good anchor, a missing file,
    // a file name in other case, http where only https is given, and an anchor that does not
    // exist.
    site.Write("index.htm", "<a href=\"https://Example.org/docs/a.htm#x\"></a>\n"
                            "<a href=\"https://example.org/docs/gone.htm\"></a>\n"
                            "<a href=\"https://example.org/docs/A.HTM\"></a>\n"
                            "<a href=\"http://example.org/docs/b.htm\"></a>\n"
                            "<a href=\"https://example.org/docs/a.htm#nowhere\"></a>");
    site.Write("a.htm", "<p id=\"x\">");
    site.Write("b.htm", "only http links here");
    const std::vector<std::string> reports = {"--check", "--report",
                                              "broken,anchors,orphans,case,external"};
    // The varying options go between the fixed ones and the start file, which has to stay last.
    auto run = [&](std::vector<std::string> more) {
        more.insert(more.begin(), reports.begin(), reports.end());
        more.push_back(site.Path("index.htm"));
        return Scan(more);
    };
    // Targets are named as paths below the root, references as the full address that was written,
    // so a user can find them in the source. b.htm is an orphan because its one link uses http and
    // so counts as external.
    const std::string own = "broken: 1\n  gone.htm\n"
                            "    index.htm:2  https://example.org/docs/gone.htm\n"
                            "anchors: 1\n  a.htm#nowhere\n"
                            "    index.htm:5  https://example.org/docs/a.htm#nowhere\n"
                            "orphans: 1\n  b.htm  20 bytes\n"
                            "case: 1\n  A.HTM  (on disk: a.htm)\n"
                            "    index.htm:3  https://example.org/docs/A.HTM\n"
                            "external: 1\n  http://example.org/docs/b.htm\n"
                            "    index.htm:4  http://example.org/docs/b.htm\n";
    // The address is given without its trailing slash here and with it further down; both must
    // give the same report.
    ScanRun given = run({"--site-url", "https://example.org/docs"});
    EXPECT_EQ(given.status, 1) << given.err;
    EXPECT_EQ(given.out, own);
    // http and https of the host are one site only when both are given.
    ScanRun both =
        run({"--site-url", "https://example.org/docs/", "--site-url=HTTP://example.org/docs/"});
    EXPECT_NE(both.out.find("orphans: 0\n"), std::string::npos) << both.out;
    EXPECT_NE(both.out.find("external: 0\n"), std::string::npos) << both.out;
    // Without it every such link is an external address.
    EXPECT_NE(run({}).out.find("broken: 0\nanchors: 0\norphans: 2\n"), std::string::npos);
    site.Write("tavisk-check.toml", "site-url = \"https://example.org/docs/\"\n");
    EXPECT_EQ(run({}).out, own);
    // The command line replaces the address from the file and does not add to it: all five links
    // are external again.
    EXPECT_NE(run({"--site-url", "https://other.example/"}).out.find("external: 5\n"),
              std::string::npos);
}

} // namespace

namespace {

// The HTML report replaces only a report of its own, unless --force: never a page of the site.
TEST(CliCheck, TheHtmlReportKeepsAFileTaviskDidNotWrite) {
    TempSite site("CliReportGuard");
    site.Write("index.htm", "<a href=\"about.htm\"></a>");
    site.Write("about.htm", "<p>the page</p>");
    // The report is aimed at a page of the site, the mistake that must not cost the user the page.
    std::vector<std::string> onPage = {"--check", "--html-report", site.Path("about.htm"),
                                       site.Path("index.htm")};
    ScanRun kept = Scan(onPage);
    // Unlike a report path that can not be written, this is refused before the text report
    // appears: the status is 3 and the output is empty.
    EXPECT_EQ(kept.status, 3);
    EXPECT_EQ(kept.out, "");
    EXPECT_EQ(kept.err,
              "tavisk-scan: " + site.Path("about.htm") +
                  " is not a report written by tavisk; it is kept (--force replaces it)\n");
    EXPECT_EQ(ReadFile(site.Path("about.htm")), "<p>the page</p>");
    // A report of its own is replaced; --force replaces any file.
    std::string report = site.Path("report.html");
    // The first run creates the file and the second has to recognise it as a report of its own, or
    // a repeated check would fail.
    ASSERT_EQ(Scan({"--check", "--html-report", report, site.Path("index.htm")}).status, 0);
    ASSERT_EQ(Scan({"--check", "--html-report", report, site.Path("index.htm")}).status, 0);
    // --force goes in after --check and ahead of --html-report, so it does not separate that
    // option from its value.
    onPage.insert(onPage.begin() + 1, "--force");
    EXPECT_EQ(Scan(onPage).status, 0);
    EXPECT_EQ(ReadFile(site.Path("about.htm")).rfind("<!DOCTYPE html>", 0), 0u);
    // --force by itself, without the check and its report, has nothing to replace and is bad
    // usage.
    EXPECT_EQ(Scan({"--force", site.Path("index.htm")}).status, 2);
    // --format text is the text report, as the help says.
    EXPECT_EQ(Scan({"--check", "--format", "text", site.Path("index.htm")}).out,
              Scan({"--check", site.Path("index.htm")}).out);
}

} // namespace

namespace {

// The short forms, --jobs in every mode, options before the mode's word, a folder as the start
// file, and a start file outside its root.
TEST(Cli, OneCommandLineForEveryMode) {
    TempSite site("CliModes");
    site.Write("site/index.html", "<a href=\"Page.htm\"></a>");
    site.Write("site/page.htm", "");
    site.Write("other/x.htm", "");
    const std::string start = site.Path("site/index.html");
    EXPECT_EQ(Scan({"-h"}).out, Scan({"--help"}).out);
    EXPECT_EQ(Scan({"-V"}).out, "tavisk-scan " TAVISK_VERSION "\n");
    ScanRun full = Scan({start});
    // Neither --quiet nor the number of jobs may change the tree itself.
    EXPECT_EQ(Scan({"-q", "--jobs", "1", start}).out, full.out);
    // A folder is listed by the scan, its start file in it; it stands for its start file in the
    // check and the repairs.
    EXPECT_EQ(Scan({site.Path("site")}).out.rfind("site  [folder]\n  site/index.html  [page]\n", 0),
              0u);
    ScanRun check = Scan({"--check", "--jobs=2", start});
    // The folder is given with its slash here; the check goes straight to the start file in it and
    // prints the same as for the file.
    EXPECT_EQ(Scan({"--check", site.Path("site/")}).out, check.out);
    ScanRun fix = Scan({"--quiet", "--jobs", "2", "--fix", "case", site.Path("site")});
    // Without --write the repair only prints the change as a diff and ends with 1, because there
    // is something to repair.
    EXPECT_EQ(fix.status, 1) << fix.err;
    EXPECT_NE(fix.out.find("+<a href=\"page.htm\"></a>"), std::string::npos) << fix.out;
    EXPECT_EQ(fix.err, ""); // --quiet: no summary
    // A start file outside the root is bad usage in every mode, named with the root.
    const std::string outside = site.Path("other/x.htm");
    const std::string root = site.Path("site/");
    for (std::vector<std::string> args : {std::vector<std::string>{outside, root},
                                          {"--check", outside, root},
                                          {"--fix", "case", outside, root},
                                          {"--move", "a", "b", outside, root}}) {
        ScanRun r = Scan(args);
        EXPECT_EQ(r.status, 2) << args[0];
        // The message is the same in the four modes, so the test of start file against root has to
        // come before any of them begins its work.
        EXPECT_EQ(r.err, "tavisk-scan: START_FILE " + outside + " is not inside ROOT_DIR " + root +
                             "\nTry 'tavisk-scan --help'.\n");
    }
    // The way over ".." is worked out before the comparison with the root, so the file counts as
    // inside. Page.htm differs in case alone, which does not fail a check by default.
    EXPECT_EQ(Scan({"--check", site.Path("site/../site/index.html"), root}).status, 0);
    ScanRun missing = Scan({"--fix", "case", site.Path("site/none.htm")});
    // The repairs report a start file that can not be opened with 2, where the check uses 3.
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "tavisk-scan: cannot open " + site.Path("site/none.htm") +
                               ": No such file or directory\n");
}

} // namespace

namespace {

// Every declared option is in the help, and refused by its own name in a mode where it means
// nothing.
TEST(Cli, EveryDeclaredOptionIsInTheHelpAndRefusedByNameElsewhere) {
    const std::string help = Scan({"--help"}).out;
    // Runs over the table of declared options itself, so an option added there is tested without a
    // change here. modes is a set of bits, one for each mode that takes the option.
    for (size_t i = 0; i < kOptionDeclCount; ++i) {
        const OptionDecl& decl = kOptionDecls[i];
        std::string name = LongName(decl);
        EXPECT_NE(help.find(name), std::string::npos) << name;
        std::vector<std::string> given = {name};
        // --jobs and --site-url get values that are valid for them, because a bad value would be
        // refused first and hide the message about the mode. For the others "v" is enough, as the
        // mode is what gets refused.
        if (decl.takes == Takes::Value)
            given.push_back(name == "--jobs" ? "2" : name == "--site-url" ? "https://a.org/" : "v");
        auto run = [&given](std::vector<std::string> args) {
            // Inserts before the last argument, so x.htm stays the start file and the option keeps
            // its value.
            args.insert(args.end() - 1, given.begin(), given.end());
            return Scan(args);
        };
        // --move and --undo are left out because they choose a mode themselves and get another
        // message, such as "--fix and --move do not go together".
        if (!(decl.modes & kFixMode) && name != "--move" && name != "--undo") {
            ScanRun r = run({"--fix", "case", "x.htm"});
            EXPECT_EQ(r.err,
                      "tavisk-scan: --fix does not take " + name + "\nTry 'tavisk-scan --help'.\n");
        }
        // Equality picks the options that belong to the check and nowhere else. --check itself is
        // left out, as it is what switches the mode on.
        if (decl.modes == kCheckMode && name != "--check") {
            ScanRun r = run({"x.htm"});
            EXPECT_NE(r.err.find("tavisk-scan: " + name + " belongs to"), std::string::npos)
                << r.err;
        }
        // What is left are options of the plain scan alone: no bit for the check, the repair, the
        // move or the undo. Options with one of the last three bits are not tested against this
        // message.
        if (!(decl.modes & kCheckMode) && !(decl.modes & (kFixMode | kMoveMode | kUndoMode))) {
            ScanRun r = run({"--check", "x.htm"});
            EXPECT_EQ(r.status, 2) << name;
            EXPECT_NE(r.err.find(name + " does not go with --check"), std::string::npos) << r.err;
        }
    }
}

} // namespace
