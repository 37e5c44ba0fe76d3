// Repairs that hold against a hostile or changing site: a page that cannot be taken apart,
// a second repair at the same time, a folder swapped for a link between plan and write, links
// inside the root, metadata a web server relies on, and what a journal lets the next run do.

#include "check/repair.h"
#include "check/repairjournal.h"
#include "check/rootlock.h"
#include "check/sitecheck.h"
#include "cli/scancli.h"
#include "site/beneathroot.h"
#include "site/sha256.h"
#include "tests/support/files.h"
#include "tests/support/runcli.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A page that ends inside a quoted attribute of <style>, among pages to repair: read as a
// browser reads it (the unfinished tag is dropped), it is repaired as any other page.
TEST(RepairHold, APageCutShortInsideATagIsRepairedLikeTheOthers) {
    TempSite site;
    site.Write("index.htm", "<a href=\"b.htm\">b</a><img src=\"Pic.png\">");
    site.Write("pic.png", "p");
    site.Write("b.htm", "b");
    const std::string cut = "<a href=\"b.htm\">x</a><img src=\"PIC.png\"><style media=\"scr";
    site.Write("cut.htm", cut); // an orphan
    site.Write("linked.htm", cut);
    site.Write("more.htm", "<a href=\"linked.htm\">l</a>");
    for (bool write : {false, true}) {
        std::vector<std::string> args{"--move", site.Path("b.htm"), site.Path("c.htm"),
                                      site.Path("index.htm")};
        if (write)
            args.insert(args.begin() + 1, "--write");
        Ran run = Scan(args);
        EXPECT_EQ(run.status, 0) << run.err << run.out;
        EXPECT_TRUE(Has(run.err + run.out, "References left: 0")) << run.err;
    }
    const std::string moved = "<a href=\"c.htm\">x</a><img src=\"PIC.png\"><style media=\"scr";
    EXPECT_EQ(ReadFile(site.Path("index.htm")), "<a href=\"c.htm\">b</a><img src=\"Pic.png\">");
    EXPECT_EQ(ReadFile(site.Path("cut.htm")), moved);
    EXPECT_EQ(ReadFile(site.Path("linked.htm")), moved);
    site.Write("index.htm", "<a href=\"linked.htm\">b</a><img src=\"Pic.png\">");
    Ran fix = Scan({"--fix", "case", "--write", site.Path("index.htm")});
    EXPECT_EQ(fix.status, 0) << fix.out;
    EXPECT_EQ(ReadFile(site.Path("linked.htm")),
              "<a href=\"c.htm\">x</a><img src=\"pic.png\"><style media=\"scr");
    EXPECT_EQ(ReadFile(site.Path("index.htm")),
              "<a href=\"linked.htm\">b</a><img src=\"pic.png\">");
}

