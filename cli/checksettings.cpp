/*
 * Finds the site's settings file, reads it as TOML and merges it with the choices of the command
 * line into the options of a check. FindCheckSettings gives the path; LoadCheckOptions takes it
 * through ReadCheckSettings and ParseCheckSettings, then has CheckOptionsFor do the merge. Size
 * and nesting are tested before the TOML library sees the text. Failures come back as false with a
 * message that names the file and, for a fault inside the text, its line.
 */
#include "cli/checksettings.h"

#include "check/browsertarget.h"
#include "check/filepieces.h"
#include "site/disk.h"

#include <toml++/toml.h>

#include <new>

namespace {

// A settings file holds a few short keys; past these it is refused before the TOML library
// reads it, whose reading of a key's parts and of nested values goes as deep as they do.
constexpr size_t kMaxBytes = 1 << 20;
// Depth 64 is still accepted and 65 refused, as TooDeepAt tests for more than this.
constexpr int kMaxDepth = 64;

// Where a string or comment that starts at `at` ends (the index past it); TOML's four kinds
// of string and its comments, so that what they hold is not counted.
size_t SkipQuoted(std::string_view text, size_t at) {
    // The caller must stand on a quote or a "#"; the byte found there decides which rules apply. A
    // comment ends at its line break and not past it, so the caller still sees the break and
    // resets its count of dots.
    char quote = text[at];
    if (quote == '#') {
        size_t end = text.find('\n', at);
        return end == std::string_view::npos ? text.size() : end;
    }
    // Three equal quotes open a multi-line string. An empty string "" does not match and ends at
    // its second quote.
    bool multi = text.substr(at, 3) == std::string(3, quote);
    size_t i = at + (multi ? 3 : 1);
    for (; i < text.size(); ++i) {
        // Only double-quoted strings have escapes, so in "a\"b" the middle quote does not end the
        // string; between single quotes a backslash is an ordinary byte.
        if (quote == '"' && text[i] == '\\') {
            ++i;
            continue;
        }
        // A one-line string left open ends with its line, so the brackets on the lines after it
        // are still counted.
        if (!multi && text[i] == '\n')
            return i;
        if (text[i] == quote && (!multi || text.substr(i, 3) == std::string(3, quote)))
            return i + (multi ? 3 : 1);
    }
    return i;
}

// The line where the text nests deeper than kMaxDepth, or 0: arrays and inline tables open
// at once, plus the dots of the key or header being read.
size_t TooDeepAt(std::string_view text) {
    int open = 0, dots = 0;
    // Lines count from 1, which leaves 0 free to mean that nothing is too deep. Line breaks inside
    // multi-line strings are added too, so that the line reported is the right one.
    size_t line = 1;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '"' || c == '\'' || c == '#') {
            size_t end = SkipQuoted(text, i);
            for (; i < end; ++i)
                line += text[i] == '\n';
            continue;
        }
        // A line break ends a key but not an array, so it clears the dots and leaves `open` alone.
        // The header [a.b.c] reaches 3: one bracket and two dots. A closing bracket too many
        // leaves `open` at 0, as a count below it would let later text nest deeper than the limit.
        if (c == '\n')
            ++line, dots = 0;
        else if (c == '[' || c == '{')
            ++open, dots = 0;
        else if (c == ']' || c == '}')
            open = open > 0 ? open - 1 : 0;
        else if (c == ',' || c == '=')
            dots = 0;
        else if (c == '.')
            ++dots;
        if (open + dots > kMaxDepth)
            return line;
        ++i;
    }
    return 0;
}

std::string Where(const std::string& name, const toml::source_region& at) {
    return name + ":" + std::to_string(at.begin.line) + ": ";
}

