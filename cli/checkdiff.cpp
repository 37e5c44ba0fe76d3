/*
 * Compares two checks by running the same one-sided subtraction twice with the arguments swapped:
 * what the earlier check holds alone is gone, what the later one holds alone is added. Each side
 * is gathered into a check of its own, with a count kept beside it. A finding whose details
 * changed is therefore counted on both sides. The summary line then counts the findings of both
 * sides again, report by report, and puts them into words.
 */
#include "cli/checkdiff.h"

#include "check/pagereader.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <tuple>

namespace {

// The tuple holds references into `r`, so it must not outlive the referrer. Equality and order
// both go through these four fields, so the search in Lacking agrees with SameReferrers on what is
// the same.
auto Key(const Referrer& r) {
    return std::tie(r.page, r.line, r.column, r.text);
}

// Order matters here: the same referrers in another order compare as different, which merely sends
// Lacking down its slower path. Given both ends, std::equal also returns false for lists of
// unequal length.
bool SameReferrers(const std::vector<Referrer>& a, const std::vector<Referrer>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Referrer& x, const Referrer& y) { return Key(x) == Key(y); });
}

// The referrers of `from` that `other` lacks, appended to `out`; a target met thousands of
// times is compared through a sorted copy, not each referrer with each.
size_t Lacking(const std::vector<Referrer>& from, const std::vector<Referrer>* other,
               const std::function<void(const Referrer&)>& out) {
    // A target whose referrers did not change is settled in one pass, with no sort.
    if (other && SameReferrers(from, *other))
        return 0;
    // Pointers are sorted, so no referrer is copied and `other` keeps its order. With no `other`
    // the list stays empty, and every referrer of `from` is lacking.
    std::vector<const Referrer*> sorted;
    if (other)
        for (const Referrer& r : *other)
            sorted.push_back(&r);
    auto less = [](const Referrer* a, const Referrer* b) { return Key(*a) < Key(*b); };
    std::sort(sorted.begin(), sorted.end(), less);
    size_t count = 0;
    // Presence is tested, not number: two equal referrers in `from` are both matched by a single
    // one in `other`.
    for (const Referrer& r : from)
        if (!std::binary_search(sorted.begin(), sorted.end(), &r, less)) {
            out(r);
            ++count;
        }
    return count;
}

// The referrers of `a` that `b` lacks, by target, into `out`; returns how many.
size_t Missing(const ReferrerMap& a, const ReferrerMap& b, ReferrerMap& out) {
    size_t count = 0;
    for (const auto& [target, from] : a) {
        auto it = b.find(target);
        // The entry in `out` is made inside the callback, so a target with nothing lacking leaves
        // no empty entry behind.
        count += Lacking(from, it == b.end() ? nullptr : &it->second,
                         [&, &t = target](const Referrer& r) { out[t].push_back(r); });
    }
    return count;
}

using CaseMap = decltype(SiteCheck::caseOnly);

size_t MissingCase(const CaseMap& a, const CaseMap& b, CaseMap& out) {
    size_t count = 0;
    for (const auto& [target, found] : a) {
        auto it = b.find(target);
        // If the first of the pair differs, the referrers are not compared at all: a target with
        // the same 3 referrers in both checks then gives 3 gone and 3 added.
        bool sameDisk = it != b.end() && it->second.first == found.first;
        count += Lacking(found.second, sameDisk ? &it->second.second : nullptr,
                         [&, &t = target, &f = found](const Referrer& r) {
                             auto& entry = out[t];
                             entry.first = f.first;
                             entry.second.push_back(r);
                         });
    }
    return count;
}

// The path alone does not make two orphans the same: one whose size went from 10 to 12 counts as
// one gone and one added.
bool SameOrphan(const Orphan& a, const Orphan& b) {
    return a.path == b.path && a.size == b.size && a.from == b.from;
}

size_t MissingOrphans(const std::vector<Orphan>& a, const std::vector<Orphan>& b,
                      std::vector<Orphan>& out) {
    // Both lists are in path order.
    size_t count = 0;
    // The position only moves forward, each search starting where the last one ended. That is
    // right only while `a` is in path order too; a smaller path coming later would be missed.
    auto at = b.begin();
    for (const Orphan& o : a) {
        at = std::lower_bound(at, b.end(), o.path,
                              [](const Orphan& x, const std::string& p) { return x.path < p; });
        if (at == b.end() || !SameOrphan(o, *at)) {
            out.push_back(o);
            ++count;
        }
    }
    return count;
}

