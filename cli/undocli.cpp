/*
 * Lists the repairs kept for a site, or undoes one of them. ParseUndoArgs turns the words after
 * --undo into the FixArgs that RunUndo later reads. RunUndo takes the root's lock, lets
 * RecoverRepair run, and only then reads the kept repairs, so the choice is made from what
 * recovery left. The chosen one becomes a plan, which is shown as a diff or, with --write,
 * applied.
 */
#include "cli/undocli.h"

#include "check/repairrecover.h"
#include "check/repairundo.h"
#include "check/rootlock.h"
#include "cli/fixcli.h"
#include "site/disk.h"

#include <cstdint>
#include <ostream>
#include <unistd.h>

namespace {

// Bytes from a journal for the terminal: control characters as \xHH.
std::string Shown(const std::string& text) {
    std::string out;
    const char* hex = "0123456789abcdef";
    // The byte 0x1b comes out as "\x1b", so an escape sequence in a file name can not act on the
    // terminal. The loop variable must be unsigned: as a negative char, a UTF-8 byte would be less
    // than 0x20 and be escaped too.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            out += {'\\', 'x', hex[c >> 4], hex[c & 15]};
        else
            out += char(c);
    return out;
}

// Only the repairs go to `out`, one a line; remarks go to `err`. Having none to list is still
// status 0.
int List(const std::string& root, std::ostream& out, std::ostream& err) {
    std::vector<std::string> unreadable;
    std::vector<KeptRepair> kept = KeptRepairs(root, &unreadable);
    for (const std::string& path : unreadable)
        err << "tavisk-scan: " << Shown(path) << " is no journal that can be read; left out\n";
    if (kept.empty())
        err << "tavisk-scan: no repair of " << Shown(root) << " is kept to undo\n";
    for (const KeptRepair& k : kept)
        out << Shown(DescribeKept(k)) << '\n';
    return 0;
}

// The result points into `kept`, which must stay unchanged while it is used. An empty ID picks the
// last element.
const KeptRepair* Chosen(const std::vector<KeptRepair>& kept, const std::string& id) {
    if (id.empty())
        return kept.empty() ? nullptr : &kept.back();
    for (const KeptRepair& k : kept)
        if (k.id == id)
            return &k;
    return nullptr;
}

void Report(const RepairPlan& plan, const KeptRepair& kept, bool written, std::ostream& s) {
    s << (written ? "Undone: " : "To undo: ") << Shown(DescribeKept(kept)) << '\n'
      << "References " << (written ? "put back: " : "to put back: ") << plan.rewritten << '\n'
      << "Pages " << (written ? "changed: " : "to change: ") << plan.pages.size() << '\n';
}

} // namespace

bool ParseUndoArgs(const std::vector<std::string>& words, FixArgs& fix, std::string& error) {
    // A single word is taken as the path, never as an ID; two are the ID and then the path. With
    // --list just one is allowed.
    if (words.empty() || words.size() > (fix.list ? 1 : 2)) {
        error = fix.list ? "--undo --list needs ROOT_DIR (or START_FILE)"
                         : "--undo needs ROOT_DIR (or START_FILE), after the ID of the repair if "
                           "not the last";
        return false;
    }
    if (disk::TypeOf(words.back()) == disk::EntryType::Missing) {
        error = words.back() + " does not exist";
        return false;
    }
    fix.what = "undo";
    fix.undoId = words.size() == 2 ? words[0] : "";
    fix.startFile = words.back();
    // A folder is the root itself; a file names the root it lies in.
    fix.rootDir = disk::TypeOf(fix.startFile) == disk::EntryType::Folder ? fix.startFile : "";
    return true;
}

int RunUndo(const std::string& root, const FixArgs& fix, std::ostream& out, std::ostream& err) {
    if (fix.list)
        return List(root, out, err);
    RootLock lock;
    std::string error, said;
    if (!lock.Take(root, error)) {
        err << "tavisk-scan: " << Shown(error) << "; nothing was changed\n";
        return 2;
    }
    if (RecoverRepair(root, said))
        err << "tavisk-scan: " << Shown(said) << '\n';
    // Without an ID one repair is enough, so the limit is 1; a named one may be any of them.
    std::vector<KeptRepair> kept = KeptRepairs(root, nullptr, fix.undoId.empty() ? 1 : SIZE_MAX);
    const KeptRepair* chosen = Chosen(kept, fix.undoId);
    if (!chosen) {
        err << "tavisk-scan: "
            << (fix.undoId.empty() ? "no repair of " + Shown(root) + " is kept to undo"
                                   : "no repair " + Shown(fix.undoId) + " of " + Shown(root) +
                                         " is kept (--undo --list shows them)")
            << "; nothing was changed\n";
        return 2;
    }
    // A failure shows only in `error`, so the string must be empty before this call.
    RepairPlan plan = PlanUndo(*chosen, root, error);
    if (!error.empty()) {
        err << "tavisk-scan: " << Shown(error) << "; nothing was changed\n";
        return 2;
    }
    // The preview's summary goes to `err`, which leaves `out` a plain diff.
    if (!fix.write) {
        if (!plan.pages.empty())
            out << PlanDiff(plan, root);
        out.flush();
        Report(plan, *chosen, false, err);
        return 0;
    }
    // A plan without pages may still have a move to take back, so both are tested. With neither,
    // the journal is removed, and this repair is no longer offered.
    if (plan.pages.empty() && plan.moveFrom.empty()) {
        ::unlink(chosen->path.c_str()); // every page holds its old text already
        Report(plan, *chosen, true, out);
        return 0;
    }
    ApplyOutcome done = ApplyPlan(plan);
    if (!done.failed.empty()) {
        err << "tavisk-scan: " << Shown(done.failed) << " can not be written: " << Shown(done.error)
            << "; the undo stopped there\n";
        return 1;
    }
    Report(plan, *chosen, true, out);
    return 0;
}
