#include "cli/fixcli.h"

#include "check/browsertarget.h"
#include "check/movenames.h"
#include "check/movesitemaps.h"
#include "check/movestub.h"
#include "check/repair.h"
#include "check/repairrecover.h"
#include "check/rootlock.h"
#include "check/sitecheck.h"
#include "cli/checksettings.h"
#include "cli/undocli.h"
#include "site/disk.h"
#include "site/paths.h"
#include "site/scanstate.h"
#include "site/utf8.h"

#include <climits>
#include <cstdlib>
#include <new>
#include <ostream>
#include <unistd.h>

namespace {

// Bytes for the terminal: control characters (C0, DEL, C1) and bytes that are no UTF-8 as
// \xHH, so that nothing a page holds reaches the terminal raw.
std::string Shown(std::string_view bytes) {
    std::string out;
    const char* hex = "0123456789abcdef";
    auto escape = [&](unsigned char c) { out += {'\\', 'x', hex[c >> 4], hex[c & 15]}; };
    for (size_t i = 0; i < bytes.size();) {
        auto c = static_cast<unsigned char>(bytes[i]);
        int n = c < 0x80 ? 1 : Utf8SequenceAt(bytes, i);
        bool c1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0;
        if (n == 1 && (c < 0x20 || c == 0x7F))
            escape(c);
        else if (n <= 0 || c1) {
            escape(c);
            if (c1)
                escape(static_cast<unsigned char>(bytes[++i]));
            n = 1;
        } else
            out.append(bytes.substr(i, size_t(n)));
        i += size_t(n);
    }
    return out;
}

void Summary(const RepairPlan& plan, bool written, std::ostream& s) {
    if (!plan.moveFrom.empty())
        s << (written ? "Moved: " : "To move: ") << Shown(plan.moveFrom) << " -> "
          << Shown(plan.moveTo) << '\n';
    if (!plan.stub.empty())
        s << (written ? "Stub left at: " : "Stub to leave at: ") << Shown(plan.moveFrom) << '\n';
    s << "References " << (written ? "rewritten: " : "to rewrite: ") << plan.rewritten << '\n'
      << "Pages " << (written ? "changed: " : "to change: ") << plan.pages.size() << '\n'
      << "References left: " << plan.left.size() << '\n';
    for (const LeftRef& l : plan.left) {
        s << "  " << Shown(l.ref.page) << ':' << l.ref.line;
        if (l.ref.column > 0) // the reader knows where the reference's tag starts
            s << ':' << l.ref.column;
        s << ": " << Shown(l.ref.text) << ": not rewritten: " << Shown(l.why) << '\n';
    }
}

void List(const char* what, const std::vector<std::string>& pages, std::ostream& err) {
    err << what << pages.size() << '\n';
    for (const std::string& p : pages)
        err << "  " << Shown(p) << '\n';
}

void Failure(const RepairPlan& plan, const ApplyOutcome& done, std::ostream& err) {
    if (plan.moveFrom.empty()) {
        err << "tavisk-scan: " << Shown(done.failed) << " can not be written: " << Shown(done.error)
            << "; it is unchanged, and the fix stopped there\n";
        List("Pages already written: ", done.written, err);
        return;
    }
    if (done.failed == plan.moveFrom)
        err << "tavisk-scan: " << Shown(plan.moveFrom) << " can not be moved to "
            << Shown(plan.moveTo) << ": " << Shown(done.error);
    else
        err << "tavisk-scan: " << Shown(done.failed) << " can not be written: " << Shown(done.error)
            << "; it is unchanged";
    err << "; the move stopped there, and nothing was moved\n";
    List("Pages put back as they were: ", done.restored, err);
    if (!done.written.empty())
        List("Pages that could not be put back, still rewritten: ", done.written, err);
}

std::string CurrentFolder() {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// A path as the shell gives it made absolute, "." and ".." resolved as written.
std::string AbsoluteArg(std::string path) {
    ToForwardSlashes(path);
    if (path.empty() || path[0] != '/')
        path = CurrentFolder() + "/" + path;
    path = CleanPath(path);
    // "old/" and "old" must name the same entry; the size test keeps "/" itself from becoming
    // empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The path spelled from `root` on when it leads below the root by another way (a link to
// the root's folder, or the current folder's real name): the check names pages so.
std::string InRootSpelling(const std::string& path, const std::string& root) {
    // The new end of a move need not exist, so the loop climbs to the nearest folder that resolves
    // and carries the rest along as text. With root "/link/" leading to /srv/site and no folder
    // "new" yet, "/srv/site/new/a.html" resolves at /srv/site and comes back as
    // "/link/new/a.html". `root` must end in a slash, as the remainder is joined to it without
    // one.
    char buf[PATH_MAX];
    if (path.compare(0, root.size(), root) == 0 || !::realpath(root.c_str(), buf))
        return path;
    // Copied out now, because the loop below uses `buf` again.
    std::string realRoot = std::string(buf) + "/";
    size_t slash = path.rfind('/');
    std::string folder = path.substr(0, slash), rest = path.substr(slash);
    while (!folder.empty() && !::realpath(folder.c_str(), buf)) {
        slash = folder.rfind('/');
        rest = folder.substr(slash) + rest;
        folder.erase(slash);
    }
    // A real folder of "/" is dropped, since `rest` already starts with a slash.
    std::string real = (folder.empty() || std::string(buf) == "/" ? "" : std::string(buf)) + rest;
    return real.compare(0, realRoot.size(), realRoot) == 0 ? root + real.substr(realRoot.size())
                                                           : path;
}

// A path with "." or ".." in it spelled by its folder's real path: the pages of the check
// and the paths of a move are then named one way.
std::string Plainly(const std::string& path) {
    // The system resolves ".." after following links, which cleaning the text would not do: if
    // /srv/link leads to /data/x, "/srv/link/../a.html" becomes "/data/a.html". The last name is
    // kept as written.
    std::string folder = FolderOf(path);
    char buf[PATH_MAX];
    if (folder.find("/./") == std::string::npos && folder.find("/../") == std::string::npos)
        return path;
    if (!::realpath(folder.c_str(), buf))
        return path;
    std::string real = buf;
    return (real == "/" ? real : real + "/") + path.substr(folder.size());
}

void Stopped(const ApplyOutcome& done, std::ostream& err) {
    err << "tavisk-scan: stopped by signal " << done.stopped << "; "
        << (done.moved ? "the move was made whole"
                       : "every page written was put back as it was, and nothing was changed")
        << '\n';
    if (!done.written.empty())
        List("Pages that could not be put back, still rewritten: ", done.written, err);
    err.flush();
}

// The site's settings, as --check reads them (the working folder's file, else the root's);
// false, with the message on `err`, when the file is there but can not be used.
bool SiteOptions(const std::string& root, const FixArgs& fix, CheckOptions& options,
                 std::ostream& err) {
    std::string cwd = CurrentFolder();
    CheckChoices given;
    given.startName = fix.startName;
    given.startNameGiven = fix.startNameGiven;
    bool found = false;
    std::string error;
    if (LoadCheckOptions(FindCheckSettings("", false, cwd.empty() ? "/" : cwd + "/", root), given,
                         options, found, error))
        return true;
    err << "tavisk-scan: " << Shown(error) << "; nothing was changed\n";
    return false;
}

} // namespace

void SettleCutShortRepair(const std::string& root, std::ostream& err) {
    RootLock lock;
    std::string error, said;
    // A repair that runs now holds the lock and its journal is no one else's to settle.
    // Without a journal nothing is touched, not even the state folder.
    if (HasJournal(root) && lock.Take(root, error) && RecoverRepair(root, said))
        err << "tavisk-scan: " << Shown(said) << '\n';
}

namespace {

int RunFixUnguarded(const ScanState& scan, const FixArgs& fix, std::ostream& out,
                    std::ostream& err) {
    std::string root = Plainly(disk::OnDiskPath(scan.m_strRoot));
    if (fix.what == "undo")
        return RunUndo(root, fix, out, err);
    std::string start = Plainly(disk::OnDiskPath(scan.m_strStartFile));
    if (disk::TypeOf(start) != disk::EntryType::Regular) {
        err << "tavisk-scan: " << start << " is not a file\n";
        return 2;
    }
    // Held from the plan to the end of the write: one repair of a site at a time.
    RootLock lock;
    std::string lockError, said;
    if (!lock.Take(root, lockError)) {
        err << "tavisk-scan: " << Shown(lockError) << "; nothing was changed\n";
        return 2;
    }
    if (RecoverRepair(root, said))
        err << "tavisk-scan: " << Shown(said) << '\n';
    CheckOptions options;
    if (!SiteOptions(root, fix, options, err))
        return 2;
    options.threads = fix.jobs > 0 ? fix.jobs - 1 : -1;
    SiteCheck check = CheckSite(start, root, options);
    RepairPlan plan;
    if (fix.what == "move") {
        std::string error;
        plan = PlanMove(check, root, InRootSpelling(AbsoluteArg(fix.moveFrom), root),
                        InRootSpelling(AbsoluteArg(fix.moveTo), root), error, options);
        if (error.empty() && !fix.force)
            error = CaseTwinRefusal(plan.moveFrom, plan.moveTo);
        if (error.empty() && fix.leaveStub && (error = StubRefusal(plan.moveFrom)).empty())
            plan.stub = StubText(plan.moveFrom, plan.moveTo);
        if (error.empty())
            PlanSearchFilesOfMove(plan);
        if (!error.empty()) {
            err << "tavisk-scan: " << Shown(error) << "; nothing was changed\n";
            return 2;
        }
    } else
        plan = PlanCaseFix(check, root);
    if (!fix.write) {
        // A move with no page to rewrite has no diff: a header alone is no patch.
        if (!plan.pages.empty())
            out << PlanDiff(plan, root);
        out.flush();
        if (!fix.quiet)
            Summary(plan, false, err);
        // A move still to make is what was asked for; only references left count.
        return plan.left.empty() && (plan.pages.empty() || !plan.moveFrom.empty()) ? 0 : 1;
    }
    ApplyOutcome done = ApplyPlan(plan, [&err](const ApplyOutcome& o) { Stopped(o, err); });
    if (!done.failed.empty()) {
        Failure(plan, done, err);
        return 1;
    }
    Summary(plan, true, out);
    if (!done.stubError.empty())
        err << "tavisk-scan: the move is made, but no stub was left: " << Shown(done.stubError)
            << '\n';
    return plan.left.empty() && done.stubError.empty() ? 0 : 1;
}

} // namespace

int RunFix(const ScanState& scan, const FixArgs& fix, std::ostream& out, std::ostream& err) {
    try {
        return RunFixUnguarded(scan, fix, out, err);
    } catch (const std::bad_alloc&) {
        // A plan or a diff too large for the memory there is: the repair stops where it is,
        // and a write it began is settled by its journal at the next repair or check.
        out.flush();
        err << "tavisk-scan: not enough memory for the repair; it was stopped\n";
        return 1;
    }
}
