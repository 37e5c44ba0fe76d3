// The repairs on one page: the input is the start page of a small fixture site. A case fix and
// a move are planned from it and applied; every edit stays inside the page, in order, and the
// journal's edits lead from the old text to the new and back; after the write each page holds
// its old or its new text whole, nothing is left beside it, and the move is undone for the
// next input.

#include "check/repair.h"
#include "check/repairjournal.h"
#include "check/sitecheck.h"
#include "fuzz/fuzzcheck.h"
#include "site/disk.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string MakeFixture() {
    std::string base = FuzzScratchFolder("repair");
    ::setenv("XDG_STATE_HOME", (base + "state").c_str(), 1);
    std::string root = base + "Site/";
    for (const char* dir : {"", "Docs", "img"})
        mkdir((root + dir).c_str(), 0700);
    FuzzWriteFile(root + "Docs/Page.htm",
                  "<a href=\"../index.htm\">i</a><img src=\"../img/P.png\">");
    FuzzWriteFile(root + "img/P.png", "png");
    FuzzWriteFile(root + "style.css", "a{background:url(img/p.png)}");
    return root;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool NoTemporaryFile(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (!d)
        return true;
    bool none = true;
    while (dirent* e = readdir(d))
        none = none && std::string(e->d_name).rfind(".tavisk-", 0) != 0;
    closedir(d);
    return none;
}

void CheckEdits(const RepairPlan& plan) {
    for (const PageEdits& page : plan.pages) {
        size_t at = 0;
        JournalPage journal{page.page, "", "", {}};
        for (const Edit& e : page.edits) {
            FUZZ_CHECK(e.begin >= at && e.begin <= e.end && e.end <= page.stored.size());
            at = e.end;
            journal.edits.push_back(
                {e.begin, page.stored.substr(e.begin, e.end - e.begin), e.text});
        }
        std::string text = page.stored;
        FUZZ_CHECK(ApplyJournalEdits(journal, true, text) && text == page.Rewritten());
        FUZZ_CHECK(ApplyJournalEdits(journal, false, text) && text == page.stored);
    }
}

// Each page of the plan holds its old or its new text whole, where it stands now.
void CheckWritten(const RepairPlan& plan, const ApplyOutcome& done) {
    for (const PageEdits& page : plan.pages) {
        std::string path = page.page;
        if (done.moved && path == plan.moveFrom)
            path = plan.moveTo;
        std::string now = Read(path);
        FUZZ_CHECK(now == page.stored || now == page.Rewritten());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string kRoot = MakeFixture();
    const std::string start = kRoot + "index.htm";
    FuzzWriteFile(start, std::string(reinterpret_cast<const char*>(data), size));
    FuzzWriteFile(kRoot + "b.htm", "<a href=\"Docs/page.htm\">p</a>");

    CheckOptions options;
    options.threads = 0; // one page or two: helper threads would be most of the time
    const SiteCheck check = CheckSite(start, kRoot, options);
    RepairPlan fix = PlanCaseFix(check, kRoot);
    CheckEdits(fix);
    ApplyOutcome fixed = ApplyPlan(fix);
    CheckWritten(fix, fixed);

    std::string error;
    // The move re-reads every page the check found, as the case fix left it.
    RepairPlan move =
        PlanMove(check, kRoot, kRoot + "Docs/Page.htm", kRoot + "New/Page.htm", error);
    FUZZ_CHECK(error.empty());
    CheckEdits(move);
    ApplyOutcome moved = ApplyPlan(move);
    CheckWritten(move, moved);
    for (const char* folder : {"", "Docs/", "New/"})
        FUZZ_CHECK(NoTemporaryFile(kRoot + folder));
    if (moved.moved) { // back for the next input, the pages as they were
        FUZZ_CHECK(rename((kRoot + "New/Page.htm").c_str(), (kRoot + "Docs/Page.htm").c_str()) ==
                   0);
        rmdir((kRoot + "New").c_str());
        FuzzWriteFile(kRoot + "Docs/Page.htm",
                      "<a href=\"../index.htm\">i</a><img src=\"../img/P.png\">");
    }
    FuzzWriteFile(kRoot + "style.css", "a{background:url(img/p.png)}");
    return 0;
}
