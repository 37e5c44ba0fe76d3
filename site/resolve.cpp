// Turning a node's reference text into its full path, folder and name, and deciding its kind.

#include "site/resolve.h"

#include "site/disk.h"
#include "site/node.h"
#include "site/paths.h"
#include "site/scanstate.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Position of the first "://" when it stands after the first character, else npos.
size_t SchemeMark(const std::string& s) {
    size_t at = s.find("://");
    return (at != std::string::npos && at > 0) ? at : std::string::npos;
}

// One level up: trailing "/" removed, then cut just after the last "/" left.
void GoUp(std::string_view& folder) {
    while (!folder.empty() && folder.back() == '/')
        folder.remove_suffix(1);
    size_t slash = folder.rfind('/');
    folder = folder.substr(0, slash == std::string_view::npos ? 0 : slash + 1);
}

// NormalizePath applied to s[from..] alone.
void NormalizeTail(std::string& s, size_t from) {
    ToForwardSlashes(s, from);
    CollapseSlashes(s, from);
}

} // namespace

bool IsExternalPath(const std::string& path) {
    return StartsWith(path, "http:") || StartsWith(path, "https:") || StartsWith(path, "ftp:");
}

void tre::ResolvePath() {
    Resolve(m_strLink.str());
}

void ResolveReference(std::string_view link, std::string_view folder, const ResolveRules& rules,
                      ResolvedReference& out) {
    std::string_view root = rules.root;
    std::string& path = out.raw;
    path.clear();
    size_t schemeLength = 0;
    bool collapsed = false; // `path` has no "//" past schemeLength

    size_t hash = link.find('#');
    if (hash != std::string_view::npos) {
        link = link.substr(0, hash);
        if (link.empty()) {
            out.anchor = true;
            out.link.clear();
            return;
        }
    }
    out.anchor = false;
    while (link.substr(0, 3) == "../") {
        link.remove_prefix(3);
        if (folder.size() > root.size()) // never above the root folder
            GoUp(folder);
    }
    while (link.size() >= 2 && link.substr(0, 2) == "./")
        link.remove_prefix(2);

    if (link.empty()) {
        path = root;
        out.link.clear();
        if (rules.lookForFile) {
            out.link = rules.startName;
            path += out.link;
        }
    } else {
        out.link = link;
        path.reserve(std::max(root.size(), folder.size()) + link.size());
        if (link[0] == '/')
            path = root;
        else if (SchemeMark(out.link) == std::string::npos)
            path = folder;
        path += link;
        // A scheme prefix ("http://") keeps its "//"; doubled slashes after it collapse.
        size_t mark = SchemeMark(path);
        schemeLength = mark == std::string::npos ? 0 : mark + 3;
        if (path.compare(schemeLength, 2, "//") != 0) {
            CollapseSlashes(path, schemeLength);
            collapsed = true;
        }
    }

    // Split as the C runtime's path splitter does: drive and folder, then name and extension.
    size_t start = (path.size() >= 2 && path[1] == ':') ? 2 : 0;
    size_t sep = path.size();
    while (sep > 0 && path[sep - 1] != '/' && path[sep - 1] != '\\')
        --sep;
    out.nameStart = (sep == 0 || sep - 1 < start) ? start : sep;
    out.dir.assign(path, 0, out.nameStart);
    // The folder of a path collapsed from the same place is normalized already unless it
    // holds a backslash.
    bool normalized = collapsed && schemeLength <= out.dir.size() &&
                      out.dir.find('\\', schemeLength) == std::string::npos;
    if (!normalized)
        NormalizeTail(out.dir, schemeLength <= out.dir.size() ? schemeLength : 0);
}

