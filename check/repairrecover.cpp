/*
 * Settles a journalled repair by hashes: each page is read below the root, compared with the two
 * hashes its journal entry holds, and edited only when it matches the side not wanted.
 * SettleJournal does this for a whole plan, then clears up; the writer uses it to undo its own
 * run, RecoverRepair to settle a journal left behind. RecoverRepair picks the direction from
 * whether the move was made. A page already on the wanted side is skipped, so settling twice does
 * no harm.
 */
#include "check/repairrecover.h"

#include "site/sha256.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One page to the side asked for; which list it goes to, if any.
std::vector<std::string>* SettlePage(const BeneathRoot& root, const JournalPage& page,
                                     const std::string& rel, bool forward, const TempNote& note,
                                     Settled& out) {
    std::string text, error;
    // A page that is gone or cannot be read counts as stale, not failed, so it does not hold the
    // journal back for another run.
    if (!ReadBeneath(root, rel, text, error))
        return &out.stale;
    std::string hash = Sha256Hex(text);
    const std::string& want = forward ? page.newHash : page.oldHash;
    const std::string& other = forward ? page.oldHash : page.newHash;
    if (hash == want)
        return nullptr;
    // The edited text must hash to the wanted side before anything is written; edits that do not
    // reproduce it exactly leave the page alone.
    if (hash != other || !ApplyJournalEdits(page, forward, text) || Sha256Hex(text) != want)
        return &out.stale;
    return ReplaceBeneath(root, rel, text, note, error) ? &out.written : &out.failed;
}

std::string Count(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Listed(const char* what, const std::vector<std::string>& pages) {
    std::string out;
    if (pages.empty())
        return out;
    out = std::string("; ") + what;
    for (size_t i = 0; i < pages.size(); ++i)
        out += (i ? ", " : " ") + pages[i];
    return out;
}

} // namespace

std::string MovedRel(const JournalPlan& plan, const std::string& rel) {
    const std::string& from = plan.moveFrom;
    if (from.empty())
        return rel;
    if (rel == from)
        return plan.moveTo;
    // The slash test keeps neighbours apart: with a move of "a/b" to "c", "a/b/x.html" becomes
    // "c/x.html" while "a/bc.html" stays.
    if (rel.size() > from.size() && rel.compare(0, from.size(), from) == 0 &&
        rel[from.size()] == '/')
        return plan.moveTo + rel.substr(from.size());
    return rel;
}

Settled SettleJournal(const BeneathRoot& root, const JournalPlan& plan, bool forward, bool moved,
                      const TempNote& note) {
    Settled out;
    for (const JournalPage& page : plan.pages) {
        std::string rel = moved ? MovedRel(plan, page.rel) : page.rel;
        if (std::vector<std::string>* list = SettlePage(root, page, rel, forward, note, out))
            list->push_back(root.Root() + rel);
    }
    for (const auto& [folder, name] : plan.temps)
        RemoveTemp(root, folder, name);
    // Folders are journalled outermost first, so they go in reverse: "x/y" must be removed before
    // "x" can be empty. Once moved, they hold the moved file and stay.
    if (!forward && !moved)
        for (auto it = plan.folders.rbegin(); it != plan.folders.rend(); ++it)
            root.RemoveFolder(*it); // only an empty one goes
    return out;
}

bool HasJournal(const std::string& root) {
    std::string error;
    std::string folder = StateFolder(error, false);
    struct stat st;
    return !folder.empty() && ::lstat(JournalFileOf(folder, root).c_str(), &st) == 0;
}

bool RecoverRepair(const std::string& root, std::string& said) {
    std::string error;
    std::string folder = StateFolder(error, false);
    if (folder.empty())
        return false;
    std::string path = JournalFileOf(folder, root);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    std::string text;
    char buf[1 << 16];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, size_t(n));
    ::close(fd);
    JournalPlan plan;
    if (!ParseJournal(text, plan, error)) {
        said = "the journal " + path + " of a repair of " + root + " can not be read (" + error +
               "); it is left for you to look at";
        // True though nothing was settled, so that Prepare refuses to start a new repair over this
        // journal.
        return true;
    }
    BeneathRoot beneath;
    if (!beneath.Open(root, error))
        return false;
    // Before "planned" nothing had been changed.
    // The rename is the last change of a move: once it is made, every page is new.
    bool moved = !plan.moveFrom.empty() && plan.planned &&
                 (plan.renamed || (!beneath.Exists(plan.moveFrom) && beneath.Exists(plan.moveTo)));
    // Stays empty for a journal without "planned", which is then removed and reported as nothing
    // to do. Otherwise `moved` gives both direction and place: forward at the new paths, or back
    // at the old ones.
    Settled done;
    if (plan.planned)
        done = SettleJournal(beneath, plan, moved, moved, {});
    // A page that could not be written yet keeps the journal for the next run.
    if (done.failed.empty())
        ::unlink(path.c_str());
    if (!plan.planned)
        return false;
    std::string who = plan.pid > 0 ? " (process " + std::to_string(plan.pid) + ")" : "";
    said = "a repair of " + root + " that was cut short" + who +
           (moved ? " was finished: " + Count(done.written.size(), "page", "pages") + " rewritten"
                  : " was rolled back: " + Count(done.written.size(), "page put back as it was",
                                                 "pages put back as they were")) +
           Listed("changed since, and left as they are:", done.stale) +
           Listed("could not be written:", done.failed);
    return true;
}
