/*
 * Turns the result of a site check into a three-level tree of rows, and converts text between raw
 * bytes and QString. GroupsFromCheck makes one group for each name in kReportNames and hands it to
 * AddEntries, which builds each entry through EntryRow, and that in turn hangs the referrers below
 * it. In each entry and referrer row the path keeps its raw bytes, while the item and detail texts
 * pass through ShownText, so a name that is not valid UTF-8 can be displayed and still be used.
 */
#include "app/healthrows.h"

#include "site/utf8.h"

#include "cli/checkreport.h"

#include <QStringList>

// Ordinary text is added in whole runs; an escaped byte ends the current run, is added by itself,
// and the next run starts after it.
std::string BytesOfJsonString(const QString& s) {
    std::string bytes;
    const QChar* d = s.constData();
    qsizetype run = 0; // start of the text not yet added
    for (qsizetype i = 0; i < s.size(); ++i) {
        char16_t c = d[i].unicode();
        // The same code units also occur as the second half of a real surrogate pair. After a high
        // surrogate the unit stays in the run, so that toUtf8 sees the pair whole.
        if (c < 0xDC80 || c > 0xDCFF || (i > 0 && QChar::isHighSurrogate(d[i - 1].unicode())))
            continue;
        bytes += QStringView(d + run, i - run).toUtf8().toStdString();
        // The low eight bits are the byte itself: U+DCE9 gives 0xE9.
        bytes += char(c & 0xFF);
        run = i + 1;
    }
    // Run becomes at least 1 with the first escaped byte, so 0 means that there was none.
    if (run == 0)
        return s.toStdString();
    return bytes + QStringView(d + run, s.size() - run).toUtf8().toStdString();
}

namespace {

// Cuts the root off as a plain byte prefix: with root "/w/", "/w/a.htm" is shown as "a.htm". Text
// that does not start with the root, such as an address or a status, is shown whole.
QString Below(const std::string& path, const std::string& root) {
    bool below = path.compare(0, root.size(), root) == 0;
    return ShownText(below ? path.substr(root.size()) : path);
}

HealthRow ReferrerRow(const std::string& report, const Referrer& r, const std::string& root) {
    HealthRow row;
    row.kind = HealthRow::Referrer;
    row.report = report;
    row.path = r.page;
    row.item = Below(row.path, root);
    row.line = QString::number(r.line);
    row.detail = ShownText(r.text);
    return row;
}

// The kind keeps its default, Entry, and the detail stays empty for the caller to fill in.
HealthRow EntryRow(const std::string& report, const std::string& path,
                   const std::vector<Referrer>& from, const std::string& root) {
    HealthRow row;
    row.report = report;
    row.path = path;
    row.item = Below(path, root);
    for (const Referrer& r : from)
        row.children.push_back(ReferrerRow(report, r, root));
    return row;
}

// Each entry of the report: its target or path, its notes ("on disk: docs/", "63 bytes",
// ...) and its referrers, as the JSON report holds them.
void AddEntries(HealthRow& group, Report r, const SiteCheck& c, const std::string& root) {
    // The report name is read from the group, so the caller must set it before the call.
    const std::string& name = group.report;
    auto plain = [&](const ReferrerMap& map) {
        for (const auto& [target, from] : map)
            group.children.push_back(EntryRow(name, target, from, root));
    };
    auto answers = [&](const ReferrerMap& map) {
        for (const auto& [target, from] : map) {
            auto it = c.externalAnswers.find(target);
            // A target without a recorded answer still gets its row, with a default
            // ExternalAnswer.
            ExternalAnswer a = it == c.externalAnswers.end() ? ExternalAnswer{} : it->second;
            HealthRow row = EntryRow(name, target, from, root);
            row.detail = Below(a.status, root);
            if (!a.finalUrl.empty())
                row.detail += "; final address: " + Below(a.finalUrl, root);
            group.children.push_back(std::move(row));
        }
    };
    // There is no default case: a report without a case here would leave its group empty, with a
    // count of 0.
    switch (r) {
    case Report::Broken:
        return plain(c.broken);
    case Report::Anchors:
        return plain(c.anchors);
    case Report::External:
        return plain(c.external);
    case Report::Local:
        return plain(c.local);
    case Report::Markup:
        return plain(c.markup);
    case Report::ExternalBroken:
        return answers(c.externalBroken);
    case Report::Redirected:
        return answers(c.redirected);
    case Report::Case:
        for (const auto& [target, found] : c.caseOnly) {
            // The pair holds the spelling on disk first, then the referrers.
            HealthRow row = EntryRow(name, target, found.second, root);
            row.detail = "on disk: " + Below(found.first, root);
            group.children.push_back(std::move(row));
        }
        return;
    case Report::Unreadable:
        for (const auto& [path, why] : c.unreadable) {
            HealthRow row = EntryRow(name, path, {}, root);
            row.detail = Below(why, root);
            group.children.push_back(std::move(row));
        }
        return;
    case Report::Orphans:
        // The pages that link to an orphan are joined into the detail text and do not become child
        // rows, so an orphan's row has no children.
        for (const Orphan& o : c.orphans) {
            HealthRow row = EntryRow(name, o.path, {}, root);
            row.detail = QString::number(qint64(o.size)) + " bytes";
            QStringList from;
            for (const std::string& p : o.from)
                from << Below(p, root);
            if (!from.isEmpty())
                row.detail += "; linked only from orphans: " + from.join(", ");
            group.children.push_back(std::move(row));
        }
        return;
    }
}

} // namespace

