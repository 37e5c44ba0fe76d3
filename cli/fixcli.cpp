#include "cli/fixcli.h"

#include "check/browsertarget.h"
#include "check/repair.h"
#include "check/sitecheck.h"
#include "site/disk.h"
#include "site/paths.h"
#include "site/scanstate.h"

#include <climits>
#include <cstdlib>
#include <ostream>
#include <unistd.h>

namespace {

void Summary(const RepairPlan& plan, bool written, std::ostream& s) {
    if (!plan.moveFrom.empty())
        s << (written ? "Moved: " : "To move: ") << plan.moveFrom << " -> " << plan.moveTo << '\n';
    s << "References " << (written ? "rewritten: " : "to rewrite: ") << plan.rewritten << '\n'
      << "Pages " << (written ? "changed: " : "to change: ") << plan.pages.size() << '\n'
      << "References left: " << plan.left.size() << '\n';
    for (const LeftRef& l : plan.left)
        s << "  " << l.ref.page << ':' << l.ref.line << ": " << l.ref.text
          << ": not rewritten: " << l.why << '\n';
}

void List(const char* what, const std::vector<std::string>& pages, std::ostream& err) {
    err << what << pages.size() << '\n';
    for (const std::string& p : pages)
        err << "  " << p << '\n';
}

void Failure(const RepairPlan& plan, const ApplyOutcome& done, std::ostream& err) {
    if (plan.moveFrom.empty()) {
        err << "tavisk-scan: " << done.failed << " can not be written: " << done.error
            << "; it is unchanged, and the fix stopped there\n";
        List("Pages already written: ", done.written, err);
        return;
    }
    if (done.failed == plan.moveFrom)
        err << "tavisk-scan: " << plan.moveFrom << " can not be moved to " << plan.moveTo << ": "
            << done.error;
    else
        err << "tavisk-scan: " << done.failed << " can not be written: " << done.error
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
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The path spelled from `root` on when it leads below the root by another way (a link to
// the root's folder, or the current folder's real name): the check names pages so.
std::string InRootSpelling(const std::string& path, const std::string& root) {
    char buf[PATH_MAX];
    if (path.compare(0, root.size(), root) == 0 || !::realpath(root.c_str(), buf))
        return path;
    std::string realRoot = std::string(buf) + "/";
    size_t slash = path.rfind('/');
    std::string folder = path.substr(0, slash), rest = path.substr(slash);
    while (!folder.empty() && !::realpath(folder.c_str(), buf)) {
        slash = folder.rfind('/');
        rest = folder.substr(slash) + rest;
        folder.erase(slash);
    }
    std::string real = (folder.empty() || std::string(buf) == "/" ? "" : std::string(buf)) + rest;
    return real.compare(0, realRoot.size(), realRoot) == 0 ? root + real.substr(realRoot.size())
                                                           : path;
}

// A path with "." or ".." in it spelled by its folder's real path: the pages of the check
// and the paths of a move are then named one way.
std::string Plainly(const std::string& path) {
    std::string folder = FolderOf(path);
    char buf[PATH_MAX];
    if (folder.find("/./") == std::string::npos && folder.find("/../") == std::string::npos)
        return path;
    if (!::realpath(folder.c_str(), buf))
        return path;
    std::string real = buf;
    return (real == "/" ? real : real + "/") + path.substr(folder.size());
}

} // namespace

int RunFix(const ScanState& scan, const FixArgs& fix, std::ostream& out, std::ostream& err) {
    std::string root = Plainly(disk::OnDiskPath(scan.m_strRoot));
    std::string start = Plainly(disk::OnDiskPath(scan.m_strStartFile));
    if (disk::TypeOf(start) != disk::EntryType::Regular) {
        err << "tavisk-scan: " << start << " is not a file\n";
        return 2;
    }
    CheckOptions options;
    options.startName = fix.startName;
    options.threads = fix.jobs > 0 ? fix.jobs - 1 : -1;
    SiteCheck check = CheckSite(start, root, options);
    RepairPlan plan;
    if (fix.what == "move") {
        std::string error;
        plan = PlanMove(check, root, InRootSpelling(AbsoluteArg(fix.moveFrom), root),
                        InRootSpelling(AbsoluteArg(fix.moveTo), root), error);
        if (!error.empty()) {
            err << "tavisk-scan: " << error << "; nothing was changed\n";
            return 2;
        }
    } else
        plan = PlanCaseFix(check, root);
    if (!fix.write) {
        out << PlanDiff(plan, root);
        out.flush();
        if (!fix.quiet)
            Summary(plan, false, err);
        // A move still to make is what was asked for; only references left count.
        return plan.left.empty() && (plan.pages.empty() || !plan.moveFrom.empty()) ? 0 : 1;
    }
    ApplyOutcome done = ApplyPlan(plan);
    if (!done.failed.empty()) {
        Failure(plan, done, err);
        return 1;
    }
    Summary(plan, true, out);
    return plan.left.empty() ? 0 : 1;
}
