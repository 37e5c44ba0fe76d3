#pragma once

// The rows of the site health pane: one group per report the checks know, in the JSON
// report's order, each entry of a report a row with the notes the JSON report gives it, each
// referrer a row under it.

#include "check/sitecheck.h"

#include <QString>

#include <string>
#include <vector>

struct HealthRow {
    enum Kind { Group, Entry, Referrer };
    Kind kind = Entry;
    std::string report; // the report's name in the JSON, e.g. "broken"
    QString item;       // group title, path below the root, or referring page
    QString line;       // referrers: the line of the reference
    QString detail;     // the reference as written, the on-disk spelling, a size, ...
    std::string path;   // the file (as spelled on disk) or address it names; empty: none
    size_t count = 0;   // groups: how many entries the report has
    std::vector<HealthRow> children;

    bool IsAddress() const { return !path.empty() && path[0] != '/'; }
};

// The title of a report's group: "Broken", "Case traps", ...; a report without a title of
// its own shows its name.
QString GroupTitle(const std::string& report);

// The groups of the check's result. Paths below `root` are shown relative to it.
std::vector<HealthRow> GroupsFromCheck(const SiteCheck& check, const std::string& root);

// The bytes of a JSON string: a lone surrogate U+DC80..U+DCFF stands for the byte that was
// not valid UTF-8, as the JSON writer escapes it.
std::string BytesOfJsonString(const QString& s);

// Bytes as shown in the pane: a byte that is not part of valid UTF-8 as "\xNN", control
// characters as "?".
QString ShownText(const std::string& bytes);
