#include "app/healthrows.h"

#include "site/utf8.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {} // namespace

std::string BytesOfJsonString(const QString& s) {
    std::string bytes;
    const QChar* d = s.constData();
    qsizetype run = 0; // start of the text not yet added
    for (qsizetype i = 0; i < s.size(); ++i) {
        char16_t c = d[i].unicode();
        if (c < 0xDC80 || c > 0xDCFF || (i > 0 && QChar::isHighSurrogate(d[i - 1].unicode())))
            continue;
        bytes += QStringView(d + run, i - run).toUtf8().toStdString();
        bytes += char(c & 0xFF);
        run = i + 1;
    }
    if (run == 0)
        return s.toStdString();
    return bytes + QStringView(d + run, s.size() - run).toUtf8().toStdString();
}

namespace {

std::string BytesOf(const QString& s) {
    return BytesOfJsonString(s);
}

QString Below(const std::string& path, const std::string& root) {
    bool below = path.compare(0, root.size(), root) == 0;
    return ShownText(below ? path.substr(root.size()) : path);
}

QString ScalarText(const QJsonValue& v, const std::string& root) {
    if (v.isString())
        return Below(BytesOf(v.toString()), root);
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    if (v.isBool())
        return v.toBool() ? "true" : "false";
    return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
}

HealthRow ReferrerRow(const std::string& report, const QJsonObject& r, const std::string& root) {
    HealthRow row;
    row.kind = HealthRow::Referrer;
    row.report = report;
    row.path = BytesOf(r.value("page").toString());
    row.item = Below(row.path, root);
    row.line = QString::number(r.value("line").toInt());
    row.detail = ShownText(BytesOf(r.value("ref").toString()));
    return row;
}

bool IsReferrerList(const QJsonValue& v) {
    const QJsonArray list = v.toArray();
    return v.isArray() && !list.isEmpty() && list.first().toObject().contains("page");
}

// One member of an entry besides its path, as a note: "on disk: docs/", "63 bytes", ...
QString Note(const QString& key, const QJsonValue& v, const std::string& root) {
    if (key == "onDisk")
        return "on disk: " + ScalarText(v, root);
    if (key == "size")
        return ScalarText(v, root) + " bytes";
    if (key == "error" || key == "status")
        return ScalarText(v, root);
    if (key == "finalUrl")
        return v.toString().isEmpty() ? QString() : "final address: " + ScalarText(v, root);
    QString text;
    if (v.isArray()) {
        const QJsonArray list = v.toArray();
        if (list.isEmpty())
            return {};
        for (const auto& e : list)
            text += (text.isEmpty() ? "" : ", ") + ScalarText(e, root);
    } else {
        text = ScalarText(v, root);
    }
    return (key == "linkedFrom" ? QString("linked only from orphans") : key) + ": " + text;
}

HealthRow EntryRow(const std::string& report, const QJsonValue& value, const std::string& root) {
    HealthRow row;
    row.report = report;
    if (value.isString()) {
        row.path = BytesOf(value.toString());
        row.item = Below(row.path, root);
        return row;
    }
    const QJsonObject entry = value.toObject();
    QString key = entry.contains("target") ? "target" : entry.contains("path") ? "path" : "";
    if (key.isEmpty())
        for (auto it = entry.begin(); it != entry.end() && key.isEmpty(); ++it)
            if (it.value().isString())
                key = it.key();
    row.path = BytesOf(entry.value(key).toString());
    row.item = Below(row.path, root);
    // The notes in a fixed order: the spelling on disk, the size, the error, then the rest.
    QStringList keys = entry.keys();
    static const QStringList kFirst = {"onDisk", "size", "error", "status"};
    std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        auto rank = [](const QString& k) {
            qsizetype i = kFirst.indexOf(k);
            return i < 0 ? kFirst.size() : i;
        };
        return rank(a) < rank(b);
    });
    QStringList notes;
    for (const QString& name : keys) {
        auto it = entry.find(name);
        if (it.key() == key)
            continue;
        if (IsReferrerList(it.value())) {
            for (const auto& r : it.value().toArray())
                row.children.push_back(ReferrerRow(report, r.toObject(), root));
        } else if (QString note = Note(it.key(), it.value(), root); !note.isEmpty()) {
            notes << note;
        }
    }
    row.detail = notes.join("; ");
    return row;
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
    return name.left(1).toUpper() + name.mid(1);
}

std::vector<HealthRow> GroupsFromJson(const std::string& json, const std::string& root) {
    std::vector<HealthRow> groups;
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json));
    const QJsonObject reports = doc.object();
    // The writer's order of reports, which a QJsonObject does not keep.
    std::vector<std::pair<size_t, QString>> order;
    for (auto it = reports.begin(); it != reports.end(); ++it)
        if (it.value().isArray()) // the members before the reports describe the run
            order.push_back({json.find("\n  \"" + it.key().toStdString() + "\": "), it.key()});
    std::sort(order.begin(), order.end());
    for (const auto& [at, name] : order) {
        HealthRow group;
        group.kind = HealthRow::Group;
        group.report = name.toStdString();
        const QJsonValue value = reports.value(name);
        for (const auto& entry : value.toArray())
            group.children.push_back(EntryRow(group.report, entry, root));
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
        int n = Utf8SequenceAt(bytes, i);
        if (n > 1) {
            i += size_t(n);
            continue;
        }
        flush(i);
        shown +=
            n <= 0 ? "\\x" + QString("%1").arg(uint(c), 2, 16, QChar('0')).toUpper() : QString("?");
        run = ++i;
    }
    flush(bytes.size());
    return shown;
}
