/*
 * Turns the findings into a flat list of cases and prints them as one JUnit XML suite. The list is
 * completed first, because the totals stand in the opening tags, ahead of the cases they count.
 * Findings come first, in the order CollectFindings gives them, then the pages that no finding
 * names. File names and messages pass through XmlText, so that odd bytes in them cannot break the
 * XML.
 */
#include "cli/junitreport.h"

#include "cli/findings.h"
#include "site/utf8.h"

#include <map>
#include <ostream>
#include <set>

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
        // U+FFFE and U+FFFF are valid UTF-8 (EF BF BE and EF BF BF) but not allowed in XML 1.0.
        // The test for n == 3 comes first, so s[i + 2] exists.
        bool nonCharacter = n == 3 && s.compare(i, 2, "\xEF\xBF") == 0 &&
                            (s[i + 2] == '\xBE' || s[i + 2] == '\xBF'); // U+FFFE, U+FFFF
        if (n <= 0 || control || nonCharacter) {
            out += "\xEF\xBF\xBD";
            // A forbidden character is skipped whole, an invalid byte alone, so that the text
            // after it is kept.
            i += n > 0 ? size_t(n) : 1;
            continue;
        }
        static const std::map<unsigned char, const char*> kEntities = {
            {'&', "&amp;"}, {'<', "&lt;"},   {'>', "&gt;"},  {'"', "&quot;"},
            {'\t', "&#9;"}, {'\n', "&#10;"}, {'\r', "&#13;"}};
        // Looking up the first byte is enough: the keys are all ASCII, and a longer sequence
        // starts with a byte of 0x80 or more.
        if (auto e = kEntities.find(c); e != kEntities.end())
            out += e->second;
        else
            out.append(s, i, size_t(n));
        i += size_t(n);
    }
    return out;
}

struct Case {
    std::string name;
    std::string file;         // relative to the base folder, or absolute
    const Finding* finding{}; // none: a page read without a finding
    bool fails = false;
};

// With the base "/s/", "/s/a/b.html" becomes "a/b.html". A path equal to the base stays whole, so
// the result is not empty.
std::string FromBase(const std::string& path, const std::string& base) {
    bool below = path.size() > base.size() && path.compare(0, base.size(), base) == 0;
    return below ? path.substr(base.size()) : path;
}

void WriteCase(const Case& c, std::ostream& out) {
    const Finding* f = c.finding;
    out << "    <testcase classname=\"" << (f ? f->report : std::string("pages")) << "\" name=\""
        << XmlText(c.name) << "\" file=\"" << XmlText(c.file) << '"';
    if (f && f->line > 0)
        out << " line=\"" << f->line << '"';
    if (!f) {
        out << "/>\n";
        return;
    }
    out << ">\n";
    if (c.fails)
        out << "      <failure type=\"" << f->report << "\" message=\"" << XmlText(f->message)
            << "\">" << XmlText(c.name) << "</failure>\n";
    else
        out << "      <skipped message=\""
            << XmlText("not failing the check (not in --fail-on): " + f->message) << "\"/>\n";
    out << "    </testcase>\n";
}

} // namespace

void WriteCheckJunit(const SiteCheck& check, const std::string& root, const ReportSet& reports,
                     const ReportSet& failOn, const std::string& base, std::ostream& out) {
    std::vector<Finding> findings = CollectFindings(check, root, reports);
    std::set<std::string> withFindings;
    for (const Finding& f : findings)
        withFindings.insert(f.file);
    std::vector<Case> cases;
    size_t failures = 0;
    for (const Finding& f : findings) {
        std::string where = BelowRoot(f.file, root) +
                            (f.line > 0 ? ":" + std::to_string(f.line) : "") +
                            (f.line > 0 && f.column > 0 ? ":" + std::to_string(f.column) : "");
        bool fails = failOn.count(f.report) > 0;
        failures += fails ? 1 : 0;
        // The case points into `findings`, which must not grow or be reordered until the cases are
        // written.
        cases.push_back({where + ": " + f.message, FromBase(f.file, base), &f, fails});
    }
    std::set<std::string> clean; // in path order
    for (const std::string& page : check.pages)
        if (!withFindings.count(page))
            clean.insert(page);
    for (const std::string& page : clean)
        cases.push_back({BelowRoot(page, root), FromBase(page, base), nullptr, false});
    // Each finding either fails or is skipped. Three findings, one of them in `failOn`, and two
    // pages without any give 5 tests, 1 failure and 2 skipped.
    size_t skipped = findings.size() - failures;
    std::string counts = " tests=\"" + std::to_string(cases.size()) + "\" failures=\"" +
                         std::to_string(failures) + "\" errors=\"0\" skipped=\"" +
                         std::to_string(skipped) + '"';
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"tavisk-scan --check\""
        << counts << ">\n  <testsuite name=\"tavisk-scan --check\"" << counts << ">\n";
    for (const Case& c : cases)
        WriteCase(c, out);
    out << "  </testsuite>\n</testsuites>\n";
}
