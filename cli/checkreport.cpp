/*
 * Turns a finished SiteCheck into the output of the command line: text by report, text by
 * referring page, or JSON. The callers choose reports by name in a ReportSet, and the writers walk
 * kReportNames and skip the names not chosen, so the table alone sets the order of reports. The
 * text forms go through ShownText, which masks control bytes, while the JSON form goes through
 * JsonReport, which feeds one JsonWriter from start to end. ReportSize and AnyFound give the
 * counts behind the totals and the question whether a chosen report has entries. The check itself
 * is read and not changed.
 */
#include "cli/checkreport.h"

#include "cli/formats.h"
#include "cli/jsonwriter.h"
#include "site/utf8.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string_view>

namespace {

// Control bytes from pages and file names are kept off the terminal, and a line break in a
// reference cannot break the report's layout: each is written as "?". The text is written
// straight to the report, with no copy: a long report is mostly referrers.
struct ShownText {
    // A view, not a copy: the string it points into must live until the text is written, so use it
    // within the output expression and do not keep it.
    std::string_view text;
};

// Writes the runs between control bytes whole and a "?" for each such byte, so "a\nb" comes out as
// "a?b". The cast to unsigned char matters: where char is signed, the bytes of a UTF-8 letter are
// negative and would pass the test for being below 0x20.
std::ostream& operator<<(std::ostream& out, ShownText shown) {
    std::string_view text = shown.text;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F) {
            // Writes the run before the control byte, which is empty when two of them stand side
            // by side, and starts the next run after it.
            out.write(text.data() + start, std::streamsize(i - start)).put('?');
            start = i + 1;
        }
    // The run after the last control byte; with none in the text, this is the whole of it in one
    // write.
    return out.write(text.data() + start, std::streamsize(text.size() - start));
}

ShownText Shown(std::string_view text) {
    return {text};
}

// A path below the root, as BelowRoot gives it.
ShownText ShownBelow(std::string_view path, std::string_view root) {
    // With the root "/site/", "/site/a/b.html" is written as "a/b.html". A target that does not
    // start with the root, such as a web address, is written whole.
    return {path.starts_with(root) ? path.substr(root.size()) : path};
}

void WriteReferrers(const std::vector<Referrer>& from, const std::string& root, std::ostream& out) {
    for (const Referrer& r : from)
        out << "    " << ShownBelow(r.page, root) << ':' << r.line << "  " << Shown(r.text) << '\n';
}

// The count is of targets, not of references: one missing file linked from five pages counts as 1
// and has five lines below it. A report that is chosen but empty still writes its title with 0.
void WriteGroup(const char* title, const ReferrerMap& group, const std::string& root,
                std::ostream& out) {
    out << title << ": " << group.size() << '\n';
    for (const auto& [target, from] : group) {
        out << "  " << ShownBelow(target, root) << '\n';
        WriteReferrers(from, root, out);
    }
}

// The fetched addresses of a report, each with what it answered: "(404 Not Found)", or where
// it led, "(moved to: ADDRESS)".
void WriteAnswers(const char* title, const ReferrerMap& group, const SiteCheck& c, bool moved,
                  const std::string& root, std::ostream& out) {
    out << title << ": " << group.size() << '\n';
    for (const auto& [target, from] : group) {
        // An address with no recorded answer is shown with a default ExternalAnswer instead of
        // being dropped, so the entries written still match the count in the title.
        auto it = c.externalAnswers.find(target);
        ExternalAnswer a = it == c.externalAnswers.end() ? ExternalAnswer{} : it->second;
        out << "  " << Shown(target) << "  (";
        // A moved address shows only where it led. Otherwise the status is shown, followed by the
        // final address if there is one, as "(404 Not Found, at ADDRESS)".
        if (moved)
            out << "moved to: " << Shown(a.finalUrl) << ")\n";
        else if (a.finalUrl.empty())
            out << Shown(a.status) << ")\n";
        else
            out << Shown(a.status) << ", at " << Shown(a.finalUrl) << ")\n";
        WriteReferrers(from, root, out);
    }
}

} // namespace

