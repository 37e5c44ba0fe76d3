#pragma once

#include "cli/checkreport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One entry of a check's reports as CI formats list it: what is wrong and where. A reference
// gives one finding for each of its referrers, at the referring page and line; an orphan one
// for the file itself.
struct Finding {
    std::string report; // "broken", "anchors", "orphans", "case", "external", "local", ...
    std::string file;   // the referring page, or the orphan; as on disk
    int line = 0;       // 0: the file as a whole
    std::optional<uint64_t> size; // the file's size, when known, for a finding about it whole
    std::string message;          // one line for a person; paths below the root
    int column = 0;               // 1-based, in bytes, of the referring tag; 0: not known
};

// The findings of the chosen reports, report by report in the order of the text report.
std::vector<Finding> CollectFindings(const SiteCheck& check, const std::string& root,
                                     const ReportSet& reports);

// What one report lists, in a few words ("Broken link").
const char* ReportTitle(const std::string& report);
