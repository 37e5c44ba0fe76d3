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

std::string PercentDecode(const std::string& text, bool slashes) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        int hi, lo;
        if (text[i] == '%' && i + 2 < text.size() && (hi = HexValue(text[i + 1])) >= 0 &&
            (lo = HexValue(text[i + 2])) >= 0 && (slashes || hi * 16 + lo != '/')) {
            out += char(hi * 16 + lo);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

// An absolute path with no empty, "." or ".." segment, which CleanPath leaves as it is.
bool AlreadyClean(const std::string& path) {
    if (path.empty() || path[0] != '/')
        return false;
    for (size_t at = 1; at <= path.size();) {
        size_t slash = std::min(path.find('/', at), path.size());
        std::string_view segment(path.data() + at, slash - at);
        // An empty segment only at the end, after the "/" of a folder.
        if ((segment.empty() && slash < path.size()) || segment == "." || segment == "..")
            return false;
        at = slash + 1;
    }
    return true;
}

} // namespace

std::string CleanPath(const std::string& absolute) {
    if (AlreadyClean(absolute))
        return absolute; // the common case, without splitting it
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
    std::string decoded = PercentDecode(text, false);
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

// An absolute web address split as a site's address is compared: scheme (empty for
// "//host/path"), host, path with its dot segments resolved, and what follows the path.
struct SplitUrl {
    std::string scheme, host, path, rest;
};

bool SplitWebUrl(const std::string& url, SplitUrl& out) {
    size_t hostAt = 2;
    out.scheme.clear();
    if (url.rfind("//", 0) != 0) {
        size_t colon = url.find("://");
        if (colon == std::string::npos)
            return false;
        out.scheme = url.substr(0, colon);
        ToLowerAscii(out.scheme);
        hostAt = colon + 3;
    }
    size_t hostEnd = std::min(url.find_first_of("/?#", hostAt), url.size());
    out.host = url.substr(hostAt, hostEnd - hostAt);
    out.host.erase(0, out.host.rfind('@') + 1); // "user:password@" is no part of the host
    ToLowerAscii(out.host);
    if (out.host.empty())
        return false;
    std::string port = out.scheme == "https" ? ":443" : out.scheme == "http" ? ":80" : "";
    if (!port.empty() && out.host.size() > port.size() &&
        out.host.compare(out.host.size() - port.size(), port.size(), port) == 0)
        out.host.erase(out.host.size() - port.size());
    size_t pathEnd = std::min(url.find_first_of("?#", hostEnd), url.size());
    std::string path = url.substr(hostEnd, pathEnd - hostEnd);
    out.path = CleanPath(path.empty() ? "/" : path);
    out.rest = url.substr(pathEnd);
    return true;
}

// The reference below the root ("/sub/page.htm#x") that a site's address stands for, or empty.
std::string SitePathOf(const std::string& url, const std::vector<SiteUrl>& siteUrls) {
    SplitUrl u;
    if (siteUrls.empty() || !SplitWebUrl(url, u))
        return {};
    for (const SiteUrl& site : siteUrls) {
        if ((!u.scheme.empty() && u.scheme != site.scheme) || u.host != site.host)
            continue;
        if (u.path.compare(0, site.path.size(), site.path) == 0)
            return "/" + u.path.substr(site.path.size()) + u.rest;
        if (u.path + "/" == site.path) // the site's folder without its slash
            return "/" + u.rest;
    }
    return {};
}

} // namespace

namespace {

// An external target, or the file below the root it names when its address is the site's own:
// then resolved as a reference from the root, without the page's base.
RefTarget SiteFileOr(const RefTarget& external, const std::string& pagePath, const PageRef& ref,
                     const std::string& root, const std::vector<SiteUrl>& siteUrls) {
    std::string below = SitePathOf(external.url, siteUrls);
    if (below.empty())
        return external;
    PageRef fromRoot = ref;
    fromRoot.text = below;
    fromRoot.base.clear();
    return BrowserTargetOf(pagePath, fromRoot, root);
}

} // namespace

bool ParseSiteUrl(const std::string& url, SiteUrl& site) {
    SplitUrl u;
    if (!SplitWebUrl(url, u) || (u.scheme != "http" && u.scheme != "https") || !u.rest.empty())
        return false;
    site.scheme = u.scheme;
    site.host = u.host;
    site.path = u.path.back() == '/' ? u.path : u.path + "/";
    return true;
}

RefTarget BrowserTargetOf(const std::string& pagePath, const PageRef& ref, const std::string& root,
                          const std::vector<SiteUrl>& siteUrls) {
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
        return SiteFileOr(t, pagePath, ref, root, siteUrls);
    }
    bool otherHost = scheme.empty() && text.rfind("//", 0) == 0;
    if (IsWebScheme(scheme) || otherHost) { // "//host/path" names another host
        t.kind = RefTarget::External;
        t.url = text;
        return SiteFileOr(t, pagePath, ref, root, siteUrls);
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
    std::string decoded = PercentDecode(text, false);
    std::string joined = fileUrl                                 ? decoded
                         : !decoded.empty() && decoded[0] == '/' ? root + decoded.substr(1)
                                                                 : folder + decoded;
    t.kind = RefTarget::Local;
    t.path = CleanPath(joined);
    t.local = fileUrl || Outside(t.path, root);
    return t;
}
