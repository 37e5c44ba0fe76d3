// Turning a node's reference text into its full path, folder and name, and deciding its kind.

#include "site/node.h"
#include "site/paths.h"
#include "site/scanstate.h"

#include <algorithm>

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Position of the first "://" when it stands after the first character, else npos.
size_t SchemeMark(const std::string& s) {
    size_t at = s.find("://");
    return (at != std::string::npos && at > 0) ? at : std::string::npos;
}

// Removes one "/" of every doubled pair, unless the text itself begins with "//".
void CollapseInnerSlashes(std::string& s) {
    if (s.compare(0, 2, "//") == 0)
        return;
    auto end = std::unique(s.begin(), s.end(), [](char a, char b) { return a == '/' && b == '/'; });
    s.erase(end, s.end());
}

// One level up: trailing "/" removed, then cut just after the last "/" left.
void GoUp(std::string& folder) {
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    size_t slash = folder.rfind('/');
    folder.erase(slash == std::string::npos ? 0 : slash + 1);
}

struct SplitParts {
    std::string drive, folder, name, ext;
};

// Splits as the C runtime's path splitter does: drive, folder, name and extension.
SplitParts SplitWorkingPath(const std::string& p) {
    SplitParts parts;
    size_t start = 0;
    if (p.size() >= 2 && p[1] == ':') {
        parts.drive = p.substr(0, 2);
        start = 2;
    }
    size_t sep = p.find_last_of("/\\");
    size_t nameStart = (sep == std::string::npos || sep < start) ? start : sep + 1;
    parts.folder = p.substr(start, nameStart - start);
    size_t dot = p.rfind('.');
    size_t extStart = (dot == std::string::npos || dot < nameStart) ? p.size() : dot;
    parts.name = p.substr(nameStart, extStart - nameStart);
    parts.ext = p.substr(extStart);
    return parts;
}

} // namespace

void tre::ResolvePath() {
    const ScanState& scan = TheScanState();
    const std::string& root = scan.m_strRoot;
    std::string folder = m_strBase;
    std::string path;
    std::string scheme;

    size_t hash = m_strLink.find('#');
    if (hash != std::string::npos) {
        m_strLink.erase(hash);
        if (m_strLink.empty()) {
            m_strPath = m_strDir = m_strName = "#";
            return;
        }
    }
    size_t skip = 0;
    while (m_strLink.compare(skip, 3, "../") == 0) {
        skip += 3;
        if (folder.size() > root.size()) // never above the root folder
            GoUp(folder);
    }
    while (skip < m_strLink.size() && m_strLink.compare(skip, 2, "./") == 0)
        skip += 2;
    m_strLink.erase(0, skip);

    if (!m_strLink.empty()) {
        if (m_strLink[0] == '/')
            path = root;
        else if (SchemeMark(m_strLink) == std::string::npos)
            path = folder;
    }
    path += m_strLink;
    size_t mark = SchemeMark(path);
    if (mark != std::string::npos) {
        scheme = path.substr(0, mark + 3);
        path.erase(0, mark + 3);
    }
    CollapseInnerSlashes(path);
    path.insert(0, scheme);
    if (m_strLink.empty()) {
        path = root;
        if (scan.m_bLookForFile) {
            m_strLink = scan.m_strStartName;
            path += m_strLink;
        }
    }

    SplitParts parts = SplitWorkingPath(path);
    std::string dir = parts.drive + parts.folder;
    if (!scheme.empty() && StartsWith(dir, scheme.c_str())) {
        std::string rest = dir.substr(scheme.size());
        NormalizePath(rest);
        dir = scheme + rest;
    } else {
        NormalizePath(dir);
    }
    m_strDir = dir;
    m_strName = parts.name + parts.ext;
    m_strPath = m_strDir + m_strName;
}

void tre::Classify() {
    if (m_strPath == "#") {
        m_nKind = KIND_ANCHOR;
        return;
    }
    if (StartsWith(m_strPath, "http:") || StartsWith(m_strPath, "https:") ||
        StartsWith(m_strPath, "ftp:")) {
        m_nKind = KIND_EXTERNAL;
        return;
    }
    std::string asFolder = m_strPath;
    if (asFolder.empty() || asFolder.back() != '/')
        asFolder += '/';
    if (FileExists(asFolder)) {
        m_nKind = KIND_FOLDER;
        m_strDir = asFolder;
        return;
    }
    if (!FileExists(m_strPath))
        return;
    size_t dot = m_strName.rfind('.');
    if (dot == std::string::npos)
        return;
    std::string ext = m_strName.substr(dot + 1, 3);
    if (ext == "htm") {
        m_nKind = KIND_HTML;
        return;
    }
    for (const char* picture : {"gif", "jpg", "bmp", "jpe", "mpe", "mpg"}) {
        if (ext == picture) {
            m_nKind = KIND_PICTURE;
            return;
        }
    }
}
