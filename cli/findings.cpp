#include "cli/findings.h"

namespace {

// Gives one finding per referrer, so a target with three referrers yields three, alike in message
// but for the text each one wrote. The size stays unset, since the finding is about a reference
// and not a whole file.
void AddReferrers(std::vector<Finding>& out, const char* report, const std::vector<Referrer>& from,
                  const std::string& what) {
    for (const Referrer& r : from)
        out.push_back({report, r.page, r.line, std::nullopt, what + " (written \"" + r.text + "\")",
                       r.column});
}

// What a fetched address answered, or where it moved, for its findings.
std::string AnswerOf(const SiteCheck& c, const std::string& target, bool moved) {
    auto it = c.externalAnswers.find(target);
    // An address with no recorded answer adds nothing, and the message then ends with the address
    // itself.
    if (it == c.externalAnswers.end())
        return "";
    if (moved)
        return " moved for good to " + it->second.finalUrl;
    // With status "404" and no final address this gives " answers 404"; the place is added only
    // when one was recorded.
    return " answers " + it->second.status +
           (it->second.finalUrl.empty() ? "" : " at " + it->second.finalUrl);
}

} // namespace

const char* ReportTitle(const std::string& report) {
    if (report == "broken")
        return "Broken link";
    if (report == "anchors")
        return "Missing anchor";
    if (report == "orphans")
        return "Orphan file";
    if (report == "case")
        return "Case trap";
    if (report == "local")
        return "Works only on this machine";
    if (report == "markup")
        return "Markup that hides the page";
    if (report == "unreadable")
        return "Unreadable page";
    if (report == "external-broken")
        return "Broken external link";
    if (report == "redirected")
        return "Address moved for good";
    // Reached by "external", which has no test above, and equally by a name that none of the tests
    // know.
    return "External address";
}

std::vector<Finding> CollectFindings(const SiteCheck& c, const std::string& root,
                                     const ReportSet& reports) {
    std::vector<Finding> out;
    if (reports.count("broken"))
        for (const auto& [target, from] : c.broken)
            AddReferrers(out, "broken", from,
                         "broken link: " + BelowRoot(target, root) + " does not exist");
    if (reports.count("anchors"))
        for (const auto& [target, from] : c.anchors)
            AddReferrers(out, "anchors", from,
                         "missing anchor: " + BelowRoot(target, root) + " names no anchor");
    if (reports.count("orphans"))
        for (const Orphan& o : c.orphans) {
            std::string what = "orphan: no reachable page refers to " + BelowRoot(o.path, root) +
                               " (" + std::to_string(o.size) + " bytes)";
            // The first pass opens the phrase and later ones add commas: two orphans give "; only
            // orphans link to it: a.htm, b.htm", and an empty list leaves the message as it was.
            for (size_t i = 0; i < o.from.size(); ++i)
                what += (i ? ", " : "; only orphans link to it: ") + BelowRoot(o.from[i], root);
            out.push_back({"orphans", o.path, 0, o.size, what});
        }
    // Here the value is itself a pair, the spelling on disk and then the referrers.
    if (reports.count("case"))
        for (const auto& [target, found] : c.caseOnly)
            AddReferrers(out, "case", found.second,
                         "case trap: " + BelowRoot(target, root) +
                             " is found only because case is ignored; on disk it is " +
                             BelowRoot(found.first, root));
    if (reports.count("external"))
        for (const auto& [target, from] : c.external)
            AddReferrers(out, "external", from, "external address: " + target);
    if (reports.count("external-broken"))
        for (const auto& [target, from] : c.externalBroken)
            AddReferrers(out, "external-broken", from,
                         "broken external link: " + target + AnswerOf(c, target, false));
    if (reports.count("redirected"))
        for (const auto& [target, from] : c.redirected)
            AddReferrers(out, "redirected", from,
                         "redirected: " + target + AnswerOf(c, target, true));
    if (reports.count("markup"))
        for (const auto& [page, at] : c.markup)
            AddReferrers(out, "markup", at,
                         "markup: a browser reads the rest of " + BelowRoot(page, root) +
                             " as the text of this element");
    if (reports.count("local"))
        for (const auto& [target, from] : c.local)
            AddReferrers(out, "local", from,
                         "works only on this machine: " + BelowRoot(target, root) +
                             " is outside the published site");
    if (reports.count("unreadable"))
        for (const auto& [path, why] : c.unreadable)
            out.push_back({"unreadable", path, 0, std::nullopt,
                           "unreadable: " + BelowRoot(path, root) +
                               " could not be read to its end (" + why +
                               "); what it refers to is not known"});
    return out;
}
