#include "cli/fixcli.h"

#include "check/repair.h"
#include "check/sitecheck.h"
#include "site/disk.h"
#include "site/scanstate.h"

#include <ostream>

bool ParseFixArgs(const std::vector<std::string>& args, FixArgs& fix, std::string& error) {
    std::vector<std::string> words;
    bool seenFix = false;
    for (const std::string& a : args) {
        if (a == "--fix" && !seenFix)
            seenFix = true;
        else if (a == "--write")
            fix.write = true;
        else if (a.size() > 1 && a[0] == '-') {
            error = "--fix does not take " + a;
            return false;
        } else
            words.push_back(a);
    }
    if (words.empty() || words[0] != "case") {
        error = "--fix needs what to fix: case";
        return false;
    }
    if (words.size() < 2 || words.size() > 3) {
        error = "--fix case needs START_FILE and at most one ROOT_DIR";
        return false;
    }
    fix.what = words[0];
    fix.startFile = words[1];
    fix.rootDir = words.size() > 2 ? words[2] : "";
    return true;
}

namespace {

void Summary(const RepairPlan& plan, bool written, std::ostream& s) {
    s << "References " << (written ? "rewritten: " : "to rewrite: ") << plan.rewritten << '\n'
      << "Pages " << (written ? "changed: " : "to change: ") << plan.pages.size() << '\n'
      << "References left: " << plan.left.size() << '\n';
    for (const LeftRef& l : plan.left)
        s << "  " << l.ref.page << ':' << l.ref.line << ": " << l.ref.text
          << ": not rewritten: " << l.why << '\n';
}

} // namespace

int RunFix(const ScanState& scan, const FixArgs& fix, std::ostream& out, std::ostream& err) {
    std::string root = disk::OnDiskPath(scan.m_strRoot);
    std::string start = disk::OnDiskPath(scan.m_strStartFile);
    if (disk::TypeOf(start) != disk::EntryType::Regular) {
        err << "tavisk-scan: " << start << " is not a file\n";
        return 2;
    }
    SiteCheck check = CheckSite(start, root);
    RepairPlan plan = PlanCaseFix(check, root);
    if (!fix.write) {
        out << PlanDiff(plan, root);
        out.flush();
        Summary(plan, false, err);
        return plan.left.empty() && plan.pages.empty() ? 0 : 1;
    }
    ApplyOutcome done = ApplyPlan(plan);
    if (!done.failed.empty()) {
        err << "tavisk-scan: " << done.failed << " can not be written: " << done.error
            << "; it is unchanged, and the fix stopped there\n";
        err << "Pages already written: " << done.written.size() << '\n';
        for (const std::string& p : done.written)
            err << "  " << p << '\n';
        return 1;
    }
    Summary(plan, true, out);
    return plan.left.empty() ? 0 : 1;
}