// There is no default case, so a compiler that checks switches can point out an enumerator added
// to Report but not handled here. External leaves the switch and is answered by the return after
// it.
size_t ReportSize(const SiteCheck& c, Report report) {
    switch (report) {
    case Report::Broken:
        return c.broken.size();
    case Report::Anchors:
        return c.anchors.size();
    case Report::Orphans:
        return c.orphans.size();
    case Report::Case:
        return c.caseOnly.size();
    case Report::Local:
        return c.local.size();
    case Report::Unreadable:
        return c.unreadable.size();
    case Report::Markup:
        return c.markup.size();
    case Report::ExternalBroken:
        return c.externalBroken.size();
    case Report::Redirected:
        return c.redirected.size();
    case Report::External:
        break;
    }
    return c.external.size();
}

// Looks the name up in kReportNames. A name that is not in the table falls through to the size of
// the external report, so pass only names that ParseReports or AllReports gave.
size_t ReportSize(const SiteCheck& c, const std::string& report) {
    for (const auto& [r, name] : kReportNames)
        if (report == name)
            return ReportSize(c, r);
    return ReportSize(c, Report::External);
}

// The set sorts by name, so it does not hold the order of the reports; whatever needs that order
// has to walk kReportNames.
ReportSet AllReports() {
    ReportSet all;
    for (const auto& r : kReportNames)
        all.insert(r.name);
    return all;
}

// The words are taken as they stand, without trimming: "broken, case" fails with " case" as the
// bad word, and "broken,,case" with an empty one. A comma at the very end adds no word, a name
// given twice counts once, and an empty list gives an empty set and true. On failure `reports`
// keeps the words read before the bad one.
bool ParseReports(const std::string& list, ReportSet& reports, std::string& bad) {
    reports.clear();
    std::istringstream words(list);
    for (std::string word; std::getline(words, word, ',');) {
        bool known = false;
        for (const auto& r : kReportNames)
            known = known || word == r.name;
        if (!known) {
            bad = word;
            return false;
        }
        reports.insert(word);
    }
    return true;
}

namespace {

// One report as the text report writes it.
void WriteTextReport(Report report, const char* name, const SiteCheck& c, const std::string& root,
                     std::ostream& out) {
    // Each case writes a whole report and returns; only Orphans leaves the switch, for the code
    // below it. Case, Unreadable and Orphans write their own layout, as their entries hold more or
    // other things than a target and its referrers.
    switch (report) {
    case Report::Broken:
        return WriteGroup(name, c.broken, root, out);
    case Report::Anchors:
        return WriteGroup(name, c.anchors, root, out);
    case Report::External:
        return WriteGroup(name, c.external, root, out);
    case Report::ExternalBroken:
        return WriteAnswers(name, c.externalBroken, c, false, root, out);
    case Report::Redirected:
        return WriteAnswers(name, c.redirected, c, true, root, out);
    case Report::Local:
        return WriteGroup(name, c.local, root, out);
    case Report::Markup:
        return WriteGroup(name, c.markup, root, out);
    case Report::Case:
        out << "case: " << c.caseOnly.size() << '\n';
        // `found` pairs the spelling on disk with the pages that use the other spelling, which is
        // the key of the entry.
        for (const auto& [target, found] : c.caseOnly) {
            out << "  " << ShownBelow(target, root)
                << "  (on disk: " << ShownBelow(found.first, root) << ")\n";
            WriteReferrers(found.second, root, out);
        }
        return;
    case Report::Unreadable:
        out << "unreadable: " << c.unreadable.size() << '\n';
        for (const auto& [path, why] : c.unreadable)
            out << "  " << ShownBelow(path, root) << "  (" << Shown(why) << ")\n";
        return;
    case Report::Orphans:
        break;
    }
    out << "orphans: " << c.orphans.size() << '\n';
    for (const Orphan& o : c.orphans) {
        out << "  " << ShownBelow(o.path, root) << "  " << o.size << " bytes";
        // The first name opens the bracket and the later ones get a comma, as in "(linked only
        // from orphans: b.html, c.html)". The line after the loop closes the bracket only if there
        // was a name to open it.
        for (size_t i = 0; i < o.from.size(); ++i)
            out << (i ? ", " : "  (linked only from orphans: ") << ShownBelow(o.from[i], root);
        out << (o.from.empty() ? "\n" : ")\n");
    }
}

// The reports whose every entry has referring pages, with their entries.
const ReferrerMap* GroupOf(const SiteCheck& c, Report report) {
    // Null means that the report has no plain map of targets to referrers. Case does have
    // referring pages, but keeps them beside the spelling on disk, so a caller that wants them
    // must handle it apart, as FindingsByPage does.
    switch (report) {
    case Report::Broken:
        return &c.broken;
    case Report::Anchors:
        return &c.anchors;
    case Report::External:
        return &c.external;
    case Report::ExternalBroken:
        return &c.externalBroken;
    case Report::Redirected:
        return &c.redirected;
    case Report::Local:
        return &c.local;
    case Report::Markup:
        return &c.markup;
    case Report::Case:
    case Report::Orphans:
    case Report::Unreadable:
        break;
    }
    return nullptr;
}

// Where a report stands in the order the reports are written.
size_t RankOf(Report report) {
    // The search has no end test, so each Report must have its row in kReportNames; an enumerator
    // without one would run past the table.
    size_t i = 0;
    while (kReportNames[i].report != report)
        ++i;
    return i;
}

} // namespace

