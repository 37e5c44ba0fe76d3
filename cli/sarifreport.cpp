#include "cli/sarifreport.h"

#include "cli/findings.h"
#include "cli/formats.h"
#include "cli/htmlreport.h"

#include <iterator>
#include <ostream>
#include <vector>

namespace {

const char* RuleHelp(const std::string& report) {
    if (report == "broken")
        return "A local target that does not exist.";
    if (report == "anchors")
        return "A fragment that names no id or <a name> in its page.";
    if (report == "orphans")
        return "A file under the root that no reachable page refers to.";
    if (report == "case")
        return "A reference that reaches its file only because case was ignored: it works on "
               "Windows and breaks on most web servers.";
    if (report == "markup")
        return "A self-closed element such as <iframe/> or <script/>: a browser ignores the "
               "\"/\" and reads the rest of the page as the element's text.";
    if (report == "local")
        return "A file: URL, drive path or path that leaves the root folder: it works on this "
               "machine and breaks once the site is published.";
    if (report == "unreadable")
        return "A page or style sheet that could not be read to its end: what it refers to is "
               "not known, or not wholly.";
    if (report == "external-broken")
        return "An external address that answers with an error, or not at all.";
    if (report == "redirected")
        return "An external address moved for good: the link should name where it leads.";
    return "An external address, listed and never fetched.";
}

const char* Level(const std::string& report, const ReportSet& failOn) {
    if (failOn.count(report))
        return "error";
    return report == "external" || report == "redirected" ? "note" : "warning";
}

// A path as a URI reference: every byte outside the unreserved set and "/" percent-encoded.
std::string UriPath(const std::string& path) {
    return FileUrl(path).substr(sizeof "file://" - 1);
}

void WriteLocation(const Finding& f, const std::string& root, std::ostream& out) {
    out << "\"locations\": [{\"physicalLocation\": {\"artifactLocation\": {";
    if (f.file.compare(0, root.size(), root) == 0)
        out << "\"uri\": " << JsonString(UriPath(f.file.substr(root.size())))
            << ", \"uriBaseId\": \"SITEROOT\"}";
    else
        out << "\"uri\": " << JsonString(FileUrl(f.file)) << '}';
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

void WriteCheckSarif(const SiteCheck& check, const std::string& root, const ReportSet& reports,
                     const ReportSet& failOn, std::ostream& out) {
    out << "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n"
           "  \"version\": \"2.1.0\",\n  \"runs\": [{\n"
           "    \"tool\": {\"driver\": {\"name\": \"tavisk-scan\", \"version\": \"" TAVISK_VERSION
           "\",\n      \"rules\": [";
    // The fetch's rules, last of all, only when it ran: a run without it reads as before.
    std::vector<const char*> rules;
    for (const auto& [report, rule] : kReportNames)
        if ((report != Report::ExternalBroken && report != Report::Redirected) ||
            reports.count(rule))
            rules.push_back(rule);
    for (size_t index = 0; index < rules.size(); ++index) {
        const char* rule = rules[index];
        out << (index ? ",\n        " : "\n        ") << "{\"id\": \"" << rule
            << "\", \"shortDescription\": {\"text\": \"" << ReportTitle(rule)
            << "\"}, \"fullDescription\": {\"text\": " << JsonString(RuleHelp(rule))
            << "}, \"defaultConfiguration\": {\"level\": \"" << Level(rule, failOn) << "\"}}";
    }
    out << "]}},\n    \"originalUriBaseIds\": {\"SITEROOT\": {\"uri\": "
        << JsonString(FileUrl(root)) << "}},\n    \"results\": [";
    bool first = true;
    for (const Finding& f : CollectFindings(check, root, reports)) {
        out << (first ? "\n      " : ",\n      ") << "{\"ruleId\": \"" << f.report << '"';
        for (size_t i = 0; i < rules.size(); ++i)
            if (f.report == rules[i])
                out << ", \"ruleIndex\": " << i;
        out << ", \"level\": \"" << Level(f.report, failOn)
            << "\", \"message\": {\"text\": " << JsonString(f.message) << "}, ";
        WriteLocation(f, root, out);
        out << '}';
        first = false;
    }
    out << (first ? "]\n" : "\n    ]\n") << "  }]\n}\n";
}
