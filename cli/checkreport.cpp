#include "cli/checkreport.h"

#include "cli/formats.h"
#include "cli/jsonwriter.h"

#include <ostream>
#include <sstream>

namespace {

// Control bytes from pages and file names are kept off the terminal, and a line break in a
// reference cannot break the report's layout: each becomes "?".
std::string Shown(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return text;
}

std::string ShownBelow(const std::string& path, const std::string& root) {
    return Shown(BelowRoot(path, root));
}

void WriteReferrers(const std::vector<Referrer>& from, const std::string& root, std::ostream& out) {
    for (const Referrer& r : from)
        out << "    " << ShownBelow(r.page, root) << ':' << r.line << "  " << Shown(r.text) << '\n';
}

void WriteGroup(const char* title, const ReferrerMap& group, const std::string& root,
                std::ostream& out) {
    out << title << ": " << group.size() << '\n';
    for (const auto& [target, from] : group) {
        out << "  " << ShownBelow(target, root) << '\n';
        WriteReferrers(from, root, out);
    }
}

} // namespace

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
    case Report::External:
        break;
    }
    return c.external.size();
}

size_t ReportSize(const SiteCheck& c, const std::string& report) {
    for (const auto& [r, name] : kReportNames)
        if (report == name)
            return ReportSize(c, r);
    return ReportSize(c, Report::External);
}

ReportSet AllReports() {
    ReportSet all;
    for (const auto& r : kReportNames)
        all.insert(r.name);
    return all;
}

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

void WriteCheckText(const SiteCheck& c, const std::string& root, const ReportSet& reports,
                    std::ostream& out) {
    for (const auto& [report, name] : kReportNames) {
        if (!reports.count(name))
            continue;
        if (report == Report::Broken)
            WriteGroup(name, c.broken, root, out);
        else if (report == Report::Anchors)
            WriteGroup(name, c.anchors, root, out);
        else if (report == Report::External)
            WriteGroup(name, c.external, root, out);
        else if (report == Report::Local)
            WriteGroup(name, c.local, root, out);
        else if (report == Report::Markup)
            WriteGroup(name, c.markup, root, out);
        else if (report == Report::Case) {
            out << "case: " << c.caseOnly.size() << '\n';
            for (const auto& [target, found] : c.caseOnly) {
                out << "  " << ShownBelow(target, root)
                    << "  (on disk: " << ShownBelow(found.first, root) << ")\n";
                WriteReferrers(found.second, root, out);
            }
        } else if (report == Report::Unreadable) {
            out << "unreadable: " << c.unreadable.size() << '\n';
            for (const auto& [path, why] : c.unreadable)
                out << "  " << ShownBelow(path, root) << "  (" << Shown(why) << ")\n";
        } else {
            out << "orphans: " << c.orphans.size() << '\n';
            for (const Orphan& o : c.orphans) {
                out << "  " << ShownBelow(o.path, root) << "  " << o.size << " bytes";
                for (size_t i = 0; i < o.from.size(); ++i)
                    out << (i ? ", " : "  (linked only from orphans: ")
                        << ShownBelow(o.from[i], root);
                out << (o.from.empty() ? "\n" : ")\n");
            }
        }
    }
}

namespace {

void JsonReferrers(const std::vector<Referrer>& from, JsonWriter& json) {
    json.BeginArray(JsonWriter::Inline);
    for (const Referrer& r : from) {
        json.BeginObject(JsonWriter::Inline);
        json.Key("page");
        json.String(r.page);
        json.Key("line");
        json.Number(r.line);
        json.Key("ref");
        json.String(r.text);
        json.EndObject();
    }
    json.EndArray();
}

void JsonGroup(const ReferrerMap& group, JsonWriter& json) {
    json.BeginArray(JsonWriter::Block);
    for (const auto& [target, from] : group) {
        json.BeginObject(JsonWriter::Inline);
        json.Key("target");
        json.String(target);
        json.Key("referrers");
        JsonReferrers(from, json);
        json.EndObject();
    }
    json.EndArray();
}

void JsonCase(const SiteCheck& c, JsonWriter& json) {
    json.BeginArray(JsonWriter::Block);
    for (const auto& [target, found] : c.caseOnly) {
        json.BeginObject(JsonWriter::Inline);
        json.Key("target");
        json.String(target);
        json.Key("onDisk");
        json.String(found.first);
        json.Key("referrers");
        JsonReferrers(found.second, json);
        json.EndObject();
    }
    json.EndArray();
}

void JsonUnreadable(const SiteCheck& c, JsonWriter& json) {
    json.BeginArray(JsonWriter::Block);
    for (const auto& [path, why] : c.unreadable) {
        json.BeginObject(JsonWriter::Inline);
        json.Key("path");
        json.String(path);
        json.Key("error");
        json.String(why);
        json.EndObject();
    }
    json.EndArray();
}

void JsonOrphans(const SiteCheck& c, JsonWriter& json) {
    json.BeginArray(JsonWriter::Block);
    for (const Orphan& o : c.orphans) {
        json.BeginObject(JsonWriter::Inline);
        json.Key("path");
        json.String(o.path);
        json.Key("size");
        json.Number(o.size);
        json.Key("linkedFrom");
        json.BeginArray(JsonWriter::Inline);
        for (const std::string& from : o.from)
            json.String(from);
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
}

} // namespace

void WriteCheckJson(const SiteCheck& c, const std::string& root, const ReportSet& reports,
                    std::ostream& out) {
    JsonWriter json(out);
    json.BeginObject(JsonWriter::Block);
    // What the run was, then each report.
    json.Key("version");
    json.String(TAVISK_VERSION);
    json.Key("root");
    json.String(root);
    json.Key("pagesRead");
    json.Number(uint64_t(c.pages.size()));
    json.Key("totals");
    json.BeginObject(JsonWriter::Inline);
    for (const auto& [report, name] : kReportNames)
        if (reports.count(name)) {
            json.Key(name);
            json.Number(uint64_t(ReportSize(c, report)));
        }
    json.EndObject();
    for (const auto& [report, name] : kReportNames) {
        if (!reports.count(name))
            continue;
        json.Key(name);
        switch (report) {
        case Report::Broken:
            JsonGroup(c.broken, json);
            break;
        case Report::Anchors:
            JsonGroup(c.anchors, json);
            break;
        case Report::External:
            JsonGroup(c.external, json);
            break;
        case Report::Local:
            JsonGroup(c.local, json);
            break;
        case Report::Markup:
            JsonGroup(c.markup, json);
            break;
        case Report::Case:
            JsonCase(c, json);
            break;
        case Report::Unreadable:
            JsonUnreadable(c, json);
            break;
        case Report::Orphans:
            JsonOrphans(c, json);
            break;
        }
    }
    json.EndObject();
    out << '\n';
}

bool AnyFound(const SiteCheck& c, const ReportSet& reports) {
    for (const std::string& r : reports)
        if (ReportSize(c, r) > 0)
            return true;
    return false;
}
