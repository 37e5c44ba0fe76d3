/*
 * Prints what CollectFindings returns for the chosen reports, one GitHub Actions workflow command
 * to a line. Command picks the severity from the report's name, and CommandData escapes the path,
 * title and message, so that a line break or comma in them cannot end the command or start another
 * property.
 */
#include "cli/githubreport.h"

#include "cli/findings.h"

#include <ostream>

namespace {

// A workflow command ends at a line break, and its properties at "," and ":"; the runner
// decodes these percent escapes.
std::string CommandData(const std::string& s, bool property) {
    std::string out;
    for (char c : s) {
        if (c == '%')
            out += "%25";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else if (property && c == ':')
            out += "%3A";
        else if (property && c == ',')
            out += "%2C";
        else
            out += c;
    }
    return out;
}

// `failOn` is asked first, so an external report listed there is an error and not a notice.
const char* Command(const std::string& report, const ReportSet& failOn) {
    if (failOn.count(report))
        return "error";
    return report == "external" || report == "redirected" ? "notice" : "warning";
}

} // namespace

void WriteCheckGithub(const SiteCheck& check, const std::string& root, const ReportSet& reports,
                      const ReportSet& failOn, const std::string& workspace, std::ostream& out) {
    // The closing slash keeps the workspace /w/site from matching /w/site2/a.html; an empty
    // workspace stays empty and leaves paths as they are.
    std::string base = workspace.empty() || workspace.back() == '/' ? workspace : workspace + "/";
    for (const Finding& f : CollectFindings(check, root, reports)) {
        std::string file = f.file;
        if (!base.empty() && file.compare(0, base.size(), base) == 0)
            file.erase(0, base.size());
        out << "::" << Command(f.report, failOn) << " file=" << CommandData(file, true);
        if (f.line > 0)
            out << ",line=" << f.line;
        if (f.line > 0 && f.column > 0)
            out << ",col=" << f.column;
        out << ",title=" << CommandData(std::string("tavisk: ") + ReportTitle(f.report), true)
            << "::" << CommandData(f.message, false) << '\n';
    }
}