void WriteCheckText(const SiteCheck& c, const std::string& root, const ReportSet& reports,
                    std::ostream& out) {
    // Walks the table and not the set, whose order by name would put "anchors" before "broken".
    for (const auto& [report, name] : kReportNames)
        if (reports.count(name))
            WriteTextReport(report, name, c, root, out);
}

const char* ReportNameOf(Report report) {
    return kReportNames[RankOf(report)].name;
}

std::map<std::string, std::vector<PageFinding>> FindingsByPage(const SiteCheck& c,
                                                               const ReportSet& reports) {
    // Turns the reports inside out, from target to pages into page to findings. The map keeps the
    // pages in the order of their paths, and a page gets an entry only once it has a finding.
    std::map<std::string, std::vector<PageFinding>> pages;
    auto add = [&pages](Report report, const std::string& target,
                        const std::vector<Referrer>& from) {
        // One finding per reference, so a page that links twice to the same missing file gets two.
        // The referrer's column is not carried over.
        for (const Referrer& r : from)
            pages[r.page].push_back({r.line, report, target, r.text});
    };
    for (const auto& [report, name] : kReportNames) {
        if (!reports.count(name))
            continue;
        // The else belongs to the test of `group`: it is reached when GroupOf gives null. Case is
        // then added from its own map, without the spelling on disk, while Orphans and Unreadable
        // add nothing.
        if (const ReferrerMap* group = GroupOf(c, report))
            for (const auto& [target, from] : *group)
                add(report, target, from);
        else if (report == Report::Case)
            for (const auto& [target, found] : c.caseOnly)
                add(report, target, found.second);
    }
    for (auto& [page, found] : pages)
        std::stable_sort(
            found.begin(), found.end(), [](const PageFinding& a, const PageFinding& b) {
                return a.line != b.line ? a.line < b.line : RankOf(a.report) < RankOf(b.report);
            });
    return pages;
}

void WriteCheckByPage(const SiteCheck& c, const std::string& root, const ReportSet& reports,
                      std::ostream& out) {
    std::map<std::string, std::vector<PageFinding>> pages = FindingsByPage(c, reports);
    // Counts the pages that have a finding in a chosen report, not the pages read.
    out << "by page: " << pages.size() << '\n';
    for (const auto& [page, found] : pages) {
        out << "  " << ShownBelow(page, root) << '\n';
        for (const PageFinding& f : found)
            out << "    " << f.line << "  " << ReportNameOf(f.report) << "  "
                << ShownBelow(f.target, root) << "  " << Shown(f.text) << '\n';
    }
    // What has no referring page follows in its own form.
    for (Report report : {Report::Orphans, Report::Unreadable}) {
        const char* name = ReportNameOf(report);
        if (reports.count(name))
            WriteTextReport(report, name, c, root, out);
    }
}

namespace {

// Steps from one sequence to the next by its length and stops at the first place where none is
// found. An empty string counts as UTF-8.
bool IsUtf8(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        int n = Utf8SequenceAt(bytes, i);
        if (n <= 0)
            return false;
        i += size_t(n);
    }
    return true;
}

