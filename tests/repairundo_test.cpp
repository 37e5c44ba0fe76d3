// Undo of the repairs made: a move, a case fix and a stub left behind are reversed byte for
// byte from the kept journal; an undo that would overwrite a change made since is refused and
// changes nothing; random moves undone in turn give the site back every time.

#include "check/repairundo.h"
#include "cli/scancli.h"
#include "tests/support/files.h"
#include "tests/support/runcli.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Every entry below the root: a file by its bytes and mode, a folder by its name.
std::map<std::string, std::string> Snapshot(const TempSite& site) {
    // Two snapshots are equal only if they hold the same paths with the same values, so an added,
    // missing or altered entry makes them differ.
    std::map<std::string, std::string> out;
    // The walk includes dot files, so a temporary file left in the site makes a comparison fail as
    // well.
    for (const auto& e : fs::recursive_directory_iterator(site.Root())) {
        std::string rel = e.path().string().substr(site.Root().size());
        struct stat st;
        ::lstat(e.path().c_str(), &st);
        // The mode is written in decimal with the file type in it: a regular file of mode 0640 is
        // 0100640 in octal and starts with "33184:". A folder's own mode is not recorded, so a
        // test cannot notice a change to it.
        out[rel] =
            e.is_directory() ? "folder" : std::to_string(st.st_mode) + ":" + ReadFile(e.path());
    }
    return out;
}

// Each test keeps its journals in a state folder of its own.
class RepairUndo : public ::testing::Test {
protected:
    // The state folder must be set before the first repair, since undo finds the kept journals
    // through it.
    void SetUp() override {
        ::setenv("XDG_STATE_HOME", m_state.Root().c_str(), 1);
        // A/Q.html is spelled in the wrong case for a/q.html, which gives the case fix something
        // to rewrite. The other references give moves a plain link, an image and a link with a
        // fragment.
        m_site.Write("index.htm", "<a href=\"a/p.html\">p</a> <a href=\"A/Q.html\">q</a>\n"
                                  "<img src=\"a/pic.png\"><a href=\"a/p.html#x\">again</a>\n");
        m_site.Write("a/p.html", "<a href=\"q.html\">q</a><a href=\"../index.htm\">home</a>"
                                 "<img src=\"pic.png\">\n");
        // An unquoted href lies beside a quoted one here. The unusual mode set below shows up in a
        // snapshot if a rewrite or an undo loses it.
        m_site.Write("a/q.html", "<link rel=stylesheet href=\"../s.css\"><a href=p.html>p</a>\n");
        m_site.Write("a/pic.png", "png");
        // The style sheet refers to a/pic.png, so moving either the picture or the sheet makes
        // this text change.
        m_site.Write("s.css", "body { background: url(a/pic.png) }\n");
        ::chmod(m_site.Path("a/q.html").c_str(), 0640);
    }
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }
    // Makes the move for real, with index.htm as the page the site is read from. The stub option
    // goes in at position 2, after --write and before the two paths.
    Ran Move(const std::string& from, const std::string& to, bool stub = false) {
        std::vector<std::string> args{"--move", "--write", m_site.Path(from), m_site.Path(to),
                                      m_site.Path("index.htm")};
        if (stub)
            args.insert(args.begin() + 2, "--leave-stub");
        return Scan(args);
    }
    // Without an id the newest kept repair is undone. With one, the arguments become --undo
    // --write ID ROOT.
    Ran Undo(const std::string& id = "") {
        std::vector<std::string> args{"--undo", "--write", m_site.Root()};
        if (!id.empty())
            args.insert(args.begin() + 2, id);
        return Scan(args);
    }
    // The journals live outside m_site, so they do not appear in its snapshots.
    TempSite m_state{"TaviskState"}, m_site;
};

