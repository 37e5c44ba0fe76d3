#include "check/browsertarget.h"

#include "site/paths.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

// The scheme of "scheme:rest", lower-cased, or empty.
std::string SchemeOf(const std::string& ref) {
    if (ref.empty() || !std::isalpha(static_cast<unsigned char>(ref[0])))
        return {};
    for (size_t i = 1; i < ref.size(); ++i) {
        char c = ref[i];
        if (c == ':') {
            std::string scheme = ref.substr(0, i);
            ToLowerAscii(scheme);
            return scheme;
        }
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return {};
}

bool IsWebScheme(const std::string& s) {
    return s == "http" || s == "https" || s == "ftp";
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = LowerAscii(c);
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

// Joins a relative address to an absolute web one ("http://host/dir/page").
std::string JoinUrl(const std::string& base, const std::string& ref) {
    // "#x", "?q" and "" keep the base document; they replace only its fragment or query.
    if (ref.empty() || ref[0] == '#' || ref[0] == '?')
        return base.substr(0, base.find_first_of(ref.empty() || ref[0] == '#' ? "#" : "?#")) + ref;
    size_t host = base.find("://");
    size_t pathStart = host == std::string::npos ? 0 : base.find('/', host + 3);
    if (pathStart == std::string::npos)
        return base + (ref.empty() || ref[0] != '/' ? "/" : "") + ref;
    if (!ref.empty() && ref[0] == '/')
        return base.substr(0, pathStart) + ref;
    return base.substr(0, pathStart) + CleanPath(FolderOf(base.substr(pathStart)) + ref);
}

} // namespace

std::string PercentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        int hi, lo;
        if (text[i] == '%' && i + 2 < text.size() && (hi = HexValue(text[i + 1])) >= 0 &&
            (lo = HexValue(text[i + 2])) >= 0) {
            out += char(hi * 16 + lo);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string CleanPath(const std::string& absolute) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= absolute.size()) {
        size_t slash = absolute.find('/', i);
        if (slash == std::string::npos)
            slash = absolute.size();
        std::string part = absolute.substr(i, slash - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += "/" + p;
    bool folder = absolute.empty() || absolute.back() == '/' ||
                  (absolute.size() >= 2 && absolute.compare(absolute.size() - 2, 2, "/.") == 0) ||
                  (absolute.size() >= 3 && absolute.compare(absolute.size() - 3, 3, "/..") == 0);
    if (out.empty() || folder)
        out += "/";
    return out;
}

namespace {

// The path of a file: address, "file:///a" or "file://host/a" alike; empty for another scheme.
std::string FileUrlPath(std::string text) {
    text.erase(0, 5);
    if (text.rfind("//", 0) == 0) {
        size_t slash = text.find('/', 2);
        text = slash == std::string::npos ? "/" : text.substr(slash);
    }
    return text;
}

// The page's base document for a base href without a web scheme: the absolute path it names
// (a folder when it ends in "/"), or empty when it names none.
std::string LocalBase(const std::string& pagePath, const std::string& base,
                      const std::string& baseScheme, const std::string& root) {
    std::string text;
    for (char c : base)
        if (c != '\t' && c != '\n' && c != '\r')
            text += c == '\\' ? '/' : c;
    if (baseScheme == "file")
        text = FileUrlPath(text);
    else if (!baseScheme.empty())
        return {};
    text.erase(std::min(text.find('#'), text.find('?')) == std::string::npos
                   ? text.size()
                   : std::min(text.find('#'), text.find('?')));
    std::string decoded = PercentDecode(text);
    if (baseScheme == "file")
        return CleanPath(decoded);
    if (decoded.empty())
        return {};
    return CleanPath(decoded[0] == '/' ? root + decoded.substr(1) : FolderOf(pagePath) + decoded);
}

// Not the root folder nor anything below it: the path leaves the site.
bool Outside(const std::string& path, const std::string& root) {
    return path.compare(0, root.size(), root) != 0 && path + "/" != root;
}

} // namespace

RefTarget BrowserTargetOf(const std::string& pagePath, const PageRef& ref,
                          const std::string& root) {
    RefTarget t;
    if (ref.emptySource) {
        t.kind = RefTarget::EmptySource;
        t.path = pagePath;
        return t;
    }
    // Browsers drop tabs and line breaks from an address, and read a backslash as "/".
    std::string text;
    for (char c : ref.text)
        if (c != '\t' && c != '\n' && c != '\r')
            text += c == '\\' ? '/' : c;
    std::string scheme = SchemeOf(text);
    std::string baseScheme = SchemeOf(ref.base);
    if (scheme.empty() && IsWebScheme(baseScheme)) { // a web base makes the reference external
        t.kind = RefTarget::External;
        // "//host/path" keeps only the base's scheme.
        t.url = text.rfind("//", 0) == 0 ? baseScheme + ":" + text : JoinUrl(ref.base, text);
        return t;
    }
    bool otherHost = scheme.empty() && text.rfind("//", 0) == 0;
    if (IsWebScheme(scheme) || otherHost) { // "//host/path" names another host
        t.kind = RefTarget::External;
        t.url = text;
        return t;
    }
    if (scheme.size() == 1 && text.size() > 2 && text[2] == '/') { // C:\\site\\page.htm
        t.kind = RefTarget::Local;
        t.local = true;
        t.path = ref.text;
        return t;
    }
    if (!scheme.empty() && scheme != "file")
        return t; // mailto:, javascript: and the like
    bool fileUrl = scheme == "file";
    if (fileUrl) // file:///abs/path names the path itself, not one below the root
        text = FileUrlPath(text);

    size_t hash = text.find('#');
    if (hash != std::string::npos) {
        t.rawFragment = text.substr(hash + 1);
        t.fragment = PercentDecode(t.rawFragment);
        text.erase(hash);
    }
    size_t query = text.find('?');
    if (query != std::string::npos)
        text.erase(query);
    std::string folder = FolderOf(pagePath);
    std::string base = ref.base.empty() ? "" : LocalBase(pagePath, ref.base, baseScheme, root);
    if (!base.empty()) {
        if (text.empty() && !fileUrl) { // "#x", "?q" and "" lead to the base document itself
            t.kind = RefTarget::Local;
            t.path = base;
            t.local = Outside(base, root);
            return t;
        }
        folder = FolderOf(base);
    } else if (text.empty() && !fileUrl) {
        t.kind = hash != std::string::npos ? RefTarget::InPage : RefTarget::Local;
        t.path = pagePath;
        return t;
    }
    std::string decoded = PercentDecode(text);
    std::string joined = fileUrl                                 ? decoded
                         : !decoded.empty() && decoded[0] == '/' ? root + decoded.substr(1)
                                                                 : folder + decoded;
    t.kind = RefTarget::Local;
    t.path = CleanPath(joined);
    t.local = fileUrl || Outside(t.path, root);
    return t;
}