// Two lower-case digits per byte, the high half first: the byte 0xE9 gives "e9". Looping over
// unsigned char keeps the shifted value within 0 to 15, the range of the table.
std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

// Writes the paths and names of the JSON report: below the root as the text report gives
// them, each name that is no UTF-8 followed by its bytes in hex (its JSON string holds a
// \udcXX for each such byte, which not every reader gives back); or, for the window, as
// spelled on disk.
class JsonReport {
public:
    // Keeps a reference to `root`, not a copy, so the string passed in must outlive this object.
    JsonReport(std::ostream& out, const std::string& root, JsonPaths paths)
        : m_json(out), m_root(root), m_belowRoot(paths == JsonPaths::BelowRoot) {}

    // The same writer that the methods below use, so members written through it and through them
    // land in one document, in the order of the calls.
    JsonWriter& Json() { return m_json; }

    // "key": the path, and "keyHex" beside it when it is no UTF-8.
    void Path(const char* key, const std::string& path) {
        // This calls the class's own Shown, not the function for the terminal: control bytes are
        // handed to the writer as they are. The hex is taken from this shortened path too, so both
        // members name the same thing: "caf" and the byte 0xE9 before ".html" give
        // "636166e92e68746d6c".
        std::string shown = Shown(path);
        m_json.Key(key);
        m_json.String(shown);
        if (m_belowRoot && !IsUtf8(shown)) {
            m_json.Key(std::string(key) + "Hex");
            m_json.String(Hex(shown));
        }
    }

    // "key": [paths], and "keyHex" beside it when any is no UTF-8: the hex of each path that
    // is no UTF-8, null for the others.
    void Paths(const char* key, const std::vector<std::string>& paths) {
        m_json.Key(key);
        m_json.BeginArray(JsonWriter::Inline);
        // The first array must be closed before a second key can be written, so the loop only
        // notes whether hex is needed.
        bool anyHex = false;
        for (const std::string& p : paths) {
            m_json.String(Shown(p));
            anyHex = anyHex || (m_belowRoot && !IsUtf8(Shown(p)));
        }
        m_json.EndArray();
        if (!anyHex)
            return;
        m_json.Key(std::string(key) + "Hex");
        m_json.BeginArray(JsonWriter::Inline);
        // Gives one value per path, so that index i means the same path in both arrays: with only
        // the second of three not UTF-8, it holds null, the hex, null.
        for (const std::string& p : paths) {
            if (IsUtf8(Shown(p)))
                m_json.Null();
            else
                m_json.String(Hex(Shown(p)));
        }
        m_json.EndArray();
    }

    // Writes a bare array, so the caller writes the key first; the same holds for Group, Answers,
    // Case, Unreadable and Orphans. The reference goes out as the page has it, with no hex member
    // beside it.
    void Referrers(const std::vector<Referrer>& from) {
        m_json.BeginArray(JsonWriter::Inline);
        for (const Referrer& r : from) {
            m_json.BeginObject(JsonWriter::Inline);
            Path("page", r.page);
            m_json.Key("line");
            m_json.Number(r.line);
            m_json.Key("column");
            m_json.Number(r.column);
            m_json.Key("ref");
            m_json.String(r.text);
            m_json.EndObject();
        }
        m_json.EndArray();
    }

    void Group(const ReferrerMap& group) {
        m_json.BeginArray(JsonWriter::Block);
        for (const auto& [target, from] : group) {
            m_json.BeginObject(JsonWriter::Inline);
            Path("target", target);
            m_json.Key("referrers");
            Referrers(from);
            m_json.EndObject();
        }
        m_json.EndArray();
    }

    // Fetched addresses, each with its status and where its redirects led.
    void Answers(const ReferrerMap& group, const SiteCheck& c) {
        // Serves both fetch reports with one shape: "status" and "finalUrl" are written for each
        // entry, even when empty, where the text report picks what to show.
        m_json.BeginArray(JsonWriter::Block);
        for (const auto& [target, from] : group) {
            auto it = c.externalAnswers.find(target);
            ExternalAnswer a = it == c.externalAnswers.end() ? ExternalAnswer{} : it->second;
            m_json.BeginObject(JsonWriter::Inline);
            Path("target", target);
            m_json.Key("status");
            m_json.String(a.status);
            m_json.Key("finalUrl");
            m_json.String(a.finalUrl);
            m_json.Key("referrers");
            Referrers(from);
            m_json.EndObject();
        }
        m_json.EndArray();
    }