QString GroupTitle(const std::string& report) {
    static const struct {
        const char* name;
        const char* title;
    } kTitles[] = {{"broken", "Broken"},
                   {"anchors", "Missing anchors"},
                   {"orphans", "Orphans"},
                   {"case", "Case traps"},
                   {"external", "External"},
                   {"unreadable", "Unreadable"},
                   {"local", "Local addresses"},
                   {"markup", "Markup"},
                   {"external-broken", "Broken external links"},
                   {"redirected", "Moved for good"}};
    for (const auto& t : kTitles)
        if (report == t.name)
            return t.title;
    QString name = QString::fromStdString(report);
    // A name missing from the table only gets a capital first letter: "new-report" becomes
    // "New-report", and an empty name stays empty.
    return name.left(1).toUpper() + name.mid(1);
}

std::vector<HealthRow> GroupsFromCheck(const SiteCheck& check, const std::string& root) {
    std::vector<HealthRow> groups;
    for (const auto& [r, name] : kReportNames) {
        HealthRow group;
        group.kind = HealthRow::Group;
        group.report = name;
        AddEntries(group, r, check, root);
        // Counted after AddEntries has filled the children and before the group is moved away. A
        // report without entries keeps its group, with count 0.
        group.count = group.children.size();
        group.item = GroupTitle(group.report);
        groups.push_back(std::move(group));
    }
    return groups;
}

QString ShownText(const std::string& bytes) {
    QString shown;
    size_t run = 0; // start of the run of plain text not yet added
    auto flush = [&](size_t end) {
        shown += QString::fromUtf8(bytes.data() + run, qsizetype(end - run));
    };
    for (size_t i = 0; i < bytes.size();) {
        unsigned char c = uchar(bytes[i]);
        if (c >= 0x20 && c < 0x7F) {
            ++i;
            continue;
        }
        // Printable ASCII is already handled above. A result over 1 is a whole multi-byte
        // character and stays in the run, 1 is a control character, and 0 or less marks a byte
        // that is not valid UTF-8: a line feed shows as "?", a stray 0xE9 as "\xE9".
        int n = Utf8SequenceAt(bytes, i);
        if (n > 1) {
            i += size_t(n);
            continue;
        }
        flush(i);
        shown +=
            n <= 0 ? "\\x" + QString("%1").arg(uint(c), 2, 16, QChar('0')).toUpper() : QString("?");
        // Only this one byte is passed over, so decoding resumes at the very next one.
        run = ++i;
    }
    flush(bytes.size());
    return shown;
}
