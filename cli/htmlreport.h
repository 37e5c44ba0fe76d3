#pragma once

#include "cli/checkreport.h"

#include <string>

// The chosen reports as one HTML page to look at: the counts first, then each group, every
// referrer a link that opens its page (more than ten folded away), then per referring page
// what is wrong in it, from the reports `byPage` names (null: `reports`). Written beside
// `path` and renamed over it, so a failed write leaves the old report. False with `error` set
// when the page cannot be written.
bool WriteCheckHtml(const SiteCheck& check, const std::string& root, const ReportSet& reports,
                    const std::string& path, std::string& error, const ReportSet* byPage = nullptr);

// The first bytes of every report page, by which a report of ours is told from other files.
extern const char* const kCheckHtmlStart;

// The file: URL of an absolute path, every byte outside the unreserved set percent-encoded.
std::string FileUrl(const std::string& path);

// Text safe to show in a UTF-8 page: escaped for HTML, and a byte that is not part of valid
// UTF-8 shown as "\xNN".
std::string ShownHtml(const std::string& bytes);
