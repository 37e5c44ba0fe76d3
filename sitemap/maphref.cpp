// The link target written into the site map for a node.

#include "sitemap/maphref.h"

#include "site/disk.h"
#include "site/node.h"
#include "site/resolve.h"
#include "site/scanstate.h"

namespace {

bool IsLocal(const std::string& path) {
    return path != "#" && !IsExternalPath(path);
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsSchemeChar(char c) {
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The scheme a browser reads at the start of `href`, lower-cased; empty when there is none.
std::string SchemeOf(const std::string& href) {
    size_t at = 0;
    while (at < href.size() && static_cast<unsigned char>(href[at]) <= 0x20)
        ++at;
    std::string scheme;
    for (; at < href.size(); ++at) {
        char c = href[at];
        if (c == '\t' || c == '\n' || c == '\r')
            continue;
        if (c == ':')
            return scheme;
        if (scheme.empty() ? !IsAsciiLetter(c) : !IsSchemeChar(c))
            return "";
        scheme += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return "";
}

} // namespace

bool MapHrefLinks(const std::string& href) {
    std::string scheme = SchemeOf(href);
    return scheme.empty() || scheme == "http" || scheme == "https" || scheme == "ftp" ||
           scheme == "file";
}

std::string tre::GetMapHref(int bAbsolute) const {
    // The model holds paths in lower case; a target that exists is linked as spelled on disk,
    // so that the link works on a file system that tells case apart. Spelling keeps lengths.
    std::string path = m_strPath;
    bool exists = IsLocal(path) && disk::Exists(path);
    if (exists)
        path = disk::OnDiskPath(path);
    if (bAbsolute)
        return path;
    const std::string& root = TheScanState().m_strRoot;
    if (m_strPath.compare(0, root.size(), root) != 0)
        return path;
    path.erase(0, root.size());
    // A file below the root whose name reads as a scheme ("mailto:x.htm") is linked as a path.
    if (exists && !SchemeOf(path).empty())
        path.insert(0, "./");
    return path;
}
