// The site map of a tree made by hand from the input: every node that the filter lets through
// is one row, and no byte of a name or link becomes markup.
//
// Input: one byte of filter boxes and the absolute flag, then per node a flags byte (kind, flag,
// whether the path starts with the root), a shape byte (which node of the current branch it
// hangs under), a name and a path, each a length byte and that many bytes.
//
// The target changes its working folder to a scratch folder: give libFuzzer an absolute
// -artifact_prefix to keep the crash files where they can be found.

#include "fuzz/fuzzcheck.h"
#include "site/disk.h"
#include "site/node.h"
#include "site/scanstate.h"
#include "sitemap/maphref.h"
#include "sitemap/sitemapwriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxNodes = 64;

struct Reader {
    const uint8_t* p;
    size_t left;
    bool Byte(uint8_t& b) {
        if (!left)
            return false;
        b = *p++;
        --left;
        return true;
    }
    std::string Text() {
        uint8_t n = 0;
        Byte(n);
        size_t take = n % 48 < left ? n % 48 : left;
        std::string s(reinterpret_cast<const char*>(p), take);
        p += take;
        left -= take;
        return s;
    }
};

bool Included(NodeKind kind, const MapFilter& f) {
    switch (kind) {
    case KIND_OTHER:
        return f.m_bOther;
    case KIND_PICTURE:
        return f.m_bPictures;
    case KIND_EXTERNAL:
        return f.m_bExternal;
    case KIND_ANCHOR:
        return f.m_bInDoc;
    case KIND_FOLDER:
        return f.m_bFolders;
    default:
        return true;
    }
}

size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