// One side of the difference: what `a` holds and `b` does not, in the chosen reports.
size_t OneSide(const SiteCheck& a, const SiteCheck& b, const ReportSet& reports, SiteCheck& out) {
    auto in = [&](Report r) { return reports.count(ReportNameOf(r)) > 0; };
    size_t count = 0;
    // Member pointers let one loop take the same group from both checks and from the result, so
    // the groups can't be mismatched.
    const std::pair<Report, ReferrerMap SiteCheck::*> groups[] = {
        {Report::Broken, &SiteCheck::broken},
        {Report::Anchors, &SiteCheck::anchors},
        {Report::External, &SiteCheck::external},
        {Report::Local, &SiteCheck::local},
        {Report::Markup, &SiteCheck::markup},
        {Report::ExternalBroken, &SiteCheck::externalBroken},
        {Report::Redirected, &SiteCheck::redirected}};
    for (const auto& [report, group] : groups)
        if (in(report))
            count += Missing(a.*group, b.*group, out.*group);
    if (in(Report::Case))
        count += MissingCase(a.caseOnly, b.caseOnly, out.caseOnly);
    if (in(Report::Orphans))
        count += MissingOrphans(a.orphans, b.orphans, out.orphans);
    for (const auto& [path, why] : a.unreadable) {
        if (!in(Report::Unreadable))
            break;
        auto it = b.unreadable.find(path);
        // A page unreadable in both checks for a different reason is a finding on each side.
        if (it == b.unreadable.end() || it->second != why) {
            out.unreadable.emplace(path, why);
            ++count;
        }
    }
    // Pages are compared whatever the reports, and stay out of the count, so a difference in pages
    // alone still leaves CheckDiff::Empty() true. std::set_difference needs both ranges sorted.
    std::set_difference(a.pages.begin(), a.pages.end(), b.pages.begin(), b.pages.end(),
                        std::inserter(out.pages, out.pages.end()));
    return count;
}

} // namespace

CheckDiff DiffChecks(const SiteCheck& before, const SiteCheck& after, const ReportSet& reports) {
    CheckDiff diff;
    diff.goneCount = OneSide(before, after, reports, diff.gone);
    diff.addedCount = OneSide(after, before, reports, diff.added);
    return diff;
}

size_t FindingCount(const SiteCheck& c, Report report) {
    auto referrers = [](const ReferrerMap& group) {
        size_t n = 0;
        for (const auto& entry : group)
            n += entry.second.size();
        return n;
    };
    switch (report) {
    case Report::Broken:
        return referrers(c.broken);
    case Report::Anchors:
        return referrers(c.anchors);
    case Report::External:
        return referrers(c.external);
    case Report::Local:
        return referrers(c.local);
    case Report::Markup:
        return referrers(c.markup);
    case Report::ExternalBroken:
        return referrers(c.externalBroken);
    case Report::Redirected:
        return referrers(c.redirected);
    case Report::Case: {
        size_t n = 0;
        for (const auto& entry : c.caseOnly)
            n += entry.second.second.size();
        return n;
    }
    case Report::Orphans:
        return c.orphans.size();
    case Report::Unreadable:
        // Leaves the switch for the return below, so that every path through the function returns
        // a value.
        break;
    }
    return c.unreadable.size();
}

namespace {

// What one finding of a report is called, and its plural.
std::pair<const char*, const char*> NounOf(Report report) {
    switch (report) {
    case Report::Broken:
        return {"broken link", "broken links"};
    case Report::Anchors:
        return {"missing anchor", "missing anchors"};
    case Report::Orphans:
        return {"orphan", "orphans"};
    case Report::Case:
        return {"case trap", "case traps"};
    case Report::External:
        return {"external address", "external addresses"};
    case Report::Local:
        return {"local reference", "local references"};
    case Report::Unreadable:
        return {"unreadable page", "unreadable pages"};
    case Report::ExternalBroken:
        return {"broken external link", "broken external links"};
    case Report::Redirected:
        return {"redirected address", "redirected addresses"};
    case Report::Markup:
        break;
    }
    return {"hiding markup", "hiding markups"};
}

} // namespace

std::string ChangeSummary(const std::vector<std::string>& changed, const CheckDiff& diff) {
    // std::all_of is true for an empty list, hence the first test: no changes read "0 files
    // changed", not "0 pages changed". One path that is neither page nor style sheet turns the
    // whole count into files.
    bool pages = !changed.empty() && std::all_of(changed.begin(), changed.end(), [](const auto& p) {
        return IsPage(p) || IsStyleSheet(p);
    });
    size_t n = changed.size();
    std::string text = std::to_string(n) +
                       (pages ? (n == 1 ? " page" : " pages") : (n == 1 ? " file" : " files")) +
                       " changed: ";
    std::string parts;
    // The parts follow the order of kReportNames, and a report with nothing gone or added is left
    // out.
    for (const auto& [report, name] : kReportNames) {
        size_t gone = FindingCount(diff.gone, report), added = FindingCount(diff.added, report);
        if (gone == 0 && added == 0)
            continue;
        auto [one, many] = NounOf(report);
        std::string part;
        if (gone > 0)
            part = std::to_string(gone) + " " + (gone == 1 ? one : many) + " fixed";
        // The noun is written once: 1 gone and 2 added give "1 broken link fixed, 2 new", while 2
        // added alone give "2 new broken links".
        if (gone > 0 && added > 0)
            part += ", " + std::to_string(added) + " new";
        else if (added > 0)
            part = std::to_string(added) + " new " + (added == 1 ? one : many);
        parts += (parts.empty() ? "" : "; ") + part;
    }
    return text + (parts.empty() ? "no finding fixed or new" : parts);
}
