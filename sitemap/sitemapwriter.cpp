#include "sitemap/sitemapwriter.h"

#include "site/atomicfile.h"
#include "site/disk.h"
#include "site/node.h"
#include "site/scanstate.h"
#include "sitemap/mapheader.h"
#include "sitemap/maphref.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

const char* const kMapColours[kNodeKindCount] = {"silver", "gold",   "orange", "pink",
                                                 "red",    "purple", "yellow"};

namespace {

const char* const kFooter = "</table></body></html>";
const char* const kFiller = "<td> &nbsp; </td>";

// The kind a node is filtered by: its own, or for a repeat that of the accepted node of its
// path. False when a repeat has no accepted node.
bool FilterKind(tre& root, const tre& node, NodeKind& kind) {
    kind = node.m_nKind;
    if (kind != KIND_REPEAT)
        return true;
    const tre* accepted = root.FindByPath(node.m_strPath);
    if (!accepted)
        return false;
    kind = accepted->m_nKind;
    return true;
}

bool Included(NodeKind kind, const MapFilter& f) {
    switch (kind) {
    case KIND_OTHER:
        return f.m_bOther != 0;
    case KIND_PICTURE:
        return f.m_bPictures != 0;
    case KIND_EXTERNAL:
        return f.m_bExternal != 0;
    case KIND_ANCHOR:
        return f.m_bInDoc != 0;
    case KIND_FOLDER:
        return f.m_bFolders != 0;
    default:
        return true;
    }
}

void AppendRow(std::string& out, const tre& node, int maxLevel, int bAbsolute) {
    bool repeat = node.m_nKind == KIND_REPEAT;
    int kind = node.m_nKind;
    out += "<tr> ";
    for (int i = 0; i < node.m_nLevel; ++i)
        out += kFiller;
    out += "<td bgcolor=\"";
    out += kMapColours[kind >= 0 && kind < kNodeKindCount ? kind : 0];
    out += "\"> ";
    out += repeat ? "<i> " : " ";
    // A target with a scheme that could run or open something is shown as text, not linked.
    std::string href = node.GetMapHref(bAbsolute);
    bool link = MapHrefLinks(href);
    if (link) {
        out += " <a href=\"";
        out += HtmlEscape(href);
        out += "\">  ";
    } else {
        out += "   ";
    }
    // A node without a name (an address ending in "/") is shown by its full path.
    out += HtmlEscape(node.m_strName.empty() ? node.m_strPath : node.m_strName);
    out += link ? " </a> " : "  ";
    out += repeat ? "</i> " : " ";
    out += " </td> ";
    for (int i = node.m_nLevel; i < maxLevel; ++i)
        out += kFiller;
    out += "</tr>\n";
}

} // namespace

std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void WriteMapHeader(AtomicFile& file) {
    file.Write(SiteMapHeader());
}

void WriteMapRows(const ScanState& scan, const MapFilter& filter, int bAbsolute,
                  const std::function<void(std::string_view)>& sink) {
    tre* root = scan.m_pRoot;
    if (!root)
        return;
    disk::CacheScope cache;
    int maxLevel = 0;
    root->GetMaxLevel(maxLevel);
    int cursor = root->m_nId;
    // One row at a time: the file grows with the square of the depth, the memory must not.
    std::string row;
    for (tre* node = root; node; node = root->FindNextById(cursor)) {
        NodeKind kind;
        if (!FilterKind(*root, *node, kind) || !Included(kind, filter))
            continue;
        row.clear();
        AppendRow(row, *node, maxLevel, bAbsolute);
        sink(row);
    }
}

std::string BuildMapRows(const ScanState& scan, const MapFilter& filter, int bAbsolute) {
    std::string out;
    WriteMapRows(scan, filter, bAbsolute, [&out](std::string_view row) { out += row; });
    return out;
}

std::string BuildSiteMap(const ScanState& scan, const MapFilter& filter, int bAbsolute) {
    return SiteMapHeader() + BuildMapRows(scan, filter, bAbsolute) + kFooter;
}

MapResult WriteSiteMap(const ScanState& scan, const std::string& path, const MapFilter& filter,
                       int bAbsolute, std::string& error) {
    AtomicFile file;
    // The root is held in lower case: the map replaces the file as it is spelled on disk.
    if (!file.Create(disk::OnDiskPath(path), error))
        return MapResult::CannotCreate;
    try {
        file.SetTextMode(true);
        WriteMapHeader(file);
        WriteMapRows(scan, filter, bAbsolute, [&file](std::string_view row) { file.Write(row); });
        file.Write(kFooter);
    } catch (const std::exception& e) {
        // The file object removes its temporary file; the old map stays.
        error = dynamic_cast<const std::bad_alloc*>(&e) ? std::strerror(ENOMEM) : e.what();
        return MapResult::WriteFailed;
    }
    return file.Commit(error) ? MapResult::Written : MapResult::WriteFailed;
}
