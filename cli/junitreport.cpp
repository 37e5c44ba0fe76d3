/*
 * Writes the check's findings as JUnit XML, for tools that show test results. WriteCheckJunit
 * gathers pages and findings in one map keyed by the path below the root, then prints a test case
 * per entry; a page without findings passes. Paths and messages go through XmlText, since a single
 * forbidden character would make an XML parser reject the whole document.
 */
#include "cli/junitreport.h"

#include "cli/findings.h"
#include "site/utf8.h"

#include <map>
#include <ostream>

namespace {

// Text for an XML attribute or element: markup characters and the white space an attribute
// would fold are escaped; what XML 1.0 cannot hold (other control characters, bytes that are
// not UTF-8) becomes U+FFFD.
std::string XmlText(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = Utf8SequenceAt(s, i);
        bool control = c < 0x20 && c != '\t' && c != '\n' && c != '\r';
        bool nonCharacter = n == 3 && s.compare(i, 2, "\xEF\xBF") == 0 &&
                            (s[i + 2] == '\xBE' || s[i + 2] == '\xBF'); // U+FFFE, U+FFFF
        if (n <= 0 || control || nonCharacter) {
            out += "\xEF\xBF\xBD";
            // A bad byte is skipped alone, so a good sequence right after it survives; a valid but
            // forbidden one is replaced whole, U+FFFF giving one U+FFFD for its three bytes.
            i += n > 0 ? size_t(n) : 1;
            continue;
        }
        static const std::map<unsigned char, const char*> kEntities = {
            {'&', "&amp;"}, {'<', "&lt;"},   {'>', "&gt;"},  {'"', "&quot;"},
            {'\t', "&#9;"}, {'\n', "&#10;"}, {'\r', "&#13;"}};
        if (auto e = kEntities.find(c); e != kEntities.end())
            out += e->second;
        else
            out.append(s, i, size_t(n));
        i += size_t(n);
    }
    return out;
}

} // namespace

void WriteCheckJunit(const SiteCheck& check, const std::string& root, const ReportSet& reports,
                     std::ostream& out) {
    // Test cases in path order: every page read, and every file a finding is about.
    std::map<std::string, std::vector<Finding>> cases;
    // Indexing creates the entry, so a page without findings still becomes a test case with an
    // empty list.
    for (const std::string& page : check.pages)
        cases[BelowRoot(page, root)];
    size_t failures = 0;
    for (Finding& f : CollectFindings(check, root, reports)) {
        cases[BelowRoot(f.file, root)].push_back(std::move(f));
        ++failures;
    }
    // The totals stand in the opening tags, so everything has to be collected before the first
    // line is written.
    std::string counts = " tests=\"" + std::to_string(cases.size()) + "\" failures=\"" +
                         std::to_string(failures) + "\" errors=\"0\"";
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"tavisk-scan --check\""
        << counts << ">\n  <testsuite name=\"tavisk-scan --check\"" << counts
        << " skipped=\"0\">\n";
    for (const auto& [file, findings] : cases) {
        out << "    <testcase classname=\"site\" name=\"" << XmlText(file) << "\" file=\""
            << XmlText(file) << '"';
        if (findings.empty()) {
            out << "/>\n";
            continue;
        }
        out << ">\n";
        for (const Finding& f : findings) {
            std::string where = file + (f.line > 0 ? ":" + std::to_string(f.line) : "") +
                                (f.line > 0 && f.column > 0 ? ":" + std::to_string(f.column) : "");
            out << "      <failure type=\"" << f.report << "\" message=\"" << XmlText(f.message)
                << "\">" << XmlText(where + ": " + f.message) << "</failure>\n";
        }
        out << "    </testcase>\n";
    }
    out << "  </testsuite>\n</testsuites>\n";
}
