#include "check/filepieces.h"
#include "check/repair.h"
#include "site/atomicfile.h"

namespace {

// The page as it is now, so that one changed since the plan was made is not overwritten.
bool Unchanged(const PageEdits& page, std::string& error) {
    FilePieces file(page.page);
    std::string now;
    char buf[1 << 16];
    while (size_t got = file.Read(buf, sizeof buf))
        now.append(buf, got);
    error = file.Error();
    if (error.empty() && now != page.stored)
        error = "it changed since it was read";
    return error.empty();
}

} // namespace

ApplyOutcome ApplyPlan(const RepairPlan& plan) {
    ApplyOutcome outcome;
    for (const PageEdits& page : plan.pages) {
        std::string error;
        AtomicFile file;
        if (Unchanged(page, error) && file.Create(page.page, error)) {
            file.Write(page.Rewritten());
            if (file.Commit(error)) {
                outcome.written.push_back(page.page);
                continue;
            }
        }
        outcome.failed = page.page;
        outcome.error = error.empty() ? "the write failed" : error;
        break;
    }
    return outcome;
}