// A child holds the root's lock, as a repair that runs does.
TEST(RepairHold, ASecondRepairOfTheSiteIsRefusedNamingTheFirst) {
    TempSite site;
    site.Write("index.htm", "<img src=\"PIC.png\">");
    site.Write("pic.png", "p");
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t child = ::fork();
    if (child == 0) {
        RootLock lock;
        std::string error;
        char c = lock.Take(site.Root(), error) ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    Ran run = Scan({"--fix", "case", "--write", site.Path("index.htm")});
    (void)!::write(done[1], &c, 1);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Has(run.err, "another repair of " + site.Root() + " is running (process " +
                                 std::to_string(child) + "); try again once it has ended"))
        << run.err;
    EXPECT_EQ(ReadFile(site.Path("index.htm")), "<img src=\"PIC.png\">");
    // Once the first is over, the lock is free again.
    EXPECT_EQ(Scan({"--fix", "case", "--write", site.Path("index.htm")}).status, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        ::close(fd);
}

// The plan is made; then `sub` is swapped for a link to a folder outside, holding the same
// pages. The write must refuse, on the kernel's openat2 and on the path without it.
TEST(RepairHold, AFolderSwappedForALinkAfterThePlanIsNotFollowed) {
    for (bool openat2 : {true, false}) {
        TempSite site, outside;
        const std::string b = "<img src=\"../PIC.png\">";
        site.Write("pic.png", "p");
        site.Write("index.htm", "<a href=\"sub/b.htm\">b</a>");
        site.Write("sub/b.htm", b);
        outside.Write("sub/b.htm", b);
        RepairPlan plan = PlanCaseFix(CheckSite(site.Path("index.htm"), site.Root()), site.Root());
        ASSERT_EQ(plan.pages.size(), 1u);
        fs::rename(site.Path("sub"), site.Path("old-sub"));
        fs::create_directory_symlink(outside.Path("sub"), site.Path("sub"));
        UseOpenat2ForTests(openat2);
        ApplyOutcome done = ApplyPlan(plan);
        UseOpenat2ForTests(true);
        EXPECT_EQ(done.failed, site.Path("sub/b.htm")) << openat2;
        EXPECT_EQ(done.error, "it is reached through a symbolic link") << openat2;
        EXPECT_EQ(ReadFile(outside.Path("sub/b.htm")), b) << openat2;
        EXPECT_EQ(fs::directory_iterator(outside.Path("sub")) == fs::directory_iterator(), false);
        EXPECT_EQ(
            std::distance(fs::directory_iterator(outside.Path("sub")), fs::directory_iterator()), 1)
            << "no temporary file outside";
    }
}

TEST(RepairHold, AMovesRenameIntoAFolderSwappedForALinkIsRefused) {
    TempSite site, outside;
    site.Write("index.htm", "<a href=\"a.htm\">a</a>");
    site.Write("a.htm", "a");
    site.Write("to/keep.htm", "k");
    std::string error;
    RepairPlan plan = PlanMove(CheckSite(site.Path("index.htm"), site.Root()), site.Root(),
                               site.Path("a.htm"), site.Path("to/a.htm"), error);
    ASSERT_EQ(error, "");
    fs::remove_all(site.Path("to"));
    fs::create_directory_symlink(outside.Root(), site.Path("to"));
    ApplyOutcome done = ApplyPlan(plan);
    EXPECT_FALSE(done.moved);
    EXPECT_EQ(done.failed, site.Path("a.htm"));
    EXPECT_TRUE(fs::exists(site.Path("a.htm")));
    EXPECT_FALSE(fs::exists(outside.Path("a.htm")));
    EXPECT_EQ(ReadFile(site.Path("index.htm")), "<a href=\"a.htm\">a</a>") << "put back";
}

// latest.htm -> v2/page.htm and latest -> v2: the pages are not written through the links,
// and the references spelled through them are listed, not left broken.
TEST(RepairHold, LinksInsideTheRootAreNotWrittenThroughAndTheirReferencesAreListed) {
    TempSite site;
    site.Write("index.htm", "<a href=\"latest.htm\">l</a><a href=\"latest/page.htm\">p</a>"
                            "<a href=\"v2/page.htm\">v</a>");
    const std::string page = "<a href=\"../index.htm\">i</a><img src=\"../PIC.png\">";
    site.Write("v2/page.htm", page);
    site.Write("pic.png", "p");
    fs::create_symlink("v2/page.htm", site.Path("latest.htm"));
    fs::create_directory_symlink("v2", site.Path("latest"));
    Ran fix = Scan({"--fix", "case", site.Path("index.htm")});
    EXPECT_TRUE(Has(fix.err, ":1:29: ../PIC.png: not rewritten: the page is reached through a "
                             "symbolic link"))
        << fix.err;
    Ran move = Scan({"--move", "--write", site.Path("latest/page.htm"), site.Path("v3/page.htm"),
                     site.Path("index.htm")});
    EXPECT_EQ(move.status, 1) << move.err;
    EXPECT_TRUE(
        Has(move.out, "Moved: " + site.Path("v2/page.htm") + " -> " + site.Path("v3/page.htm")))
        << move.out;
    EXPECT_TRUE(Has(move.out, "index.htm:1:27: latest/page.htm: not rewritten: it reaches what "
                              "moves through a symbolic link"))
        << move.out;
    EXPECT_TRUE(Has(move.out, "index.htm:1:1: latest.htm: not rewritten: it reaches what moves "
                              "through a symbolic link"))
        << move.out;
    EXPECT_TRUE(Has(ReadFile(site.Path("index.htm")), "<a href=\"v3/page.htm\">v</a>"));
    EXPECT_EQ(ReadFile(site.Path("v3/page.htm")), page);

    // Renamed in its folder, the reference through the folder alias keeps the alias.
    TempSite again;
    again.Write("index.htm", "<a href=\"latest/page.htm\">p</a><a href=\"v2/page.htm\">v</a>");
    again.Write("v2/page.htm", page);
    again.Write("pic.png", "p");
    fs::create_directory_symlink("v2", again.Path("latest"));
    Ran rename = Scan({"--move", "--write", again.Path("latest/page.htm"),
                       again.Path("v2/other.htm"), again.Path("index.htm")});
    EXPECT_EQ(rename.status, 0) << rename.out << rename.err;
    EXPECT_EQ(ReadFile(again.Path("index.htm")),
              "<a href=\"latest/other.htm\">p</a><a href=\"v2/other.htm\">v</a>");
}

bool CanSetAcl(const std::string& path) {
    std::string cmd = "setfacl -m u:nobody:r-- '" + path + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

std::string AclOf(const std::string& path) {
    std::string cmd = "getfacl -cp '" + path + "' 2>/dev/null > '" + path + ".acl'";
    if (std::system(cmd.c_str()) != 0)
        return "";
    std::string acl = ReadFile(path + ".acl");
    fs::remove(path + ".acl");
    return acl;
}

// On tmpfs, which keeps access lists and user attributes, as a web server's folder may.
TEST(RepairHold, ARewrittenPageKeepsItsOwnerModeAccessListAndAttributes) {
    const char* saved = std::getenv("TMPDIR");
    ::setenv("TMPDIR", "/dev/shm", 1);
    TempSite site;
    saved ? ::setenv("TMPDIR", saved, 1) : ::unsetenv("TMPDIR");
    site.Write("index.htm", "<img src=\"PIC.png\">");
    site.Write("pic.png", "p");
    const std::string page = site.Path("index.htm");
    if (!CanSetAcl(page) || ::setxattr(page.c_str(), "user.origin", "cms", 3, 0) != 0)
        GTEST_SKIP() << "no access lists or user attributes here";
    ASSERT_EQ(::chmod(page.c_str(), 0640), 0); // the list's mask
    ASSERT_EQ(::chown(page.c_str(), 65534, 65534), 0);
    const std::string acl = AclOf(page);
    ASSERT_TRUE(Has(acl, "user:nobody:r--")) << acl;
    ASSERT_EQ(Scan({"--fix", "case", "--write", page}).status, 0);
    EXPECT_EQ(ReadFile(page), "<img src=\"pic.png\">");
    EXPECT_EQ(AclOf(page), acl);
    char value[16] = {};
    EXPECT_EQ(::getxattr(page.c_str(), "user.origin", value, sizeof value), 3);
    EXPECT_STREQ(value, "cms");
    struct stat st;
    ASSERT_EQ(::stat(page.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A page of another owner in a folder anyone may write: whoever rewrites it could not give it
// back its owner, so it is not written at all.
TEST(RepairHold, APageWhoseOwnerCannotBeKeptIsNotWritten) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to be another user in a child";
    TempSite site;
    site.Write("index.htm", "<img src=\"PIC.png\">");
    site.Write("pic.png", "p");
    site.MakeDir("state");
    for (const char* rel : {"", "state"})
        ASSERT_EQ(::chmod(site.Path(rel).c_str(), 0777), 0);
    ASSERT_EQ(::chmod(site.Path("index.htm").c_str(), 0666), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("XDG_STATE_HOME", site.Path("state").c_str(), 1);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(99);
        Ran run = Scan({"--fix", "case", "--write", site.Path("index.htm")});
        bool said = Has(run.err, "index.htm can not be written: its owner and group can not be "
                                 "kept: Operation not permitted; it is unchanged");
        ::_exit(run.status == 1 && said ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadFile(site.Path("index.htm")), "<img src=\"PIC.png\">");
    EXPECT_EQ(std::distance(fs::directory_iterator(site.Root()), fs::directory_iterator()), 3)
        << "no temporary file left";
}

// Left references come from pages: what reaches the terminal has no control byte raw.
TEST(RepairHold, LeftReferencesArePrintedWithControlBytesEscaped) {
    TempSite site;
    // A browser drops the tab: the reference reaches b.htm, but its stored form cannot be
    // rewritten safely.
    site.Write("index.htm", "<a href=\"b.\thtm#\x1b]0;t\x07\">b</a>");
    site.Write("b.htm", "b");
    Ran run = Scan({"--move", site.Path("b.htm"), site.Path("d.htm"), site.Path("index.htm")});
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    EXPECT_TRUE(Has(run.err, ":1: b.\\x09htm#\\x1b]0;t\\x07: not rewritten")) << run.err;
}

TEST(RepairHold, AJournalReadsBackAndItsEditsGoBothWays) {
    JournalPlan plan;
    plan.root = "/site \"x\"/";
    plan.pid = 42;
    plan.moveFrom = "a b.htm";
    plan.moveTo = "caf\xe9/\n.htm";
    plan.folders = {"caf\xe9"};
    const std::string oldText = "<a href=\"a b.htm\">x</a><a href=\"a b.htm\">",
                      newText = "<a href=\"caf%E9/x.htm\">x</a><a href=\"c.htm\">";
    plan.pages.push_back({"index.htm",
                          std::string(64, 'a'),
                          std::string(64, 'b'),
                          {{9, "a b.htm", "caf%E9/x.htm"}, {32, "a b.htm", "c.htm"}}});
    plan.planned = true;
    plan.temps = {{"", ".tavisk-abcdef"}};
    plan.renamed = true;
    JournalPlan back;
    std::string error;
    ASSERT_TRUE(ParseJournal(FormatJournal(plan), back, error)) << error;
    EXPECT_EQ(FormatJournal(back), FormatJournal(plan));
    EXPECT_EQ(back.moveTo, plan.moveTo);
    std::string text = oldText;
    ASSERT_TRUE(ApplyJournalEdits(back.pages[0], true, text));
    EXPECT_EQ(text, newText);
    ASSERT_TRUE(ApplyJournalEdits(back.pages[0], false, text));
    EXPECT_EQ(text, oldText);
    EXPECT_FALSE(ApplyJournalEdits(back.pages[0], false, text)) << "not the new text";
    // A record cut short by a power loss is left out; a file of another kind is refused.
    std::string cut = FormatJournal(plan);
    cut.resize(cut.size() - 3);
    ASSERT_TRUE(ParseJournal(cut, back, error));
    EXPECT_FALSE(back.renamed);
    EXPECT_FALSE(ParseJournal("[section]\nkey=1\n", back, error));
    // Killed before its first line was whole: nothing was planned, nothing changed.
    for (const char* begun : {"", "tavisk rep"}) {
        ASSERT_TRUE(ParseJournal(begun, back, error)) << begun;
        EXPECT_FALSE(back.planned);
    }
}

// The journal as a move would write it before its first change.
JournalPlan JournalOf(const RepairPlan& plan, const std::string& root) {
    JournalPlan journal;
    journal.root = root;
    journal.pid = 4242;
    journal.moveFrom = plan.moveFrom.substr(root.size());
    journal.moveTo = plan.moveTo.substr(root.size());
    for (const PageEdits& page : plan.pages) {
        JournalPage j{
            page.page.substr(root.size()), Sha256Hex(page.stored), Sha256Hex(page.Rewritten()), {}};
        for (const Edit& e : page.edits)
            j.edits.push_back({e.begin, page.stored.substr(e.begin, e.end - e.begin), e.text});
        journal.pages.push_back(j);
    }
    journal.planned = true;
    return journal;
}

// What a kill leaves at two moments of a move of a.htm to sub/b.htm that rewrites index.htm,
// c.htm and a.htm itself (at its old place), and what the next check makes of it.
TEST(RepairHold, TheNextCheckSettlesAMoveThatWasKilledAndSaysWhich) {
    for (bool renamed : {false, true}) {
        TempSite site;
        site.Write("index.htm", "<a href=\"a.htm\">a</a><a href=\"c.htm\">c</a>");
        site.Write("c.htm", "<a href=\"a.htm\">a</a>");
        site.Write("a.htm", "<a href=\"c.htm\">c</a>");
        std::string error;
        RepairPlan plan = PlanMove(CheckSite(site.Path("index.htm"), site.Root()), site.Root(),
                                   site.Path("a.htm"), site.Path("sub/b.htm"), error);
        ASSERT_EQ(plan.pages.size(), 3u);
        const PageEdits& moved = plan.pages[0];
        const PageEdits& index = plan.pages[2];
        ASSERT_EQ(moved.page, site.Path("a.htm"));
        ASSERT_EQ(index.page, site.Path("index.htm"));
        JournalPlan journal = JournalOf(plan, site.Root());
        journal.folders = {"sub"};
        journal.temps = {{"", ".tavisk-Killed"}};
        RepairJournal log;
        ASSERT_TRUE(log.Begin(journal, error)) << error;
        // sub/ made and index.htm rewritten, its temporary file left; c.htm changed by
        // someone since.
        site.MakeDir("sub");
        site.Write("index.htm", index.Rewritten());
        site.Write(".tavisk-Killed", "half");
        site.Write("c.htm", "edited by hand");
        if (renamed) { // as if the pages were not written yet, but the rename made
            fs::rename(site.Path("a.htm"), site.Path("sub/b.htm"));
            site.Write("index.htm", index.stored);
        }
        Ran check = Scan({"--check", site.Path("index.htm")});
        const std::string said =
            "tavisk-scan: a repair of " + site.Root() + " that was cut short (process 4242) was " +
            (renamed ? "finished: 2 pages rewritten" : "rolled back: 1 page put back as it was") +
            "; changed since, and left as they are: " + site.Path("c.htm");
        EXPECT_TRUE(Has(check.err, said)) << check.err;
        EXPECT_EQ(ReadFile(site.Path("index.htm")), renamed ? index.Rewritten() : index.stored);
        if (renamed) {
            EXPECT_EQ(ReadFile(site.Path("sub/b.htm")), moved.Rewritten());
        } else {
            EXPECT_FALSE(fs::exists(site.Path("sub"))) << "the folder made is gone";
        }
        EXPECT_EQ(ReadFile(site.Path("c.htm")), "edited by hand");
        EXPECT_FALSE(fs::exists(site.Path(".tavisk-Killed")));
        // Said once: the journal is gone.
        EXPECT_FALSE(Has(Scan({"--check", site.Path("index.htm")}).err, "cut short"));
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true; // the sanitizer's own reservations defeat any limit
#else
constexpr bool kSanitized = false;
#endif

size_t AddressSpaceBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string key; status >> key;) {
        if (key == "VmSize:") {
            size_t kb = 0;
            status >> kb;
            return kb * 1024;
        }
        std::getline(status, key);
    }
    return 0;
}

// A page too large for the memory the check may have: it is unreadable, and the check says so
// with exit status 1, rather than losing what the page links to with exit status 0.
TEST(RepairHold, APageTheCheckRunsOutOfMemoryOnIsUnreadable) {
    if (kSanitized)
        GTEST_SKIP() << "memory limits do not hold under the sanitizers";
    TempSite site;
    site.Write("index.htm", "<a href=\"a.htm\">a</a>");
    site.Write("a.htm", "a");
    site.Write("big.htm", "<a href=\"gone.htm\">x</a>"); // an orphan
    ASSERT_EQ(::truncate(site.Path("big.htm").c_str(), off_t(1) << 28), 0);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        rlimit cap{};
        cap.rlim_cur = cap.rlim_max = AddressSpaceBytes() + (size_t(150) << 20);
        ::setrlimit(RLIMIT_AS, &cap);
        Ran run = Scan({"--check", "--report", "unreadable", site.Path("index.htm")});
        (void)!::write(out[1], run.out.data(), run.out.size());
        ::_exit(run.status);
    }
    ::close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << text;
    EXPECT_EQ(text, "unreadable: 1\n  big.htm  (not enough memory to read it)\n");
}

} // namespace
