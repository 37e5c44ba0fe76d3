/*
 * Turns the findings of a site check into a single SARIF log, writing the JSON text piece by piece
 * to the stream. WriteCheckSarif settles the list of rules first, has WriteRule describe each,
 * then walks the findings and ties each to its rule by name and position. The report's short name
 * is the key all through: it picks the help text, the level and the rule's index. A rule's default
 * level and the level of its results come from the same function, so the two agree.
 */
#include "cli/sarifreport.h"

#include "cli/findings.h"
#include "cli/formats.h"
#include "cli/htmlreport.h"

#include <iterator>
#include <ostream>
#include <vector>

#ifndef TAVISK_HOMEPAGE
// A build may define its own; it must be a string literal, because it is joined to the literals
// beside it.
#define TAVISK_HOMEPAGE "https://tavisk.org/"
#endif

namespace {

// Where a reader learns about the check's reports: the README's section on checking a site.
constexpr const char* kRulesHelpUri = TAVISK_HOMEPAGE "#checking-a-site";

// Both members point to string literals, so a copy stays valid for as long as the program runs.
struct RuleText {
    const char* what; // what the report lists
    const char* fix;  // what to do about one of its findings
};

// The last return takes every name not tested before it, so a new report needs a branch of its own
// here, or its rule would be described as a listed external address.
RuleText RuleHelp(const std::string& report) {
    if (report == "broken")
        return {"A local target that does not exist.",
                "Correct the reference, or add the file it names."};
    if (report == "anchors")
        return {"A fragment that names no id or <a name> in its page.",
                "Correct the fragment, or give the target element that id."};
    if (report == "orphans")
        return {"A file under the root that no reachable page refers to.",
                "Link to it from a page, or remove it from the site."};
    if (report == "case")
        return {"A reference that reaches its file only because case was ignored: it works on "
                "Windows and breaks on most web servers.",
                "Spell the reference as the file is named on disk (tavisk-scan --fix case)."};
    if (report == "markup")
        return {"A self-closed element such as <iframe/> or <script/>: a browser ignores the "
                "\"/\" and reads the rest of the page as the element's text.",
                "Close the element with its end tag."};
    if (report == "local")
        return {"A file: URL, drive path or path that leaves the root folder: it works on this "
                "machine and breaks once the site is published.",
                "Refer to the file by a path relative to the page, inside the site."};
    if (report == "unreadable")
        return {"A page or style sheet that could not be read to its end: what it refers to is "
                "not known, or not wholly.",
                "Make the file readable, then check the site again."};
    if (report == "external-broken")
        return {"An external address that answers with an error, or not at all.",
                "Correct or remove the link, or point it at where the page went."};
    if (report == "redirected")
        return {"An external address moved for good: the link should name where it leads.",
                "Point the link at the final address the report gives."};
    return {"An external address, listed and never fetched.",
            "Nothing to do: external addresses are listed for review."};
}

// `failOn` is asked first and wins: "redirected" is a "note" by itself but an "error" once listed
// there. "external-broken" is no note; unlisted, it is a "warning".
const char* Level(const std::string& report, const ReportSet& failOn) {
    if (failOn.count(report))
        return "error";
    return report == "external" || report == "redirected" ? "note" : "warning";
}

// The help texts pass through JsonString because some hold quotes, as the one for "markup" does.
// The rule's name, the title in shortDescription and the help address are put between quotes as
// they are, so they must hold nothing that JSON escapes.
void WriteRule(const std::string& rule, const ReportSet& failOn, std::ostream& out) {
    RuleText help = RuleHelp(rule);
    std::string text = std::string(help.what) + " " + help.fix;
    std::string markdown = "**" + std::string(ReportTitle(rule)) + "**: " + help.what + "\n\n" +
                           help.fix + "\n\nSee [Checking a site](" + kRulesHelpUri + ").";
    out << "{\"id\": \"" << rule << "\", \"name\": " << JsonString(ReportTitle(rule))
        << ", \"shortDescription\": {\"text\": \"" << ReportTitle(rule)
        << "\"}, \"fullDescription\": {\"text\": " << JsonString(help.what)
        << "}, \"help\": {\"text\": " << JsonString(text)
        << ", \"markdown\": " << JsonString(markdown) << "}, \"helpUri\": \"" << kRulesHelpUri
        << "\", \"defaultConfiguration\": {\"level\": \"" << Level(rule, failOn) << "\"}}";
}

// Writes a member without a comma before it; the caller has written that. A line of 12 with column
// 0 gives only startLine. Without a line, a known size marks the whole file, even a size of 0, and
// with neither there is no region.
void WriteLocation(const Finding& f, const std::string& base, std::ostream& out) {
    out << "\"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": "
        << JsonString(ArtifactUri(f.file, base)) << '}';
    if (f.line > 0) {
        out << ", \"region\": {\"startLine\": " << f.line;
        if (f.column > 0)
            out << ", \"startColumn\": " << f.column;
        out << '}';
    } else if (f.size) // the whole file
        out << ", \"region\": {\"byteOffset\": 0, \"byteLength\": " << *f.size << '}';
    out << "}}]";
}

} // namespace

std::string ArtifactUri(const std::string& path, const std::string& base) {
    bool below =
        !base.empty() && path.size() > base.size() && path.compare(0, base.size(), base) == 0;
    if (!below)
        return FileUrl(path);
    // Every byte outside the unreserved set and "/" percent-encoded, as in the file: URI.
    return FileUrl(path.substr(base.size())).substr(sizeof "file://" - 1);
}

void WriteCheckSarif(const SiteCheck& check, const std::string& root, const ReportSet& reports,
                     const ReportSet& failOn, const std::string& base, std::ostream& out) {
    out << "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
           "  \"version\": \"2.1.0\",\n  \"runs\": [{\n"
           "    \"tool\": {\"driver\": {\"name\": \"tavisk-scan\", \"version\": \"" TAVISK_VERSION
           "\", \"informationUri\": \"" TAVISK_HOMEPAGE "\",\n      \"rules\": [";
    // The fetch's rules, last of all, only when it ran: a run without it reads as before.
    std::vector<const char*> rules;
    // The other rules are declared even when their report was not chosen, so a rule's index does
    // not shift with the choice.
    for (const auto& [report, rule] : kReportNames)
        if ((report != Report::ExternalBroken && report != Report::Redirected) ||
            reports.count(rule))
            rules.push_back(rule);
    for (size_t index = 0; index < rules.size(); ++index) {
        out << (index ? ",\n        " : "\n        ");
        WriteRule(rules[index], failOn, out);
    }
    out << "]}},\n    \"results\": [";
    bool first = true;
    for (const Finding& f : CollectFindings(check, root, reports)) {
        out << (first ? "\n      " : ",\n      ") << "{\"ruleId\": \"" << f.report << '"';
        // The index is the position in `rules`, the order in which they were written above. A
        // finding whose report is not among them keeps only its ruleId.
        for (size_t i = 0; i < rules.size(); ++i)
            if (f.report == rules[i])
                out << ", \"ruleIndex\": " << i;
        out << ", \"level\": \"" << Level(f.report, failOn)
            << "\", \"message\": {\"text\": " << JsonString(f.message) << "}, ";
        WriteLocation(f, base, out);
        out << '}';
        first = false;
    }
    // With no finding `first` is still true and the array closes at once, as "[]".
    out << (first ? "]\n" : "\n    ]\n") << "  }]\n}\n";
}
