// Repairs of case traps: each reference form rewritten in its stored bytes and nothing else,
// the diff that patch applies, and writes that stop whole when one fails.

#include "check/repair.h"
#include "check/sitecheck.h"
#include "cli/scancli.h"
#include "tests/support/files.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempsite.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Files = std::map<std::string, std::string>;

// Runs the command on the site's index.htm and returns its exit status. The tests below expect 0
// when nothing is left to repair, 1 when a repair is pending, left undone or failed, and 2 for bad
// usage. A null out or err drops that text.
int Fix(const TempSite& site, bool write, std::string* out = nullptr, std::string* err = nullptr) {
    std::vector<std::string> args{"--fix", "case", site.Path("index.htm")};
    // Position 2 is just after "case", which gives --fix case --write index.htm, so the option
    // stands before the start file.
    if (write)
        args.insert(args.begin() + 2, "--write");
    std::ostringstream o, e;
    int status = runScan(args, o, e);
    if (out)
        *out = o.str();
    if (err)
        *err = e.str();
    return status;
}

// Drops the mapped values, so two checks compare by key alone.
std::set<std::string> Keys(const ReferrerMap& map) {
    std::set<std::string> keys;
    for (const auto& [k, v] : map)
        keys.insert(k);
    return keys;
}

std::set<std::string> OrphanPaths(const SiteCheck& check) {
    std::set<std::string> paths;
    for (const Orphan& o : check.orphans)
        paths.insert(o.path);
    return paths;
}

// Every byte that differs lies in a range the plan rewrites, and differs only in case.
void ExpectOnlyRanges(const RepairPlan& plan, const std::string& page, const std::string& before,
                      const std::string& after) {
    // The loop below reads both strings at one index, so a change of length has to end the helper
    // here. A repair swaps letters for their other case and moves no byte.
    ASSERT_EQ(before.size(), after.size()) << page;
    // Stays null when the plan has no entry for the page. Such a page may not differ at all: its
    // first changed byte fails the assertion in the loop.
    const PageEdits* edits = nullptr;
    for (const PageEdits& p : plan.pages)
        if (p.page == page)
            edits = &p;
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i])
            continue;
        ASSERT_TRUE(edits) << page << " changed without a plan";
        bool inside = false;
        // Ranges are byte offsets into the stored page, begin included and end excluded.
        for (const Edit& e : edits->edits)
            inside = inside || (i >= e.begin && i < e.end);
        EXPECT_TRUE(inside) << page << " byte " << i;
        // Setting bit 0x20 folds ASCII case: 'P' is 0x50 and 'p' is 0x70, and both give 0x70. In
        // UTF-16 it is the low byte of a letter that differs, so the same test holds there.
        EXPECT_EQ(before[i] | 0x20, after[i] | 0x20) << page << " byte " << i;
    }
}

struct FormCase {
    const char* name;
    Files pages; // besides the targets below
};

// The names on disk mix upper and lower case. The pages in kForms refer to them in another case,
// which makes each such reference a case trap and not a broken link.
const Files kTargets = {{"Docs/Img/Pic.png", "x"},
                        {"Docs/Style.css", "p{}"},
                        {"Docs/Two Words.htm", "w"},
                        {"Docs/Café.htm", "c"}};