// The cases share one site and run in turn: each starts from the original only because the undo
// before it gave that back.
TEST_F(RepairUndo, EachKindOfRepairIsUndoneByteForByte) {
    const auto original = Snapshot(m_site);
    struct Case {
        const char* name;
        std::function<Ran()> repair;
    } cases[] = {
        {"a file into a new folder", [&] { return Move("a/p.html", "b/c/p.html"); }},
        {"a folder", [&] { return Move("a", "Manual"); }},
        {"a rename in place", [&] { return Move("a/q.html", "a/r.html"); }},
        {"a case fix",
         [&] {
             return Scan({"--fix", "case", "--write", m_site.Path("index.htm")});
         }},
    };
    for (const Case& c : cases) {
        Ran done = c.repair();
        // Status 1 is accepted because a move that was made ends with it when it lists references
        // it did not rewrite.
        ASSERT_LE(done.status, 1) << c.name << done.err;
        // Without this check, a repair that changed nothing would pass the comparison after the
        // undo.
        ASSERT_NE(Snapshot(m_site), original) << c.name;
        Ran list = Scan({"--undo", "--list", m_site.Path("index.htm")});
        // The list prints one line for each kept repair. A count of one also shows that the undos
        // of earlier cases let their journals go.
        EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 1) << c.name << list.out;
        Ran undo = Undo();
        EXPECT_EQ(undo.status, 0) << c.name << undo.err;
        EXPECT_TRUE(Has(undo.out, "Undone: ")) << undo.out;
        EXPECT_EQ(Snapshot(m_site), original) << c.name;
        // The undo used up the only journal, so a second one has nothing to work on and ends with
        // status 2.
        Ran none = Undo();
        EXPECT_EQ(none.status, 2) << c.name;
        EXPECT_TRUE(Has(none.err, "no repair of " + m_site.Root() + " is kept to undo"))
            << none.err;
    }
}

TEST_F(RepairUndo, AChangeMadeSinceIsNeverOverwritten) {
    ASSERT_EQ(Move("a/p.html", "b/p.html").status, 0);
    // This is the text the repair itself wrote. Putting it back later removes the first reason for
    // refusal without another move.
    const std::string moved = ReadFile(m_site.Path("index.htm"));
    m_site.Write("index.htm", moved + "<!-- edited -->");
    const auto edited = Snapshot(m_site);
    Ran undo = Undo();
    EXPECT_EQ(undo.status, 2);
    EXPECT_TRUE(Has(undo.err, m_site.Path("index.htm") + " changed since the repair ")) << undo.err;
    EXPECT_TRUE(Has(undo.err, "nothing was changed")) << undo.err;
    EXPECT_EQ(Snapshot(m_site), edited);
    // The old place taken again: refused too, until it is free.
    m_site.Write("index.htm", moved);
    // With index.htm as the repair left it, the occupied old place is now the only obstacle.
    m_site.Write("a/p.html", "new");
    undo = Undo();
    EXPECT_EQ(undo.status, 2);
    EXPECT_TRUE(Has(undo.err, m_site.Path("a/p.html") + " exists again")) << undo.err;
    fs::remove(m_site.Path("a/p.html"));
    // The journal has outlived two refusals: the same repair can still be undone once nothing
    // stands in its way.
    EXPECT_EQ(Undo().status, 0);
    EXPECT_FALSE(fs::exists(m_site.Path("b")));
}