// No markup character in a field of a row; "&" only as the start of one of the four entities.
void CheckEscaped(const std::string& field) {
    for (size_t i = 0; i < field.size(); ++i) {
        char c = field[i];
        FUZZ_CHECK(c != '<' && c != '>' && c != '"');
        if (c == '&') {
            bool entity = false;
            for (const char* e : {"&amp;", "&lt;", "&gt;", "&quot;"})
                entity = entity || field.compare(i, std::char_traits<char>::length(e), e) == 0;
            FUZZ_CHECK(entity);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string kRoot = [] {
        // Paths that do not start with "/" are looked up from the working folder: an empty one
        // keeps those lookups fast and away from the caller's files.
        std::string folder = FuzzScratchFolder("sitemap");
        FUZZ_CHECK(chdir(folder.c_str()) == 0);
        mkdir((folder + "Site").c_str(), 0700);
        return folder + "Site/";
    }();
    ScanState& scan = TheScanState();
    scan.DestroyTree();
    g_nNextNodeId = 1;
    ScanChoice choice;
    choice.startFile = kRoot + "index.htm";
    choice.rootDir = kRoot;
    PrepareScan(scan, choice);

    disk::CacheScope cache; // as in a scan: the folders on the way are listed once
    Reader in{data, size};
    uint8_t head = 0;
    in.Byte(head);
    MapFilter filter;
    filter.m_bFolders = head & 1;
    filter.m_bExternal = (head >> 1) & 1;
    filter.m_bPictures = (head >> 2) & 1;
    filter.m_bInDoc = (head >> 3) & 1;
    filter.m_bOther = (head >> 4) & 1;
    int absolute = (head >> 5) & 1;

    // Nodes in id order; `branch` is the path from the root to the last node made.
    std::vector<tre*> nodes;
    std::vector<tre*> branch;
    while (nodes.size() < kMaxNodes && (nodes.empty() || in.left > 0)) {
        uint8_t flags = 0, shape = 0;
        in.Byte(flags);
        in.Byte(shape);
        std::string name = in.Text();
        std::string path = in.Text();
        if (flags & 16)
            path = scan.m_strRoot + path;
        NodeKind kind = NodeKind((flags & 7) % kNodeKindCount);
        bool flagged = (flags & 8) != 0 || nodes.empty();

        tre* node;
        if (nodes.empty()) {
            node = new tre(&scan.m_pRoot, "", scan.m_strRoot.c_str(), 0);
            scan.m_index.Start(node);
        } else {
            size_t up = shape % branch.size();
            branch.resize(branch.size() - up);
            while (!branch.back()->m_bScanned)
                branch.pop_back(); // only flagged nodes have children; the root is flagged
            tre* parent = branch.back();
            node = new tre(&parent->m_pChild, "", parent->m_strDir.c_str(), parent->m_nLevel + 1);
            scan.m_index.AddNode(parent, node);
        }
        node->m_strName = name;
        node->m_strPath = path;
        node->m_strDir = path.substr(0, path.size() - std::min(path.size(), name.size()));
        // As a scan makes them: a second flagged node of a path is a repeat, repeats are not
        // flagged, and the root is never a repeat.
        for (tre* n : nodes)
            if (flagged && n->m_bScanned && n->m_strPath == path)
                flagged = false, kind = KIND_REPEAT;
        if (kind == KIND_REPEAT && nodes.empty())
            kind = KIND_OTHER;
        if (kind == KIND_REPEAT)
            flagged = false;
        node->m_nKind = kind;
        node->m_bScanned = flagged;
        if (flagged)
            scan.m_index.Accept(node);
        nodes.push_back(node);
        branch.push_back(node);
    }

    // The rows to expect: a repeat goes by the kind of the flagged node of its path.
    std::vector<tre*> written;
    for (tre* n : nodes) {
        NodeKind kind = n->m_nKind;
        bool known = true;
        if (kind == KIND_REPEAT) {
            known = false;
            for (tre* a : nodes)
                if (a->m_bScanned && a->m_strPath == n->m_strPath)
                    kind = a->m_nKind, known = true;
        }
        if (known && Included(kind, filter))
            written.push_back(n);
    }

    std::string rows = BuildMapRows(scan, filter, absolute);
    std::string map = BuildSiteMap(scan, filter, absolute);
    const std::string footer = "</table></body></html>";
    FUZZ_CHECK(map.size() >= rows.size() + footer.size());
    FUZZ_CHECK(map.compare(map.size() - footer.size(), footer.size(), footer) == 0);
    FUZZ_CHECK(map.compare(map.size() - footer.size() - rows.size(), rows.size(), rows) == 0);
    FUZZ_CHECK(Count(map, "<tr> ") == written.size());

    // Each row: its fillers, the colour of its kind, then the link and the name, escaped.
    size_t at = 0;
    for (tre* n : written) {
        size_t end = rows.find("</tr>\n", at);
        FUZZ_CHECK(end != std::string::npos);
        std::string row = rows.substr(at, end - at);
        at = end + 6;
        std::string lead = "<tr> ";
        for (int i = 0; i < n->m_nLevel; ++i)
            lead += "<td> &nbsp; </td>";
        lead += std::string("<td bgcolor=\"") + kMapColours[n->m_nKind] + "\"> " +
                (n->m_nKind == KIND_REPEAT ? "<i> " : " ");
        std::string shown;
        if (MapHrefLinks(n->GetMapHref(absolute))) {
            lead += " <a href=\"";
            FUZZ_CHECK(row.compare(0, lead.size(), lead) == 0);
            size_t hrefEnd = row.find("\">  ", lead.size());
            FUZZ_CHECK(hrefEnd != std::string::npos);
            CheckEscaped(row.substr(lead.size(), hrefEnd - lead.size()));
            size_t nameStart = hrefEnd + 4;
            size_t nameEnd = row.find(" </a> ", nameStart);
            FUZZ_CHECK(nameEnd != std::string::npos);
            shown = row.substr(nameStart, nameEnd - nameStart);
        } else {
            // A target of another scheme: the name as text, no link anywhere in the row.
            lead += "   ";
            FUZZ_CHECK(row.compare(0, lead.size(), lead) == 0);
            FUZZ_CHECK(row.find("<a ") == std::string::npos);
            size_t nameEnd =
                row.find("  " + std::string(n->m_nKind == KIND_REPEAT ? "</i> " : " ") + " </td> ",
                         lead.size());
            FUZZ_CHECK(nameEnd != std::string::npos);
            shown = row.substr(lead.size(), nameEnd - lead.size());
        }
        CheckEscaped(shown);
        // A node without a name is shown by its path, so that its row is never blank.
        FUZZ_CHECK(shown == HtmlEscape(n->m_strName.empty() ? n->m_strPath : n->m_strName));
    }
    FUZZ_CHECK(at == rows.size());

    scan.DestroyTree();
    return 0;
}