// A string, or an array of strings, each not empty; false names the node that is not.
bool Strings(const toml::node& node, std::vector<std::string>& out, const toml::node*& bad) {
    // `bad` is set on success too, so it means something only after false. An empty array is
    // accepted and leaves `out` empty.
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
        // Points at the entry itself, so the message gives that entry's line and not the line
        // where the array starts.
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
    // "none" has this meaning only for 'fail-on' and only when it stands alone; anywhere else it
    // goes to ParseReports, which refuses it as unknown.
    if (key == "fail-on" && words.size() == 1 && words[0] == "none")
        return true; // nothing fails the check
    // Each word may itself be a list, so ["broken,case", "anchors"] gives three reports.
    // ParseReports clears the set it fills, so each word is read into `part` and then joined to
    // the rest.
    for (size_t i = 0; i < words.size(); ++i) {
        ReportSet part;
        std::string unknown;
        if (!ParseReports(words[i], part, unknown)) {
            // Strings adds one word per array entry in order, so words[i] came from entry i and
            // the message can give its line.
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
        // Set before the test, so that when the loop stops, `bad` is the address that failed. The
        // parsed address is dropped: only the text is kept, and CheckOptionsFor parses it again.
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
    if (text.size() > kMaxBytes) {
        error = name + ": larger than " + std::to_string(kMaxBytes >> 20) +
                " MB, the most a settings file may be";
        return false;
    }
    if (size_t line = TooDeepAt(text)) {
        error = name + ":" + std::to_string(line) + ": nested deeper than " +
                std::to_string(kMaxDepth) + " levels (key parts, arrays and tables)" +
                ", the most a settings file may hold";
        return false;
    }
    toml::table table;
    try {
        table = toml::parse(text, name);
    } catch (const toml::parse_error& e) {
        error = Where(name, e.source()) + std::string(e.description());
        return false;
    } catch (const std::bad_alloc&) {
        error = name + ": not enough memory to read it";
        return false;
    }
    // Keys are stored as they are read, so after a failure `settings` may be partly filled and
    // should not be used.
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
            // Stored even when the array is empty, so a key that is present can be told from one
            // that is missing.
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
        } else if (k == "external") {
            const auto* b = node.as_boolean();
            if (!b) {
                error = Where(name, node.source()) + "'external' must be true or false";
                return false;
            }
            settings.external = b->get();
        } else if (k == "clean-urls") {
            const auto* b = node.as_boolean();
            if (!b) {
                error = Where(name, node.source()) + "'clean-urls' must be true or false";
                return false;
            }
            settings.cleanUrls = b->get();
        } else {
            // An unknown key is an error and not skipped, so a misspelled one can not go
            // unnoticed.
            error =
                Where(name, key.source()) + "unknown key '" + k +
                "' (known: ignore, fail-on, report, start-name, site-url, external, clean-urls)";
            return false;
        }
    }
    return true;
}

// A missing file is no failure: it returns true with `found` false, and a caller that needs the
// file must look at `found`. A file that exists but can not be used returns false with `found`
// true.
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
    // Never more than one byte past the most it may hold, whatever size it claims.
    FilePieces file(path);
    // The one extra byte shows that a file is too large: from one of 5 MB, 1048577 bytes are read,
    // and ParseCheckSettings refuses them by size.
    text.resize(kMaxBytes + 1);
    size_t got = 0;
    // A read may give less than was asked for, so it repeats until the buffer is full or a read
    // gives 0. Zero can mean the end or a failure, which is why Error() is tested afterwards.
    while (got < text.size())
        if (size_t n = file.Read(text.data() + got, text.size() - got))
            got += n;
        else
            break;
    text.resize(got);
    if (!file.Error().empty()) {
        error = path + " can not be read";
        return false;
    }
    return ParseCheckSettings(text, path, settings, error);
}

// A file named by `config` wins even over `noConfig`, and is returned without a look at the disk.
// An empty result means that no file is to be read. The folders are joined to the name as they
// stand, so `cwd` and `root` must end with a separator.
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

// The command line goes before the file. Only the start name, clean URLs, ignore globs and site
// addresses are merged here; 'external', 'fail-on' and 'report' stay in `settings` for the caller.
CheckOptions CheckOptionsFor(const CheckSettings& settings, const CheckChoices& given) {
    CheckOptions options;
    options.startName =
        settings.startName && !given.startNameGiven ? *settings.startName : given.startName;
    // Either side can turn this on, but the command line can not turn off what the file sets.
    options.cleanUrls = given.cleanUrls || settings.cleanUrls.value_or(false);
    // The lists are not joined: a single glob on the command line replaces all those of the file.
    options.ignore = given.ignore.empty() && settings.ignore ? *settings.ignore : given.ignore;
    const std::vector<std::string>& urls =
        given.siteUrls.empty() && settings.siteUrls ? *settings.siteUrls : given.siteUrls;
    SiteUrl site;
    for (const std::string& url : urls) // each was checked when it was read
        if (ParseSiteUrl(url, site))
            options.siteUrls.push_back(site);
    return options;
}

bool LoadCheckOptions(const std::string& path, const CheckChoices& given, CheckOptions& options,
                      bool& found, std::string& error) {
    CheckSettings settings;
    // Set here as well, since with an empty path ReadCheckSettings is not called. The options then
    // come from the command line alone.
    found = false;
    if (!path.empty() && !ReadCheckSettings(path, settings, found, error))
        return false;
    options = CheckOptionsFor(settings, given);
    return true;
}
