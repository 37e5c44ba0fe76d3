// Moves: a file or folder moved with every reference form to it and in it rewritten, moved
// back to the same bytes; moves refused whole; writes that fail part way undone.

#include "check/repair.h"
#include "check/sitecheck.h"
#include "cli/scancli.h"
#include "site/disk.h"
#include "tests/support/files.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Every regular file below the root by its path there, and every folder as "path/".
Files Tree(const TempSite& site) {
    // Paths are cut at the length of the root, which ends in a slash, so keys read "docs/a.htm"
    // and two sites with different roots can be compared entry by entry. Folders are entries too,
    // so a comparison also notices a folder that was made or removed.
    Files files;
    for (const auto& e : fs::recursive_directory_iterator(site.Root())) {
        std::string rel = e.path().string().substr(site.Root().size());
        // The link test has to come first: is_directory() follows a symbolic link, and so would
        // reading the file. A link is recorded by its target instead, so replacing a link with a
        // copy of the file it points to shows as a difference.
        if (e.is_symlink())
            files[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            files[rel + "/"] = "";
        else
            files[rel] = ReadFile(e.path().string());
    }
    return files;
}

// Drops each entry whose path starts with the prefix. The map is taken by value, so the caller's
// copy stays whole. "new/" as prefix takes out the folder's own entry "new/" along with all below
// it.
Files Without(Files files, const std::string& prefix) {
    for (auto it = files.begin(); it != files.end();)
        it = it->first.rfind(prefix, 0) == 0 ? files.erase(it) : std::next(it);
    return files;
}

// What one run of the command gave. In these tests status 0 is a complete run, 1 a run that left
// references unrewritten or stopped at a failed write, and 2 a request refused before anything was
// changed.
struct Outcome {
    int status;
    std::string out, err;
};

// Runs the command line's own entry point in this process, so options, messages and exit status
// are tested together with the move. No shell takes part, so names with spaces need no quoting
// here.
Outcome Move(const std::string& from, const std::string& to, const std::string& start, bool write,
             const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{"--move", from, to, start};
    // The option goes in at index 1, giving "--move --write from to start". Without it the run is
    // dry: the patch goes to out and the summary to err, while a writing run puts its summary in
    // out.
    if (write)
        args.insert(args.begin() + 1, "--write");
    args.insert(args.end(), more.begin(), more.end());
    std::ostringstream out, err;
    int status = runScan(args, out, err);
    return {status, out.str(), err.str()};
}

// The same for paths given below the site's root, with the site's index.htm as the start page.
Outcome Move(const TempSite& site, const std::string& from, const std::string& to, bool write) {
    return Move(site.Path(from), site.Path(to), site.Path("index.htm"), write);
}

// Orphans by their path below the root, in the form MovedRel() takes, so that the lists from
// before and after a move can be compared.
std::set<std::string> OrphanPaths(const SiteCheck& check, const std::string& root) {
    std::set<std::string> paths;
    for (const Orphan& o : check.orphans)
        paths.insert(BelowRoot(o.path, root));
    return paths;
}

// Where a path stands after the move. It changes if it is the moved path itself or lies below it:
// with "img" moved to "pictures/all", "img/p.png" becomes "pictures/all/p.png". The slash in the
// test keeps a neighbour such as "img2/p.png" out.
std::string MovedRel(const std::string& rel, const std::string& from, const std::string& to) {
    if (rel == from || rel.rfind(from + "/", 0) == 0)
        return to + rel.substr(from.size());
    return rel;
}

// One move and the site it is made in. All paths are relative to the root, and from and to may
// name a file or a folder. The pages in expected are spelled out byte for byte; files not listed
// there are still checked, against the plan.
struct MoveCase {
    const char* name;
    Files files;
    const char* from;
    const char* to;
    Files expected; // pages after the move, by their path after it
};

// A page in UTF-16 of the given order, with its byte order mark.
std::string Utf16(std::u16string_view text, bool bigEndian) {
    // The mark alone tells a reader the byte order: FE FF for the high byte first, FF FE for the
    // low byte first.
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : text) {
        // Each code unit becomes two bytes, so é (00E9) is written 00 E9 or E9 00. A character
        // beyond the first 65536 arrives as two surrogate units and needs no case of its own. Zero
        // bytes are appended as single characters, so they do not end the string.
        char hi = char(u >> 8), lo = char(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

// In these texts @ROOT@ becomes the site's root folder, which starts and ends with a slash. Some
// rows need a second look. A '#' in a new name is written %23, or it would start a fragment. In
// the page moved to x/y/ the base "../" stays and now means x/, so "docs/a.htm" becomes
// "../docs/a.htm". After the move to "deep/er/docs" the link "../docs/b.htm" still holds, because
// the folder's last name is the same.
const MoveCase kForms[] = {
    {"href with query and fragment, root-relative",
     {{"index.htm", "<a href=\"docs/a.htm?x=1#s\">a</a>\n<a href=\"/docs/a.htm#s\">r</a>\n"},
      {"docs/a.htm", "<p id=s><a href=\"../index.htm\">home</a>"}},
     "docs/a.htm",
     "guide/b.htm",
     {{"index.htm", "<a href=\"guide/b.htm?x=1#s\">a</a>\n<a href=\"/guide/b.htm#s\">r</a>\n"},
      {"guide/b.htm", "<p id=s><a href=\"../index.htm\">home</a>"}}},
    {"src unquoted and srcset candidates, CRLF",
     {{"index.htm", "<p>\r\n<img src=img/p.png srcset=\"img/p.png 1x,img/q.png 2x\">\r\n</p>"},
      {"img/p.png", "p"},
      {"img/q.png", "q"}},
     "img",
     "pictures/all",
     {{"index.htm", "<p>\r\n<img src=pictures/all/p.png "
                    "srcset=\"pictures/all/p.png 1x,pictures/all/q.png 2x\">\r\n</p>"}}},
    {"style attribute and element",
     {{"index.htm", "<div style=\"background:url('img/p.png')\"></div>"
                    "<style>@import \"css/s.css\"; p{background:url( img/p.png )}</style>"},
      {"img/p.png", "p"},
      {"css/s.css", "p{}"}},
     "img/p.png",
     "i/P2.png",
     {{"index.htm", "<div style=\"background:url('i/P2.png')\"></div>"
                    "<style>@import \"css/s.css\"; p{background:url( i/P2.png )}</style>"}}},
    {"a style sheet moved with its url() and @import",
     {{"index.htm", "<link rel=stylesheet href=\"css/s.css\">"},
      {"css/s.css", "a{background:url(../img/p.png)}\n@import 'more.css';\n"},
      {"css/more.css", "b{}"},
      {"img/p.png", "p"}},
     "css",
     "theme/css",
     {{"index.htm", "<link rel=stylesheet href=\"theme/css/s.css\">"},
      {"theme/css/s.css", "a{background:url(../../img/p.png)}\n@import 'more.css';\n"}}},
    {"meta refresh, and a folder link",
     {{"index.htm", "<meta http-equiv=refresh content=\"0; url=docs/a.htm\"><a href=docs/>d</a>"},
      {"docs/index.htm", "i"},
      {"docs/a.htm", "a"}},
     "docs",
     "d",
     {{"index.htm", "<meta http-equiv=refresh content=\"0; url=d/a.htm\"><a href=d/>d</a>"}}},
    {"base href: a page that stays, and a page that moves",
     {{"index.htm", "<base href=\"docs/\"><a href=\"a.htm\">a</a><a href=\"../sub/p.htm\">p</a>"},
      {"docs/a.htm", "a"},
      {"sub/p.htm", "<base href=\"../\"><a href=\"docs/a.htm\">a</a>"}},
     "sub/p.htm",
     "x/y/p.htm",
     {{"index.htm", "<base href=\"docs/\"><a href=\"a.htm\">a</a><a href=\"../x/y/p.htm\">p</a>"},
      {"x/y/p.htm", "<base href=\"../\"><a href=\"../docs/a.htm\">a</a>"}}},
    {"percent-encoded names",
     {{"index.htm", "<a href=\"two%20words/a%20b.htm\">a</a>"}, {"two words/a b.htm", "a"}},
     "two words/a b.htm",
     "two words/c d#1.htm",
     {{"index.htm", "<a href=\"two%20words/c%20d%231.htm\">a</a>"}}},
    {"non-ASCII names in a UTF-8 page",
     {{"index.htm", "<meta charset=utf-8><a href=\"café/thé.htm\">t</a>"}, {"café/thé.htm", "t"}},
     "café/thé.htm",
     "café/menu.htm",
     {{"index.htm", "<meta charset=utf-8><a href=\"café/menu.htm\">t</a>"}}},
    {"a Latin-1 page",
     {{"index.htm", "<meta charset=iso-8859-1><a href=\"caf\xE9/a.htm\">\xE9</a>"},
      {"café/a.htm", "<a href=\"../index.htm\">i</a>"}},
     "café/a.htm",
     "café/sub/b.htm",
     {{"index.htm", "<meta charset=iso-8859-1><a href=\"caf\xE9/sub/b.htm\">\xE9</a>"},
      {"café/sub/b.htm", "<a href=\"../../index.htm\">i</a>"}}},
    {"a new non-ASCII name, percent-encoded in a Latin-1 page",
     {{"index.htm", "<meta charset=iso-8859-1><a href=\"a.htm\">\xE9</a>"}, {"a.htm", "a"}},
     "a.htm",
     "th\xC3\xA9/\xC3\xA9t\xC3\xA9.htm",
     {{"index.htm", "<meta charset=iso-8859-1><a href=\"th%C3%A9/%C3%A9t%C3%A9.htm\">\xE9</a>"}}},
    {"an orphan page, and the case of a folder not renamed",
     {{"index.htm", "<a href=\"Docs/a.htm\">a</a>"},
      {"orphan.htm", "<a href=\"docs/a.htm\">a</a>"},
      {"docs/a.htm", "a"}},
     "docs/a.htm",
     "docs/b.htm",
     {{"index.htm", "<a href=\"Docs/b.htm\">a</a>"},
      {"orphan.htm", "<a href=\"docs/b.htm\">a</a>"}}},
    {"file: addresses keep their form",
     {{"index.htm",
       "<a href=\"file://@ROOT@docs/a.htm#s\">a</a><a href=\"file:@ROOT@docs/\">d</a>"},
      {"docs/a.htm", "<a href=\"file://localhost@ROOT@index.htm\">i</a>"},
      {"docs/index.htm", "i"}},
     "docs",
     "new docs",
     {{"index.htm",
       "<a href=\"file://@ROOT@new%20docs/a.htm#s\">a</a><a href=\"file:@ROOT@new%20docs/\">d</a>"},
      {"new docs/a.htm", "<a href=\"file://localhost@ROOT@index.htm\">i</a>"}}},
    {"a moved folder's own references stay",
     {{"index.htm", "<a href=\"docs/a.htm\">a</a>"},
      {"docs/a.htm", "<a href=\"b.htm\">b</a><a href=\"../docs/b.htm\">b</a><a href=\"./\">.</a>"},
      {"docs/index.htm", "i"},
      {"docs/b.htm", "b"}},
     "docs",
     "deep/er/docs",
     {{"index.htm", "<a href=\"deep/er/docs/a.htm\">a</a>"},
      {"deep/er/docs/a.htm",
       "<a href=\"b.htm\">b</a><a href=\"../docs/b.htm\">b</a><a href=\"./\">.</a>"}}},
    {"what the page reader reads: formaction, refresh without url=, a late body's background, "
     "srcset candidates, CSS in a style attribute and element",
     {{"index.htm", "<form><button formaction=\"old.htm\">b</button></form>\n"
                    "<meta http-equiv=\"refresh\" content=\"5; old.htm\"><p>text</p>\n"
                    "<body background=\"old.htm\"><img srcset=\"old.htm 1x, other.png 2x\">\n"
                    "<p style=\"background:url(old.htm)\"></p><style>b{background:url('old.htm')}"
                    "</style>"},
      {"old.htm", "x"},
      {"other.png", "p"}},
     "old.htm",
     "new/new.htm",
     {{"index.htm", "<form><button formaction=\"new/new.htm\">b</button></form>\n"
                    "<meta http-equiv=\"refresh\" content=\"5; new/new.htm\"><p>text</p>\n"
                    "<body background=\"new/new.htm\"><img srcset=\"new/new.htm 1x, other.png "
                    "2x\">\n<p style=\"background:url(new/new.htm)\"></p><style>b{background:url("
                    "'new/new.htm')}</style>"}}},
    // Each reference written in the page's own encoding and byte order, where it stood.
    {"UTF-16 pages of either byte order",
     {{"index.htm", Utf16(u"<p>\u00e9\U0001F600</p>\r\n<a href=\"docs/a.htm#s\">a</a>"
                          u"<img src=\"/docs/a.htm\"><p style=\"background:url(docs/a.htm)\">",
                          false)},
      {"be.htm", Utf16(u"<a href=\"docs/a.htm\">\u00e9</a>", true)},
      {"docs/a.htm", Utf16(u"<p id=s>\u00e9<a href=\"../be.htm\">be</a>", true)}},
     "docs/a.htm",
     "new/deep/b.htm",
     {{"index.htm", Utf16(u"<p>\u00e9\U0001F600</p>\r\n<a href=\"new/deep/b.htm#s\">a</a>"
                          u"<img src=\"/new/deep/b.htm\"><p style=\"background:url(new/deep/b."
                          u"htm)\">",
                          false)},
      {"be.htm", Utf16(u"<a href=\"new/deep/b.htm\">\u00e9</a>", true)},
      {"new/deep/b.htm", Utf16(u"<p id=s>\u00e9<a href=\"../../be.htm\">be</a>", true)}}},
};

TEST(Move, EachFormRewrittenAndMovedBackToTheSameBytes) {
    for (const MoveCase& c : kForms) {
        SCOPED_TRACE(c.name);
        TempSite site;
        // Puts the root in for each @ROOT@, six characters long. The same function serves the
        // files written and the pages expected, because the temporary root is known only at run
        // time.
        auto rooted = [&](std::string text) {
            for (size_t at; (at = text.find("@ROOT@")) != std::string::npos;)
                text.replace(at, 6, site.Root());
            return text;
        };
        for (const auto& [rel, text] : c.files)
            site.Write(rel, rooted(text));
        const Files before = Tree(site);
        SiteCheck checked = CheckSite(site.Path("index.htm"), site.Root());
        std::string error;
        // Planned here separately from the command's run below, and before it, while the files
        // still stand at their old paths. The plan then says what each page must hold afterwards,
        // including pages the row does not list.
        RepairPlan plan = PlanMove(checked, site.Root(), site.Path(c.from), site.Path(c.to), error);
        ASSERT_EQ(error, "");
        // The text after << is evaluated only when the expectation fails, so front() is not called
        // on an empty list. The begin() calls further down rely on the same.
        EXPECT_TRUE(plan.left.empty())
            << plan.left.front().ref.text << ": " << plan.left.front().why;

        Outcome run = Move(site, c.from, c.to, true);
        EXPECT_EQ(run.status, 0) << run.err;
        // Every file moved, the planned pages rewritten, every other byte as it was.
        Files after = Tree(site);
        // Walks the files of the old tree, so one that was lost in the move fails at the count.
        // Folder entries are passed over, as they have no content to compare.
        for (const auto& [rel, text] : before) {
            if (rel.back() == '/')
                continue;
            std::string now = MovedRel(rel, c.from, c.to);
            ASSERT_TRUE(after.count(now)) << now;
            // The bytes wanted are the old ones unless the plan rewrites the page. The plan names
            // a page by its path before the move, hence site.Path(rel) here, while the tree read
            // afterwards is looked up by the new path.
            std::string want = text;
            for (const PageEdits& p : plan.pages)
                if (p.page == site.Path(rel))
                    want = p.Rewritten();
            EXPECT_EQ(after[now], want) << now;
        }
        for (const auto& [rel, text] : c.expected)
            EXPECT_EQ(after[rel], rooted(text)) << rel;
        SiteCheck moved = CheckSite(site.Path("index.htm"), site.Root());
        EXPECT_TRUE(moved.broken.empty()) << moved.broken.begin()->first;
        EXPECT_TRUE(moved.anchors.empty()) << moved.anchors.begin()->first;
        // A move may neither make an orphan nor cure one: the old orphans, renamed where they lay
        // in what moved, must be exactly the new ones.
        std::set<std::string> orphans;
        for (const std::string& o : OrphanPaths(checked, site.Root()))
            orphans.insert(MovedRel(o, c.from, c.to));
        EXPECT_EQ(OrphanPaths(moved, site.Root()), orphans);
        // A reference that was right but for its case stays so. "Docs/a.htm" becomes "Docs/b.htm"
        // where the folder is docs: only the part that was renamed is changed, and the mismatch is
        // still counted.
        EXPECT_EQ(moved.caseOnly.size(), checked.caseOnly.size());

        // The way back is a full move of its own, planned from the rewritten pages. It must
        // restore the exact bytes, which shows that the first move kept each reference's quoting,
        // encoding and form.
        run = Move(site, c.to, c.from, true);
        EXPECT_EQ(run.status, 0) << run.err;
        // The folders made for the move stay, empty.
        Files back = Tree(site);
        // Only folder entries that were not there before are taken out, such as "deep/" and
        // "deep/er/" after the way back from "deep/er/docs". A file left behind would stay in the
        // map and fail the comparison.
        for (auto it = back.begin(); it != back.end();)
            it = it->first.back() == '/' && !before.count(it->first) ? back.erase(it) : ++it;
        EXPECT_EQ(back, before);
    }
}

// Two equal sites: one is changed by applying the dry run's patch and then moving the file by
// hand, the other by --write. Their trees must come out the same.
TEST(Move, PatchAndTheHeaderLineDoWhatTheWriteDoes) {
    TempSite site, copy;
    // Two references change: the link to docs/a.htm in index.htm, and src=p.png in the moved page,
    // which must now lead back into docs. "../index.htm" still holds, since the new folder is just
    // as deep, and docs/p.png in index.htm does not move. The moved page has no line break at its
    // end, which the patch must carry over too.
    Files files = {{"index.htm", "<a href=\"docs/a.htm\">a</a>\n1\n2\n3\n4\n5\n6\n7\n8\n"
                                 "<img src=\"docs/p.png\">"},
                   {"docs/a.htm", "<a href=\"../index.htm\">i</a><img src=p.png>"},
                   {"docs/p.png", "p"}};
    for (const auto& [rel, text] : files) {
        site.Write(rel, text);
        copy.Write(rel, text);
    }
    Outcome dry = Move(site, "docs/a.htm", "new place/a.htm", false);
    ASSERT_EQ(dry.status, 0) << dry.err;
    // The patch starts with a line naming the move, the path with a space in quotes. The patch
    // program skips such text before the first file header, so the output can be fed to it as it
    // is.
    EXPECT_EQ(dry.out.substr(0, dry.out.find('\n')), "Move: docs/a.htm \"new place/a.htm\"");
    EXPECT_NE(dry.err.find("References to rewrite: 2\nPages to change: 2\n"), std::string::npos)
        << dry.err;
    EXPECT_EQ(Tree(site), Tree(copy)) << "no change without --write";
    site.Write("move.diff", dry.out);
    // The patch names pages by their old paths, so it is applied before the file is moved. -p0
    // keeps those paths whole, relative to the root. The patch file is deleted so that it does not
    // count as a difference, and && passes the first failure on to the assertion.
    std::string cmd = "cd '" + site.Root() +
                      "' && patch -s -p0 < move.diff && rm move.diff && mkdir 'new place' && "
                      "mv docs/a.htm 'new place/a.htm'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << dry.out;
    Outcome done = Move(copy, "docs/a.htm", "new place/a.htm", true);
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_NE(done.out.find("Moved: " + copy.Path("docs/a.htm") + " -> " +
                            copy.Path("new place/a.htm") + "\nReferences rewritten: 2\n"),
              std::string::npos)
        << done.out;
    EXPECT_EQ(Tree(site), Tree(copy));
}

// Relative paths are taken from the working directory, here docs, and not from the root or the
// start page. "../b/../c.htm" names c.htm in the root although there is no folder b: the dots have
// to be resolved in the text, as the file system would fail on the missing folder.
TEST(Move, OldAndNewAsTheShellGivesThem) {
    TempSite site;
    site.Write("index.htm", "<a href=\"docs/a.htm\">a</a>");
    site.Write("docs/a.htm", "a");
    std::string cwd = fs::current_path().string();
    ASSERT_EQ(::chdir(site.Path("docs").c_str()), 0);
    Outcome run = Move("./a.htm", "../b/../c.htm", "../index.htm", true);
    // The working directory belongs to the whole process, so it is put back before any result is
    // looked at and before the temporary site goes away.
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(site.Path("index.htm")), "<a href=\"c.htm\">a</a>");
    EXPECT_EQ(ReadFile(site.Path("c.htm")), "a");
}

// Each case is refused whole, with status 2, no patch and an unchanged tree. Some would do harm if
// they went through: other.htm would be overwritten, or docs would be moved into itself.
TEST(Move, RefusedMovesChangeNothing) {
    TempSite site, outside;
    site.Write("index.htm", "<a href=\"docs/a.htm\">a</a>");
    site.Write("docs/a.htm", "a");
    site.Write("other.htm", "o");
    outside.Write("x.htm", "x");
    const Files before = Tree(site);
    struct Refused {
        std::string from, to, message;
    };
    // The message is the part that follows the path, so the text holds for any temporary root.
    // "../a.htm" below the root begins with the root's own text and leaves it only once the dots
    // are resolved; comparing prefixes alone would let it pass.
    const Refused cases[] = {
        {site.Path("docs/a.htm"), site.Path("other.htm"), " exists already"},
        {site.Path("docs/missing.htm"), site.Path("b.htm"), " does not exist"},
        {outside.Path("x.htm"), site.Path("x.htm"), " lies outside the root folder"},
        {site.Path("docs/a.htm"), outside.Path("a.htm"), " lies outside the root folder"},
        {site.Path("docs/a.htm"), site.Path("../a.htm"), " lies outside the root folder"},
        {site.Path("docs"), site.Path("docs/sub"), " lies inside "},
        {site.Root(), site.Path("x"), "the root folder itself can not be moved"},
        {site.Path("docs/a.htm"), site.Path("other.htm/a.htm"), "other.htm is not a folder"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        // The refusal must be the same for a dry run and for a writing one, so a dry run can be
        // relied on to tell whether the move is possible.
        for (bool write : {false, true}) {
            Outcome run = Move(c.from, c.to, site.Path("index.htm"), write);
            EXPECT_EQ(run.status, 2);
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("; nothing was changed\n"), std::string::npos) << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(Tree(site), before);
        }
    }
    // Wrong command lines: no start page, a second mode beside --move, and too many paths. These
    // get the hint to the help text instead of a reason about the files.
    const std::vector<std::vector<std::string>> usage = {
        {"--move", site.Path("docs/a.htm"), site.Path("b.htm")},
        {"--move", "--check", site.Path("docs/a.htm"), site.Path("b.htm"), site.Path("index.htm")},
        {"--move", "a", "b", "c", "d", "e"},
    };
    for (const auto& args : usage) {
        std::ostringstream out, err;
        EXPECT_EQ(runScan(args, out, err), 2);
        EXPECT_NE(err.str().find("Try 'tavisk-scan --help'"), std::string::npos) << err.str();
        EXPECT_EQ(Tree(site), before);
    }
}

// A reference the rewriter can not change does not stop the move: the file is moved, the reference
// is listed with its place and reason, and the status is 1.
TEST(Move, ReferencesThatCannotBeRewrittenAreLeftWithTheReason) {
    TempSite site, outside;
    // The first two addresses both mean docs/a.htm: &#97; is the letter a in HTML, and \61 is the
    // same letter in CSS, the dot after it ending the escape. So they do reach the moved file,
    // though its name does not stand in the page's bytes.
    site.Write("index.htm", "<a href=\"docs/&#97;.htm\">e</a>\n"
                            "<div style=\"background:url(docs/\\61.htm)\"></div>\n"
                            "<a href=\"page.htm\">p</a>\n"
                            "<a href=\"sub/\">s</a>");
    site.Write("docs/a.htm", "a");
    site.Write("sub/index.htm", "i");
    outside.Write("page.htm", "<a href=\"docs/a.htm\">a</a>");
    // The site's page.htm is a link to a file in another folder. Its reference is resolved from
    // where the link stands, so it reaches docs/a.htm, but writing through the link would change a
    // file outside the root.
    ASSERT_EQ(::symlink(outside.Path("page.htm").c_str(), site.Path("page.htm").c_str()), 0);
    Outcome run = Move(site, "docs/a.htm", "b.htm", true);
    EXPECT_EQ(run.status, 1);
    for (const char* why :
         {"index.htm:1:1: docs/a.htm: not rewritten: an entity in the stored form",
          "index.htm:2:1: docs/a.htm: not rewritten: a CSS escape in the stored form",
          "page.htm:1:1: docs/a.htm: not rewritten: the page lies outside the root folder"})
        EXPECT_NE(run.out.find(why), std::string::npos) << why << "\n" << run.out;
    EXPECT_EQ(ReadFile(outside.Path("page.htm")), "<a href=\"docs/a.htm\">a</a>");
    EXPECT_EQ(ReadFile(site.Path("b.htm")), "a");

    // "sub/" does not spell out the file's name, so there is no name in it to replace. The folder
    // itself stays, and only its start file leaves it.
    run = Move(site, "sub/index.htm", "sub2/index.htm", false);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("index.htm:4:1: sub/: not rewritten: it reaches the moved file as its "
                           "folder's start file"),
              std::string::npos)
        << run.err;
}

// What names the move where no reference stands is listed as left at its own line: script
// text that names the file, a <base href> into a folder that moves.
TEST(Move, ScriptTextAndABaseIntoWhatMovesAreLeft) {
    // Both runs are dry, so the second one starts from the same files and the list is read from
    // err.
    TempSite site;
    site.Write("index.htm", "<a href=\"old.htm\">o</a>\n<script>window.open('old.htm');"
                            "var x = 'bold.htm';</script>\n<a href=\"lib/\">l</a>");
    site.Write("old.htm", "x");
    site.Write("lib/index.htm", "<base href=\"../docs/\"><a href=\"a.htm\">a</a>");
    site.Write("docs/a.htm", "a");
    Outcome run = Move(site, "old.htm", "new.htm", false);
    EXPECT_EQ(run.status, 1);
    // The place given is the start of the script text, column 9 after the eight characters of the
    // script tag, and not that of the name within it.
    EXPECT_NE(run.err.find("index.htm:2:9: old.htm: not rewritten: script text names it"),
              std::string::npos)
        << run.err;
    // Just one is counted: 'bold.htm' contains the letters old.htm, but it is another name.
    EXPECT_NE(run.err.find("References left: 1\n"), std::string::npos) << run.err;
    // "a.htm" in lib/index.htm reaches docs only by way of the base, so the base is what is
    // listed, at its own tag.
    run = Move(site, "docs", "papers", false);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("lib/index.htm:1:1: ../docs/: not rewritten: the page's <base href> "
                           "leads into what moves"),
              std::string::npos)
        << run.err;
}