    void Case(const SiteCheck& c) {
        m_json.BeginArray(JsonWriter::Block);
        for (const auto& [target, found] : c.caseOnly) {
            m_json.BeginObject(JsonWriter::Inline);
            Path("target", target);
            // Passes through Path like the target, so a spelling that is not UTF-8 gets an
            // "onDiskHex" of its own.
            Path("onDisk", found.first);
            m_json.Key("referrers");
            Referrers(found.second);
            m_json.EndObject();
        }
        m_json.EndArray();
    }

    void Unreadable(const SiteCheck& c) {
        m_json.BeginArray(JsonWriter::Block);
        for (const auto& [path, why] : c.unreadable) {
            m_json.BeginObject(JsonWriter::Inline);
            Path("path", path);
            m_json.Key("error");
            m_json.String(why);
            m_json.EndObject();
        }
        m_json.EndArray();
    }

    void Orphans(const SiteCheck& c) {
        m_json.BeginArray(JsonWriter::Block);
        for (const Orphan& o : c.orphans) {
            m_json.BeginObject(JsonWriter::Inline);
            Path("path", o.path);
            m_json.Key("size");
            m_json.Number(o.size);
            Paths("linkedFrom", o.from);
            m_json.EndObject();
        }
        m_json.EndArray();
    }

private:
    std::string Shown(const std::string& path) const {
        return m_belowRoot ? BelowRoot(path, m_root) : path;
    }

    JsonWriter m_json;
    const std::string& m_root;
    bool m_belowRoot;
};

} // namespace

void WriteCheckJson(const SiteCheck& c, const std::string& root, const ReportSet& reports,
                    std::ostream& out, JsonPaths paths, const std::string& settingsFile) {
    // `json` refers to the writer inside `report`, so `report` has to stay alive until the last
    // call on either.
    JsonReport report(out, root, paths);
    JsonWriter& json = report.Json();
    json.BeginObject(JsonWriter::Block);
    // What the run was, then each report.
    json.Key("version");
    json.String(TAVISK_VERSION);
    json.Key("format"); // the shape's version: cli/schema/check.schema.json
    json.Number(kCheckJsonFormat);
    json.Key("root");
    json.String(root);
    json.Key("settings");
    if (settingsFile.empty())
        json.Null();
    else
        json.String(settingsFile);
    json.Key("pagesRead");
    json.Number(uint64_t(c.pages.size()));
    json.Key("totals");
    json.BeginObject(JsonWriter::Inline);
    // A report that was not chosen is left out of the totals, not given as 0, so a reader can tell
    // "not asked for" from "nothing found".
    for (const auto& [r, name] : kReportNames)
        if (reports.count(name)) {
            json.Key(name);
            json.Number(uint64_t(ReportSize(c, r)));
        }
    json.EndObject();
    for (const auto& [r, name] : kReportNames) {
        if (!reports.count(name))
            continue;
        json.Key(name);
        // The key is already written, so each case must write exactly one value; a case that wrote
        // none would leave the key without its value.
        switch (r) {
        case Report::Broken:
            report.Group(c.broken);
            break;
        case Report::Anchors:
            report.Group(c.anchors);
            break;
        case Report::External:
            report.Group(c.external);
            break;
        case Report::ExternalBroken:
            report.Answers(c.externalBroken, c);
            break;
        case Report::Redirected:
            report.Answers(c.redirected, c);
            break;
        case Report::Local:
            report.Group(c.local);
            break;
        case Report::Markup:
            report.Group(c.markup);
            break;
        case Report::Case:
            report.Case(c);
            break;
        case Report::Unreadable:
            report.Unreadable(c);
            break;
        case Report::Orphans:
            report.Orphans(c);
            break;
        }
    }
    json.EndObject();
    out << '\n';
}

// An empty set gives false whatever the check found. That is how "fail-on" set to "none", which is
// read as an empty set, lets nothing count as a failure.
bool AnyFound(const SiteCheck& c, const ReportSet& reports) {
    for (const std::string& r : reports)
        if (ReportSize(c, r) > 0)
            return true;
    return false;
}