TEST_F(RepairUndo, TheOlderOfTwoRepairsIsUndoneByItsIdOrRefused) {
    // This turns the sheet's url(a/pic.png) into a path to the new place. The next move takes the
    // sheet to css/s.css and must rewrite that path again.
    ASSERT_EQ(Move("a/pic.png", "pic.png").status, 0);
    ASSERT_EQ(Move("s.css", "css/s.css").status, 0);
    Ran list = Scan({"--undo", "--list", m_site.Root()});
    // The id is the text before the first colon of the list, and the oldest repair comes first.
    std::string first = list.out.substr(0, list.out.find(':'));
    ASSERT_TRUE(Has(list.out, "move a/pic.png -> pic.png")) << list.out;
    // Searching from the first line break on proves the order: the second move is not on the first
    // line.
    ASSERT_TRUE(Has(list.out.substr(list.out.find('\n')), "move s.css -> css/s.css")) << list.out;
    // Both rewrote the style sheet: the first can only be undone after the second.
    Ran refused = Undo(first);
    EXPECT_EQ(refused.status, 2) << refused.err;
    // The first repair edited s.css, which now lies in css/, so its undo cannot find the file it
    // has to put back.
    EXPECT_TRUE(Has(refused.err, " is gone, so the repair " + first)) << refused.err;
    EXPECT_EQ(Undo().status, 0);
    EXPECT_EQ(Undo(first).status, 0);
    EXPECT_FALSE(fs::exists(m_site.Path("css")));
    // An id that no kept repair has is refused rather than taken to mean the newest.
    EXPECT_EQ(Undo("20000101T000000Z").status, 2);
    Ran missing = Scan({"--undo", m_site.Path("nowhere")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(Has(missing.err, m_site.Path("nowhere") + " does not exist")) << missing.err;
}

// An undo stopped after its last change but before its journal went: the next one lets the
// journal go and changes nothing, and the repair before it can be undone then.
TEST_F(RepairUndo, ARepairUndoneAlreadyIsLetGo) {
    const auto original = Snapshot(m_site);
    ASSERT_EQ(Move("a/pic.png", "pic.png").status, 0);
    const auto first = Snapshot(m_site);
    ASSERT_EQ(Move("a/q.html", "q.html").status, 0);
    // The last entry is the newest repair, here the move of q.html. Its bytes are read before the
    // undo, which deletes the file.
    const std::string journal = KeptRepairs(m_site.Root()).back().path;
    std::string kept = ReadFile(journal);
    ASSERT_EQ(Undo().status, 0);
    ASSERT_EQ(Snapshot(m_site), first);
    // The unnamed stream is closed at the end of this statement, so the journal is whole on disk
    // before the next undo reads it.
    std::ofstream(journal) << kept;
    Ran again = Undo();
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Snapshot(m_site), first);
    // With the restored journal gone, the newest repair is the move of the picture, and this undo
    // reverses it.
    EXPECT_EQ(Undo().status, 0);
    EXPECT_EQ(Snapshot(m_site), original);
}

TEST_F(RepairUndo, OnlyTheNewestRepairsAreKept) {
    ASSERT_EQ(Move("a/pic.png", "pic.png").status, 0);
    ASSERT_EQ(Move("s.css", "css/s.css").status, 0);
    // With a limit of 1, the older of the two repairs is dropped and can no longer be listed.
    PruneKept(m_site.Root(), 1);
    Ran list = Scan({"--undo", "--list", m_site.Root()});
    EXPECT_EQ(list.out.find("move a/pic.png"), std::string::npos) << list.out;
    EXPECT_TRUE(Has(list.out, "move s.css -> css/s.css")) << list.out;
}

// The stub is listed, sends the reader on, is no orphan, and goes with the undo.
TEST_F(RepairUndo, AStubLeftAtTheOldPlaceSendsReadersOnAndIsUndone) {
    const auto original = Snapshot(m_site);
    // Without --write the stub is only announced, and the snapshot below must not change.
    Ran preview = Scan({"--move", "--leave-stub", m_site.Path("a/p.html"),
                        m_site.Path("new dir/p.html"), m_site.Path("index.htm")});
    EXPECT_TRUE(Has(preview.err, "Stub to leave at: " + m_site.Path("a/p.html"))) << preview.err;
    EXPECT_EQ(Snapshot(m_site), original);
    Ran moved = Move("a/p.html", "new dir/p.html", true);
    ASSERT_EQ(moved.status, 0) << moved.err;
    EXPECT_TRUE(Has(moved.out, "Stub left at: " + m_site.Path("a/p.html"))) << moved.out;
    std::string stub = ReadFile(m_site.Path("a/p.html"));
    // From a/p.html the way to "new dir/p.html" leads up out of a/, and the space is written as
    // %20: ../new%20dir/p.html. The stub needs this form in each place that names the target.
    for (const char* part :
         {"url=../new%20dir/p.html\"", "<link rel=\"canonical\" href=\"../new%20dir/p.html\">",
          "<meta name=\"robots\" content=\"noindex\">", "<a href=\"../new%20dir/p.html\">"})
        EXPECT_TRUE(Has(stub, part)) << part << stub;
    // --fail-on would turn an orphan or a broken link into a failing status, so 0 means the stub
    // counts as neither.
    Ran check = Scan({"--check", "--report", "orphans,broken", "--fail-on", "orphans,broken",
                      m_site.Path("index.htm")});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_FALSE(Has(check.out, "a/p.html")) << check.out;
    // A stub edited since is not taken away.
    m_site.Write("a/p.html", stub + " ");
    // One added space is enough for a refusal. The exact bytes must be back before the undo may
    // remove the stub.
    EXPECT_EQ(Undo().status, 2);
    m_site.Write("a/p.html", stub);
    EXPECT_EQ(Undo().status, 0);
    EXPECT_EQ(Snapshot(m_site), original);
    // Only a page gets one.
    Ran folder = Scan(
        {"--move", "--leave-stub", m_site.Path("a"), m_site.Path("b"), m_site.Path("index.htm")});
    EXPECT_EQ(folder.status, 2);
    EXPECT_TRUE(Has(folder.err, "is a folder")) << folder.err;
}

// Small faults of a move: no patch without pages, and a name beside its case twin.
TEST_F(RepairUndo, AMoveWithoutPagesPrintsNoDiffAndACaseTwinIsRefused) {
    // Nothing links to this file, so its move has no page to edit. The diff on standard output
    // stays empty, while the plan goes to standard error.
    m_site.Write("lone.txt", "t");
    Ran lone = Scan(
        {"--move", m_site.Path("lone.txt"), m_site.Path("Lone2.txt"), m_site.Path("index.htm")});
    EXPECT_EQ(lone.status, 0);
    EXPECT_EQ(lone.out, "");
    EXPECT_TRUE(Has(lone.err, "To move: ")) << lone.err;
    const auto before = Snapshot(m_site);
    Ran twin = Scan({"--move", "--write", m_site.Path("a/q.html"), m_site.Path("a/P.html"),
                     m_site.Path("index.htm")});
    EXPECT_EQ(twin.status, 2);
    EXPECT_TRUE(Has(twin.err, m_site.Path("a/P.html") + " differs only in case from " +
                                  m_site.Path("a/p.html")))
        << twin.err;
    EXPECT_EQ(Snapshot(m_site), before);
    // --force lifts the refusal, so P.html and p.html end up side by side in a/.
    Ran forced = Scan({"--move", "--write", "--force", m_site.Path("a/q.html"),
                       m_site.Path("a/P.html"), m_site.Path("index.htm")});
    EXPECT_EQ(forced.status, 0) << forced.err;
    // Renaming a file in its own case is no twin.
    EXPECT_EQ(Move("a/pic.png", "a/PIC.png").status, 0);
}

// What search engines read: tavisk's sitemap.xml is kept up, another's and robots.txt listed.
TEST_F(RepairUndo, AMoveKeepsItsOwnSitemapXmlUpAndListsTheRest) {
    ASSERT_EQ(Scan({"--sitemap-xml", "https://example.org/docs/", m_site.Path("index.htm")}).status,
              0);
    std::string ours = ReadFile(m_site.Path("sitemap.xml"));
    ASSERT_TRUE(Has(ours, "<loc>https://example.org/docs/a/p.html</loc>")) << ours;
    // Of the two addresses only a/p.html moves, so the picture's must not be reported.
    m_site.Write("sitemap-7.xml",
                 "<urlset><url><loc>https://example.org/docs/a/p.html</loc></url>"
                 "<url><loc>https://example.org/docs/a/pic.png</loc></url></urlset>");
    m_site.Write("robots.txt", "User-agent: *\nDisallow: /a/p.html\nDisallow: /private/\n");
    // Taken after the sitemaps and robots.txt exist, so the undo must also give back the old
    // sitemap.xml.
    const auto original = Snapshot(m_site);
    Ran moved = Move("a/p.html", "guide/p.html");
    // The move is made, but the entries it only lists make the status 1.
    EXPECT_EQ(moved.status, 1);
    EXPECT_TRUE(Has(ReadFile(m_site.Path("sitemap.xml")),
                    "<loc>https://example.org/docs/guide/p.html</loc>"));
    EXPECT_TRUE(Has(moved.out, m_site.Path("sitemap-7.xml") +
                                   ":1: https://example.org/docs/a/p.html: not rewritten: this "
                                   "sitemap was not written by tavisk"))
        << moved.out;
    EXPECT_TRUE(Has(moved.out, m_site.Path("robots.txt") + ":2: /a/p.html: not rewritten"))
        << moved.out;
    EXPECT_FALSE(Has(moved.out, "/private/")) << moved.out;
    EXPECT_FALSE(Has(moved.out, "pic.png")) << moved.out;
    EXPECT_EQ(Undo().status, 0);
    EXPECT_EQ(Snapshot(m_site), original);
}

// Moves of random files and folders made one after another, then undone last first.
TEST_F(RepairUndo, RandomMovesUndoneInTurnGiveTheSiteBack) {
    m_site.Write("a/deep/x y.html", "<a href=\"../p.html\">p</a><a href=\"../../index.htm\">i</a>");
    m_site.Write("a/p.html", "<a href=\"deep/x%20y.html\">x</a><a href=\"q.html#top\">q</a>");
    m_site.Write("index.htm", "<a href=\"a/p.html\">p</a><a href=\"a/deep/x%20y.html\">x</a>");
    const auto original = Snapshot(m_site);
    // The fixed seed repeats the same numbers on every run. Which entry a number picks still
    // depends on the order in which the folder walk returns them.
    std::mt19937 random(31);
    // The names cover a new subfolder, a percent sign that must be escaped in links, and bytes
    // outside ASCII.
    const std::vector<std::string> names{"n1", "Up", "sub/n2", "q%.html", "NFD\xcc\x81"};
    int moves = 0;
    for (int round = 0; round < 6; ++round) {
        int made = 0;
        for (int step = 0; step < 3; ++step) {
            // Collected anew at each step, because the move before may have renamed any of these
            // paths. index.htm is left out since each command starts from it.
            std::vector<std::string> entries;
            for (const auto& e : fs::recursive_directory_iterator(m_site.Root()))
                if (e.path().filename() != "index.htm")
                    entries.push_back(e.path().string().substr(m_site.Root().size()));
            std::string from = entries[random() % entries.size()];
            // The number runs from 0 to 17 and is not used twice: round 2, step 1 gives 7, so "Up"
            // becomes "Up7".
            std::string to = names[random() % names.size()] + std::to_string(round * 3 + step);
            if (from.find('.') != std::string::npos)
                to += ".html";
            // A refused move has no journal and is not counted, so the loop below runs one undo
            // for each move made.
            made += Move(from, to).status <= 1;
        }
        for (int i = 0; i < made; ++i)
            ASSERT_EQ(Undo().status, 0) << "round " << round;
        ASSERT_EQ(Snapshot(m_site), original) << "round " << round;
        moves += made;
    }
    // Of the 18 moves tried at least 12 must have been made, or refusals could leave the test with
    // little to undo.
    EXPECT_GE(moves, 12);
}

} // namespace