// An iframe that shows its srcdoc never asks for its src: a move leaves that src as it is; the
// link in the srcdoc, markup inside a value, is listed as left, and the link after it is
// rewritten and named at its own line.
TEST(Move, TheSrcOfAnIframeThatShowsItsSrcdocIsNoReference) {
    TempSite site;
    const std::string page =
        "<iframe srcdoc=\"<a href=&quot;docs/a.htm&quot;>\" src=\"docs/a.htm\">"
        "</iframe>\n<a href=\"docs/a.htm\">a</a>";
    site.Write("index.htm", page);
    site.Write("docs/a.htm", "a");
    Outcome run = Move(site, "docs/a.htm", "b.htm", true);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // The &quot; marks make a real link of the srcdoc's value, but one level deeper than the
    // page's own text. It is named at the iframe's tag, where the page holds it.
    EXPECT_NE(run.out.find("index.htm:1:1: docs/a.htm: not rewritten"), std::string::npos)
        << run.out;
    EXPECT_EQ(ReadFile(site.Path("index.htm")),
              "<iframe srcdoc=\"<a href=&quot;docs/a.htm&quot;>\" src=\"docs/a.htm\">"
              "</iframe>\n<a href=\"b.htm\">a</a>");
}

// Enough pages to be planned on several threads: the plan lists them in path order.
TEST(Move, ManyPagesArePlannedInPageOrder) {
    // The names run from p1000 to p1299, all with four digits, so that their order as text is also
    // their order as numbers.
    TempSite site;
    std::string index;
    for (int i = 0; i < 300; ++i) {
        std::string name = "p" + std::to_string(1000 + i) + ".htm";
        index += "<a href=\"" + name + "\">p</a>";
        site.Write(name, "<a href=\"docs/a.htm\">a</a><a href=\"index.htm\">i</a>");
    }
    site.Write("index.htm", index);
    site.Write("docs/a.htm", "<a href=\"../p1000.htm\">a</a>");
    std::string error;
    RepairPlan plan = PlanMove(CheckSite(site.Path("index.htm"), site.Root()), site.Root(),
                               site.Path("docs/a.htm"), site.Path("a/b/c.htm"), error);
    ASSERT_EQ(error, "");
    // The 300 pages with one link each to the moved file, and the moved file itself, whose own
    // link needs another "../". index.htm does not refer to docs/a.htm and so is not in the plan.
    ASSERT_EQ(plan.pages.size(), 301u);
    EXPECT_EQ(plan.rewritten, 301u);
    // "docs/" sorts before "p", so the moved page comes first and the others start at index 1: i =
    // 1 is p1000.htm and i = 300 is p1299.htm.
    EXPECT_EQ(plan.pages.front().page, site.Path("docs/a.htm"));
    for (size_t i = 1; i < plan.pages.size(); ++i) {
        EXPECT_EQ(plan.pages[i].page, site.Path("p" + std::to_string(999 + i) + ".htm"));
        EXPECT_EQ(plan.pages[i].Rewritten(),
                  "<a href=\"a/b/c.htm\">a</a><a href=\"index.htm\">i</a>");
    }
    EXPECT_EQ(plan.pages.front().Rewritten(), "<a href=\"../../p1000.htm\">a</a>");
}

