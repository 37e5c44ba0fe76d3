#include "cli/checksettings.h"

#include "check/browsertarget.h"
#include "site/disk.h"

#include <toml++/toml.h>

namespace {

std::string Where(const std::string& name, const toml::source_region& at) {
    return name + ":" + std::to_string(at.begin.line) + ": ";
}

// A string, or an array of strings, each not empty; false names the node that is not.
bool Strings(const toml::node& node, std::vector<std::string>& out, const toml::node*& bad) {
    if (const auto* s = node.as_string()) {
        out.push_back(s->get());
        bad = &node;
        return !out.back().empty();
    }
    const auto* array = node.as_array();
    bad = &node;
    if (!array)
        return false;
    for (const toml::node& item : *array) {
        bad = &item;
        const auto* s = item.as_string();
        if (!s || s->get().empty())
            return false;
        out.push_back(s->get());
    }
    return true;
}

// Report names: one comma-separated string as on the command line, or an array of names.
bool Reports(const toml::node& node, const std::string& key, ReportSet& out,
             const std::string& name, std::string& error) {
    std::vector<std::string> words;
    const toml::node* bad = nullptr;
    bool isArray = node.is_array();
    if (!Strings(node, words, bad)) {
        error = Where(name, bad->source()) + "'" + key +
                "' must be a list of reports, as \"broken,case\" or [\"broken\", \"case\"]";
        return false;
    }
    out.clear();
    if (key == "fail-on" && words.size() == 1 && words[0] == "none")
        return true; // nothing fails the check
    for (size_t i = 0; i < words.size(); ++i) {
        ReportSet part;
        std::string unknown;
        if (!ParseReports(words[i], part, unknown)) {
            const toml::node& at = isArray ? *node.as_array()->get(i) : node;
            error = Where(name, at.source()) + "'" + key + "' names no report '" + unknown + "'";
            return false;
        }
        out.insert(part.begin(), part.end());
    }
    return true;
}

// The site's addresses: one or an array, each http or https.
bool SiteUrls(const toml::node& node, const std::string& name, CheckSettings& settings,
              std::string& error) {
    std::vector<std::string> urls;
    const toml::node* bad = nullptr;
    bool strings = Strings(node, urls, bad);
    SiteUrl site;
    for (size_t i = 0; strings && i < urls.size(); ++i) {
        bad = node.is_array() ? node.as_array()->get(i) : &node;
        strings = ParseSiteUrl(urls[i], site);
    }
    if (!strings) {
        error = Where(name, bad->source()) +
                "'site-url' must be an http or https address or an array of them";
        return false;
    }
    settings.siteUrls = urls;
    return true;
}

} // namespace

bool ParseCheckSettings(std::string_view text, const std::string& name, CheckSettings& settings,
                        std::string& error) {
    toml::table table;
    try {
        table = toml::parse(text, name);
    } catch (const toml::parse_error& e) {
        error = Where(name, e.source()) + std::string(e.description());
        return false;
    }
    for (const auto& [key, node] : table) {
        const std::string k(key.str());
        if (k == "ignore") {
            std::vector<std::string> globs;
            const toml::node* bad = nullptr;
            if (!Strings(node, globs, bad)) {
                error = Where(name, bad->source()) +
                        "'ignore' must be a glob or an array of globs, none of them empty";
                return false;
            }
            settings.ignore = globs;
        } else if (k == "fail-on" || k == "report") {
            ReportSet reports;
            if (!Reports(node, k, reports, name, error))
                return false;
            (k == "fail-on" ? settings.failOn : settings.reports) = reports;
        } else if (k == "start-name") {
            const auto* s = node.as_string();
            if (!s || s->get().empty()) {
                error = Where(name, node.source()) + "'start-name' must be a file name in quotes";
                return false;
            }
            settings.startName = s->get();
        } else if (k == "site-url") {
            if (!SiteUrls(node, name, settings, error))
                return false;
        } else {
            error = Where(name, key.source()) + "unknown key '" + k +
                    "' (known: ignore, fail-on, report, start-name, site-url)";
            return false;
        }
    }
    return true;
}

bool ReadCheckSettings(const std::string& path, CheckSettings& settings, bool& found,
                       std::string& error) {
    found = false;
    disk::EntryType type = disk::TypeOf(path);
    if (type == disk::EntryType::Missing)
        return true;
    found = true;
    std::string text;
    if (type != disk::EntryType::Regular) {
        error = path + " is not a regular file";
        return false;
    }
    if (!disk::ReadWholeFile(path, text)) {
        error = path + " can not be read";
        return false;
    }
    return ParseCheckSettings(text, path, settings, error);
}

std::string FindCheckSettings(const std::string& config, bool noConfig, const std::string& cwd,
                              const std::string& root) {
    if (!config.empty())
        return config;
    if (noConfig)
        return {};
    // Kept where the job runs, the settings are not published with the site.
    if (disk::TypeOf(cwd + kCheckSettingsName) != disk::EntryType::Missing)
        return cwd + kCheckSettingsName;
    return root + kCheckSettingsName;
}