// A page in UTF-16 of the given order, with its byte order mark.
std::string Utf16(std::u16string_view text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : text) {
        // One 16-bit unit becomes two bytes: U+00E9 is stored as 00 E9 in big-endian order and E9
        // 00 in little-endian. A character beyond U+FFFF comes as two surrogate units, each split
        // on its own.
        char hi = char(u >> 8), lo = char(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

// Each entry needs at least one reference that differs from its target only in case, or the test
// stops at its caseOnly assertion. Correct references may stand beside it, such as the link to
// Docs/Style.css.
const FormCase kForms[] = {
    {"href with query and fragment", {{"index.htm", "<a href=\"docs/img/pic.png?A=B#Top\">a</a>"}}},
    {"src unquoted, CRLF", {{"index.htm", "<p>\r\n<img src=DOCS/IMG/PIC.PNG>\r\n</p>"}}},
    {"srcset candidates",
     {{"index.htm", "<img srcset=\"docs/img/pic.png 1x,Docs/IMG/pic.png 2x\">"}}},
    {"style attribute and element",
     {{"index.htm",
       "<div style=\"background:url('docs/img/pic.png')\"></div>"
       "<style>@import \"docs/style.css\"; p{background:url( DOCS/img/Pic.png )}</style>"}}},
    {"style sheet",
     {{"index.htm", "<link rel=stylesheet href=\"Docs/Style.css\">"},
      {"Docs/Style.css", "a{background:url(img/pic.png)}\n@import 'STYLE.CSS';\n"}}},
    {"meta refresh",
     {{"index.htm", "<meta http-equiv=Refresh content=\"0; URL='docs/two%20words.htm'\">"}}},
    {"root-relative, percent-encoded", {{"index.htm", "<a href=\"/docs/TWO%20words.htm\">t</a>"}}},
    {"base href", {{"index.htm", "<base href=\"Docs/\"><a href=\"img/pic.png\">i</a>"}}},
    {"non-ASCII name",
     {{"index.htm", "<a href=\"docs/café.htm\">c</a><a href=\"docs/caf%C3%A9.htm\">c</a>"}}},
    {"Latin-1 page",
     {{"index.htm", "<meta charset=iso-8859-1><a href=\"DOCS/caf\xE9.htm\">c</a>"}}},
    {"UTF-16 pages of either byte order",
     {{"index.htm", Utf16(u"\U0001F600<a href=\"docs/caf\u00e9.htm\">c</a><a href=be.htm>b</a>"
                          u"<p style=\"background:url(docs/img/PIC.png)\">",
                          false)},
      {"be.htm", Utf16(u"<img src=\"DOCS/IMG/pic.png\">\u00e9", true)}}},
};

TEST(FixCase, EachFormRepairedInItsRangesOnly) {
    for (const FormCase& form : kForms) {
        SCOPED_TRACE(form.name);
        TempSite site;
        for (const auto& [rel, text] : kTargets)
            site.Write(rel, text);
        // Written after the targets, so a form may replace one of them: the style sheet case puts
        // its own text into Docs/Style.css.
        for (const auto& [rel, text] : form.pages)
            site.Write(rel, text);
        SiteCheck before = CheckSite(site.Path("index.htm"), site.Root());
        ASSERT_FALSE(before.caseOnly.empty());
        // Planned before the command writes, since the ranges refer to the old bytes. The command
        // makes its own plan, and its result is then held against this one.
        RepairPlan plan = PlanCaseFix(before, site.Root());
        // The streamed front() calls run only when the expectation fails, which is when left has
        // an element to show.
        EXPECT_TRUE(plan.left.empty())
            << plan.left.front().ref.text << ": " << plan.left.front().why;

        EXPECT_EQ(Fix(site, true), 0);
        SiteCheck after = CheckSite(site.Path("index.htm"), site.Root());
        EXPECT_TRUE(after.caseOnly.empty());
        // A repair may turn a case trap into a good link but must not disturb the rest: the same
        // links stay broken and the same files stay orphans.
        EXPECT_EQ(Keys(after.broken), Keys(before.broken));
        EXPECT_EQ(OrphanPaths(after), OrphanPaths(before));
        for (const auto& [rel, text] : form.pages)
            ExpectOnlyRanges(plan, site.Path(rel), text, ReadFile(site.Path(rel)));

        std::string diff;
        EXPECT_EQ(Fix(site, false, &diff), 0) << "a second run finds nothing";
        EXPECT_EQ(diff, "");
    }
}

TEST(FixCase, UnsafeStoredFormsAreLeftWithTheReason) {
    TempSite site;
    site.Write("Pic.png", "x");
    // All three name Pic.png in lower case through an escape. The entity stands for the i and the
    // CSS escape for the c, letters that keep their case, yet both references are left. The
    // percent escape is the p itself, the letter that would have to change.
    site.Write("index.htm", "<a href=\"p&#105;c.png\">e</a><a href=\"%70ic.png\">p</a>"
                            "<div style=\"background:url(pi\\63 .png)\"></div>");
    std::string out, err;
    EXPECT_EQ(Fix(site, false, &out, &err), 1);
    // Without --write the output is kept for the diff, so the reasons go to the error stream. With
    // --write the later tests find them in the output instead.
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("1: pic.png: not rewritten: an entity in the stored form"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("%70ic.png: not rewritten: a percent escape in the part to change"),
              std::string::npos);
    EXPECT_NE(err.find("not rewritten: a CSS escape in the stored form"), std::string::npos);
}

TEST(FixCase, PatchAppliesThePrintedDiff) {
    TempSite site, copy;
    Files files = kTargets;
    // Eight unchanged lines part the two repairs, and the last line has no newline. With the CRLF
    // in the style sheet and the space in a file name below, these are the places where a diff
    // easily fails to apply.
    files["index.htm"] = "<a href=\"docs/two%20words.htm\">t</a>\n1\n2\n3\n4\n5\n6\n7\n8\n"
                         "<img src=\"docs/img/pic.png\">";
    files["Docs/Style.css"] = "a{background:url(IMG/pic.png)}\r\n";
    files["Docs/Two Words.htm"] = "<img src=\"img/PIC.png\">";
    for (const auto& [rel, text] : files) {
        site.Write(rel, text);
        copy.Write(rel, text);
    }
    std::string diff;
    // Status 1 here means that repairs are pending. The run only prints them.
    ASSERT_EQ(Fix(site, false, &diff), 1);
    EXPECT_EQ(ReadFile(site.Path("index.htm")), files["index.htm"]) << "no change without --write";
    site.Write("fix.diff", diff);
    // With -p0 patch takes the names as they are printed, so the diff has to name files relative
    // to the root, where the command first goes.
    std::string cmd = "cd '" + site.Root() + "' && patch -s -p0 < fix.diff";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << diff;
    ASSERT_EQ(Fix(copy, true), 0);
    // Both routes start from the same bytes and must end in the same bytes, so the printed diff
    // and --write can not drift apart.
    for (const char* rel : {"index.htm", "Docs/Style.css", "Docs/Two Words.htm"})
        EXPECT_EQ(ReadFile(site.Path(rel)), ReadFile(copy.Path(rel))) << rel;
}

// Two pages to rewrite, the second of which cannot be written: the first is rewritten whole,
// the second stays as it was, and the first is listed.
struct TwoPages {
    TempSite site;
    const std::string a = "<a href=\"pic.png\">a</a><a href=\"sub/b.htm\">b</a>";
    std::string b = "<img src=\"../PIC.png\">";
    TwoPages() {
        // 65536 spaces put this page well past the limit of 32768 bytes, while index.htm stays
        // under 100 bytes and fits.
        b += std::string(size_t(1) << 16, ' '); // larger than the file size allowed below
        site.Write("Pic.png", "x");
        site.Write("index.htm", a);
        site.Write("sub/b.htm", b);
    }
    std::string FixedA() const { return "<a href=\"Pic.png\">a</a><a href=\"sub/b.htm\">b</a>"; }
};

TEST(FixCase, APageChangedSinceItWasReadStopsTheWrite) {
    TwoPages t;
    RepairPlan plan =
        PlanCaseFix(CheckSite(t.site.Path("index.htm"), t.site.Root()), t.site.Root());
    ASSERT_EQ(plan.pages.size(), 2u);
    // The plan still holds ranges for the old text. Applying them to a page saved since then could
    // lose the new text, so the write has to stop here.
    t.site.Write("sub/b.htm", t.b + "changed");
    ApplyOutcome done = ApplyPlan(plan);
    // Pages are written in turn without rollback: index.htm, done before the failure, stays
    // repaired and is reported.
    EXPECT_EQ(done.written, std::vector<std::string>{t.site.Path("index.htm")});
    EXPECT_EQ(done.failed, t.site.Path("sub/b.htm"));
    EXPECT_EQ(ReadFile(t.site.Path("index.htm")), t.FixedA());
    EXPECT_EQ(ReadFile(t.site.Path("sub/b.htm")), t.b + "changed");
}

// A full disk, as the file size limit makes it for root too.
TEST(FixCase, AFailingWriteStopsWithEveryPageWhole) {
    TwoPages t;
    std::string err;
    // Declared outside the block, as is err, so that the results outlive the limit's scope.
    int status = 0;
    {
        FileSizeLimit limit(1 << 15);
        ASSERT_TRUE(limit.Set());
        status = Fix(t.site, true, nullptr, &err);
    }
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find(t.site.Path("sub/b.htm") + " can not be written"), std::string::npos) << err;
    EXPECT_NE(err.find("Pages already written: 1\n  " + t.site.Path("index.htm")),
              std::string::npos)
        << err;
    EXPECT_EQ(ReadFile(t.site.Path("index.htm")), t.FixedA());
    EXPECT_EQ(ReadFile(t.site.Path("sub/b.htm")), t.b);
    // The folder held b.htm alone, so a second entry would be something the failed write left
    // behind.
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(t.site.Path("sub")))
        entries += e.is_regular_file() || e.is_symlink() || e.is_directory();
    EXPECT_EQ(entries, 1u) << "no temporary file left";
}