// The pages to rewrite: index.htm first, then z.htm, larger than the file size allowed below.
struct TwoPages {
    // docs/a.htm is rewritten too, because its way to index.htm gets one level longer. The plan's
    // order is docs/a.htm, index.htm, z.htm, so a failure at z.htm finds two pages already
    // written.
    TempSite site;
    Files before;
    TwoPages() {
        site.Write("index.htm", "<a href=\"docs/a.htm\">a</a><a href=\"z.htm\">z</a>");
        site.Write("z.htm", "<a href=\"docs/a.htm\">a</a>" + std::string(size_t(1) << 16, ' '));
        site.Write("docs/a.htm", "<a href=\"../index.htm\">i</a>");
        before = Tree(site);
    }
    // EXPECT is used here because the fatal ASSERT forms can only stand in a function that returns
    // void.
    RepairPlan Plan() const {
        std::string error;
        RepairPlan plan = PlanMove(CheckSite(site.Path("index.htm"), site.Root()), site.Root(),
                                   site.Path("docs/a.htm"), site.Path("new/dir/a.htm"), error);
        EXPECT_EQ(error, "");
        EXPECT_EQ(plan.pages.size(), 3u);
        return plan;
    }
};

// A full disk, as the file size limit makes it for root too.
TEST(Move, AWriteFailingHalfWayIsUndone) {
    TwoPages t;
    Outcome run;
    {
        // The limit is 32768 bytes. The two small pages stay under it, while z.htm, with 65536
        // spaces after its link, goes over it. The block confines the limit object to the run,
        // apart from the checks that follow.
        FileSizeLimit limit(1 << 15);
        ASSERT_TRUE(limit.Set());
        run = Move(t.site, "docs/a.htm", "new/dir/a.htm", true);
    }
    EXPECT_EQ(run.status, 1);
    // The report names the page that failed and then the two put back, by their old paths, since
    // the file itself was not moved.
    EXPECT_NE(run.err.find(t.site.Path("z.htm") +
                           " can not be written: File too large; it is unchanged; the move "
                           "stopped there, and nothing was moved\n"
                           "Pages put back as they were: 2\n  " +
                           t.site.Path("docs/a.htm") + "\n  " + t.site.Path("index.htm") + "\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Tree(t.site), t.before) << "no page rewritten, no folder made, no temporary file";
}

// The disk layer fails to read the last page again just before it is written.
class FailingOpen : public disk::FileSystem {
public:
    // The one path whose opening fails, with -1 and errno set as the system call would do. Other
    // files are opened as usual, so the pages before it are really written.
    std::string path;
    int OpenRead(const std::string& p) override {
        if (p == path) {
            errno = EIO;
            return -1;
        }
        return FileSystem::OpenRead(p);
    }
};

TEST(Move, APageThatCannotBeReadAgainStopsTheMoveWhole) {
    TwoPages t;
    // The plan has to be made before the failing layer is put in, because making it reads z.htm as
    // well.
    RepairPlan plan = t.Plan();
    FailingOpen failing;
    failing.path = t.site.Path("z.htm");
    disk::SetFileSystem(&failing);
    ApplyOutcome done = ApplyPlan(plan);
    // Taken out again straight after the call, with no assertion between that could leave the
    // function early: the layer is a local object, and a pointer to it must not outlive the test.
    disk::SetFileSystem(nullptr);
    EXPECT_FALSE(done.moved);
    EXPECT_EQ(done.failed, t.site.Path("z.htm"));
    // docs/a.htm and index.htm had been rewritten and were put back. Pages put back do not count
    // as written, so that list is empty.
    EXPECT_EQ(done.restored.size(), 2u);
    EXPECT_TRUE(done.written.empty());
    EXPECT_EQ(Tree(t.site), t.before);
}

// Here all the pages are written and the last step, the move itself, fails. That is why three
// pages are put back and not two, and why the path named as failed is the file to be moved.
TEST(Move, ARenameThatFailsPutsThePagesBack) {
    TwoPages t;
    RepairPlan plan = t.Plan();
    // The file appears after the plan was made, so the check for an existing target has already
    // passed. The move must still not replace it: it has to fail with EEXIST where a plain rename
    // would overwrite the file.
    t.site.Write("new/dir/a.htm", "made meanwhile");
    ApplyOutcome done = ApplyPlan(plan);
    EXPECT_FALSE(done.moved);
    EXPECT_EQ(done.failed, t.site.Path("docs/a.htm"));
    EXPECT_EQ(done.error, std::strerror(EEXIST));
    EXPECT_EQ(done.restored.size(), 3u);
    // The new/ folder was made by the test itself, so it is left out of the comparison.
    EXPECT_EQ(Without(Tree(t.site), "new/"), t.before);
    EXPECT_EQ(ReadFile(t.site.Path("new/dir/a.htm")), "made meanwhile");
}

TEST(Move, WrittenPagesAreNamedWhereTheyStandAfterTheMove) {
    TwoPages t;
    ApplyOutcome done = ApplyPlan(t.Plan());
    EXPECT_TRUE(done.moved);
    EXPECT_EQ(done.failed, "");
    // The list keeps the plan's order, in which the moved page came first as docs/a.htm; only its
    // name is the new one. Sorted by the new paths, index.htm would come first.
    EXPECT_EQ(done.written,
              (std::vector<std::string>{t.site.Path("new/dir/a.htm"), t.site.Path("index.htm"),
                                        t.site.Path("z.htm")}));
    EXPECT_EQ(ReadFile(t.site.Path("new/dir/a.htm")), "<a href=\"../../index.htm\">i</a>");
}

} // namespace

// The repairs read the site's settings as the check does: what an address under the site's
// own address or a clean URL makes lead to the file is listed as left, not passed over, and
// the start name the file gives settles which folder links the case fix rewrites.
TEST(RepairSettings, WhatASettingMakesLocalIsListedAsLeft) {
    TempSite site;
    // These settings make two more addresses reach old.html: the full one, as the site's address
    // stands for the root folder, and "old", as a clean URL may leave out the extension. With
    // main.htm as start name, a link to sub/ reaches sub/main.htm.
    site.Write("tavisk-check.toml", "site-url = \"https://example.org/docs/\"\n"
                                    "clean-urls = true\nstart-name = \"main.htm\"\n");
    site.Write("index.htm", "<a href=\"https://example.org/docs/old.html\">a</a>\n"
                            "<p><a href=\"old\">b</a> <a href=\"SUB/\">c</a>\n");
    site.Write("old.html", "o");
    site.Write("sub/main.htm", "m");
    Outcome move = Move(site, "old.html", "new.html", false);
    EXPECT_EQ(move.status, 1) << move.err;
    for (const char* left : {"index.htm:1:1: https://example.org/docs/old.html: not rewritten: "
                             "an address under the site's own address",
                             "index.htm:2:4: old: not rewritten: a clean URL"})
        EXPECT_NE(move.err.find(left), std::string::npos) << left << "\n" << move.err;

    // A clean URL reaches its page, not the folder of that name that moves; a page that
    // moves away from the page its clean URL names leaves it.
    site.Write("old/x.htm", "<a href=\"../old\">o</a>");
    Outcome folder = Move(site, "old", "deep/older", false);
    // No line of the patch takes out the paragraph of index.htm, so its "old" is untouched
    // although a folder of that name moves.
    EXPECT_EQ(folder.out.find("-<p><a href"), std::string::npos) << folder.out;
    // The colon and space before the name matter: they tell "old" in index.htm, which must not be
    // listed, from "../old" in the moved page, which must be.
    EXPECT_EQ(folder.err.find(": old: not rewritten"), std::string::npos) << folder.err;
    EXPECT_NE(folder.err.find("old/x.htm:1:1: ../old: not rewritten: a clean URL"),
              std::string::npos)
        << folder.err;
    // With the folder gone, old.html is again the only thing OLD can stand for when case is
    // ignored.
    fs::remove_all(site.Path("old"));

    site.Write("index.htm", "<a href=\"https://example.org/docs/OLD.html\">a</a>\n"
                            "<p><a href=\"OLD\">b</a> <a href=\"SUB/\">c</a>\n");
    std::ostringstream out, err;
    // Without --write the fix only prints its patch. Of the three links just "SUB/" is corrected,
    // as its folder has the configured start page; the other two are listed as left, which makes
    // the status 1.
    EXPECT_EQ(runScan({"--fix", "case", site.Path("index.htm")}, out, err), 1);
    EXPECT_NE(out.str().find("+<p><a href=\"OLD\">b</a> <a href=\"sub/\">c</a>"), std::string::npos)
        << out.str();
    for (const char* left : {"index.htm:1:1: https://example.org/docs/OLD.html: not rewritten: "
                             "an address under the site's own address",
                             "index.htm:2:4: OLD: not rewritten: a clean URL"})
        EXPECT_NE(err.str().find(left), std::string::npos) << left << "\n" << err.str();

    // A settings file that can not be used stops the repair before anything is planned.
    site.Write("tavisk-check.toml", "clean-urls = 1\n");
    std::ostringstream out2, err2;
    // --write is given so that the unchanged page below proves something: a dry run would not have
    // touched it in any case.
    EXPECT_EQ(runScan({"--fix", "case", "--write", site.Path("index.htm")}, out2, err2), 2);
    EXPECT_NE(err2.str().find("tavisk-check.toml:1: 'clean-urls' must be true or false; nothing "
                              "was changed"),
              std::string::npos)
        << err2.str();
    EXPECT_EQ(ReadFile(site.Path("index.htm")),
              "<a href=\"https://example.org/docs/OLD.html\">a</a>\n"
              "<p><a href=\"OLD\">b</a> <a href=\"SUB/\">c</a>\n");
}