namespace {

// The last resolutions, by page folder and reference: a site's pages repeat their references,
// and one reference resolves to the same strings from the same folder under the same rules.
// Direct-mapped: a reference takes the place of the one that hashed to its slot before.
class ResolveMemo {
public:
    struct Result {
        NodeString link, name, dir, path;
    };
    // The slot of `key` from folder `base`, emptied when the rules or the store changed since
    // it was filled; `hit` tells whether it holds the answer.
    Result& Slot(std::string_view key, const NodeString& base, const ResolveRules& rules,
                 bool& hit) {
        if (m_nGeneration != NodeString::Generation() || rules.root != m_root ||
            rules.startName != m_startName || rules.lookForFile != m_bLookForFile) {
            for (Entry& e : m_slots)
                e.filled = false;
            m_nGeneration = NodeString::Generation();
            m_root = rules.root;
            m_startName = rules.startName;
            m_bLookForFile = rules.lookForFile;
        }
        size_t h =
            std::hash<std::string_view>()(key) ^ (size_t(base.Hash()) * 0x9e3779b97f4a7c15ULL);
        Entry& e = m_slots[(h ^ (h >> 29)) & (kSlots - 1)];
        hit = e.filled && e.base == base && e.key == key;
        if (!hit) {
            e.filled = true;
            e.base = base;
            e.key.assign(key);
        }
        return e.result;
    }

private:
    static constexpr size_t kSlots = 4096;
    struct Entry {
        bool filled = false;
        NodeString base;
        std::string key;
        Result result;
    };
    std::vector<Entry> m_slots = std::vector<Entry>(kSlots);
    size_t m_nGeneration = size_t(-1);
    std::string m_root, m_startName;
    bool m_bLookForFile = false;
};

} // namespace

void tre::Resolve(std::string_view link) {
    const ScanState& scan = TheScanState();
    ResolveRules rules{scan.m_strRoot, scan.m_bLookForFile != 0, scan.m_strStartName};
    // What follows a "#" changes nothing but whether the reference is one: it is no part of
    // the key, the "#" is.
    size_t hash = link.find('#');
    std::string_view key = hash == std::string_view::npos ? link : link.substr(0, hash + 1);
    thread_local ResolveMemo memo;
    bool hit = false;
    ResolveMemo::Result& known = memo.Slot(key, m_strBase, rules, hit);
    if (!hit) {
        ResolveFresh(link, rules);
        known = {m_strLink, m_strName, m_strDir, m_strPath};
        return;
    }
    m_strLink = known.link;
    m_strName = known.name;
    m_strDir = known.dir;
    m_strPath = known.path;
}

void tre::ResolveFresh(std::string_view link, const ResolveRules& rules) {
    // Reused from node to node: resolving costs no allocation once the buffers have grown.
    thread_local ResolvedReference r;
    ResolveReference(link, m_strBase.view(), rules, r);
    m_strLink = r.link;
    if (r.anchor) {
        m_strPath = "#";
        m_strDir = "#";
        m_strName = "#";
        return;
    }
    m_strName = r.Name();
    // Most references stay in their page's folder: the folder is then the base, already held.
    if (std::string_view(r.dir) == m_strBase.view())
        m_strDir = m_strBase;
    else
        m_strDir = r.dir;
    r.dir += r.Name();
    m_strPath = r.dir;
}

void tre::Classify() {
    if (m_strPath == "#") {
        m_nKind = KIND_ANCHOR;
        return;
    }
    if (IsExternalPath(m_strPath)) {
        m_nKind = KIND_EXTERNAL;
        return;
    }
    // One look at the disk answers both tests: the path with "/" appended exists exactly
    // when the path names a folder.
    disk::EntryType type = disk::TypeOf(m_strPath);
    bool withSlash = !m_strPath.empty() && m_strPath.back() == '/';
    if (type == disk::EntryType::Folder && (withSlash || m_strPath.size() + 1 < disk::kPathMax)) {
        m_nKind = KIND_FOLDER;
        if (withSlash) {
            m_strDir = m_strPath;
        } else {
            std::string dir = m_strPath + '/';
            m_strDir = dir;
        }
        return;
    }
    if (type == disk::EntryType::Missing)
        return;
    size_t dot = m_strName.rfind('.');
    if (dot == std::string::npos)
        return;
    std::string_view ext = m_strName.view().substr(dot + 1, 3);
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