TEST(FixCase, APageLinkedFromOutsideTheRootIsLeft) {
    TempSite site, outside;
    site.Write("Pic.png", "x");
    outside.Write("page.htm", "<img src=\"pic.png\">");
    // The link is spelled correctly. The only trap is inside page.htm, which is reached through
    // the symlink made next and whose real file is in the other folder.
    site.Write("index.htm", "<a href=\"page.htm\">p</a>");
    ASSERT_EQ(::symlink(outside.Path("page.htm").c_str(), site.Path("page.htm").c_str()), 0);
    std::string out;
    EXPECT_EQ(Fix(site, true, &out), 1);
    EXPECT_NE(
        out.find("page.htm:1:1: pic.png: not rewritten: the page lies outside the root folder"),
        std::string::npos)
        << out;
    EXPECT_EQ(ReadFile(outside.Path("page.htm")), "<img src=\"pic.png\">");
}

// Pages and style sheets that nothing links are fixed too, and what is left in them listed.
TEST(FixCase, OrphanPagesAndStyleSheetsAreFixedAndTheirLeftReferencesListed) {
    TempSite site;
    site.Write("Pic.png", "x");
    site.Write("index.htm", "<p>home</p>");
    // Nothing links to this page. It holds a reference to repair, one that must be left for its
    // entity, a good link and a broken one.
    site.Write("old.htm", "<img src=\"pic.png\">\n<img src=\"p&#105;c.png\">\n"
                          "<a href=\"index.htm\">i</a><a href=\"gone.htm\">g</a>");
    site.Write("style/old.css", "body { background: url(../PIC.PNG) }");
    std::string out, err;
    EXPECT_EQ(Fix(site, true, &out, &err), 1) << err;
    EXPECT_EQ(ReadFile(site.Path("old.htm")),
              "<img src=\"Pic.png\">\n<img src=\"p&#105;c.png\">\n"
              "<a href=\"index.htm\">i</a><a href=\"gone.htm\">g</a>");
    EXPECT_EQ(ReadFile(site.Path("style/old.css")), "body { background: url(../Pic.png) }");
    EXPECT_NE(out.find("old.htm:2:1: pic.png: not rewritten: an entity in the stored form"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("gone.htm"), std::string::npos) << "a broken link is no case trap";
    std::string diff;
    // Status 1 comes with an empty diff here: a reference that can not be rewritten counts, even
    // when there is nothing to print as a change.
    EXPECT_EQ(Fix(site, false, &diff), 1) << "only the entity is left";
    EXPECT_EQ(diff, "");
}

TEST(FixCase, BadUsageChangesNothing) {
    TempSite site;
    // A real case trap, so a command that went ahead despite its bad arguments would show up as a
    // changed page.
    const std::string page = "<img src=\"PIC.png\">";
    site.Write("pic.png", "x");
    site.Write("index.htm", page);
    const std::string start = site.Path("index.htm");
    // In turn: no kind of fix, an unknown kind, no start file, one argument too many, --write
    // together with --check, and a start file that does not exist.
    const std::vector<std::vector<std::string>> cases = {
        {"--fix"},
        {"--fix", "links", start},
        {"--fix", "case"},
        {"--fix", "case", "--write", start, site.Root(), "extra"},
        {"--fix", "case", "--write", "--check", start},
        {"--fix", "case", "--write", site.Path("missing.htm")},
    };
    for (const auto& args : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(runScan(args, out, err), 2) << args.size() << " arguments";
        EXPECT_NE(err.str(), "");
        EXPECT_EQ(ReadFile(start), page);
    }
}
} // namespace
