#pragma once

#include "check/sitecheck.h"
#include "cli/checkreport.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A site's own settings for --check, kept in its root folder as TOML:
//   ignore = ["drafts/*", "*.bak"]    fail-on = ["broken", "case"]
//   report = "broken,anchors"         start-name = "index.html"
//   site-url = ["https://example.org/docs/"]   external = true   clean-urls = true
// Each key is optional; what the command line gives replaces the file's value.
constexpr const char* kCheckSettingsName = "tavisk-check.toml";

struct CheckSettings {
    std::optional<std::vector<std::string>> ignore;
    std::optional<ReportSet> failOn;
    std::optional<ReportSet> reports;
    std::optional<std::string> startName;
    std::optional<std::vector<std::string>> siteUrls; // http or https addresses
    std::optional<bool> external;                     // fetch the external addresses
    std::optional<bool> cleanUrls;                    // "about" satisfied by about.html
};

// Parses the text of a settings file. False with `error` as "NAME:LINE: what is wrong" for
// a syntax error, an unknown key or a bad value.
bool ParseCheckSettings(std::string_view text, const std::string& name, CheckSettings& settings,
                        std::string& error);

// Reads `path` when it exists: true with `found` false when there is no such file; false with
// `error` set when it is not a regular file, cannot be read or does not parse.
bool ReadCheckSettings(const std::string& path, CheckSettings& settings, bool& found,
                       std::string& error);

// Which settings file a check reads: `config` when given (--config); none with `noConfig`;
// else tavisk-check.toml in the working folder `cwd` when there is one, else in `root`.
// Both folders end in "/". Empty: none.
std::string FindCheckSettings(const std::string& config, bool noConfig, const std::string& cwd,
                              const std::string& root);

// What a caller gives beside the site's settings file (the command line's options, the
// window's choices); what it gives replaces the file's value.
struct CheckChoices {
    std::string startName = "index.htm"; // the default, unless `startNameGiven`
    bool startNameGiven = false;
    std::vector<std::string> ignore;   // empty: the file's
    std::vector<std::string> siteUrls; // empty: the file's
    bool cleanUrls = false;            // true: on, whatever the file says
};

// The options every check of a site runs with, the command line's, the repairs' and the
// window's alike: `given`, else the site's `settings`, else the defaults.
CheckOptions CheckOptionsFor(const CheckSettings& settings, const CheckChoices& given);

// Reads the settings file `path` (none when empty or missing) and gives the check's options
// for it; false with `error` when the file is there but can not be used. `found` tells
// whether it was read.
bool LoadCheckOptions(const std::string& path, const CheckChoices& given, CheckOptions& options,
                      bool& found, std::string& error);
