/*
 * Writes a scan as tab-separated rows, an indented tree or JSON, and holds the text helpers for
 * these forms. The three writers visit the nodes through ForEachNode, so their order is the same.
 * WriteTsv builds its rows in a buffer of its own, where WriteTsvField escapes without checking
 * for room; the size worked out before each row is what keeps that within bounds. The tree and the
 * JSON name a node's kind through KindLabel, while the rows carry only its number.
 */
#include "cli/formats.h"

#include "cli/jsonwriter.h"
#include "site/disk.h"
#include "site/node.h"
#include "site/preorder.h"
#include "site/scanstate.h"
#include "site/utf8.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

namespace {

// Calls `fn` for every node in pre-order, which is id order: each root of the list from the
// last, with its descendants.
template <typename Fn> void ForEachNode(const tre* root, Fn fn) {
    // The list links forwards only, so the roots are gathered first and then taken backwards: a
    // list C, B, A is visited as A, B, C.
    std::vector<const tre*> roots;
    for (const tre* r = root; r; r = r->m_pNext)
        roots.push_back(r);
    for (auto r = roots.rbegin(); r != roots.rend(); ++r)
        ForEachInPreOrder(**r, fn);
}

// Whether one of the eight bytes of `w` is a backslash or a byte up to CR: a field escapes
// none other. Exact as a yes or no (the word tricks for a byte below 14 and for a byte equal
// to a value).
bool MayNeedEscape(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    // Subtracting 14 sets the high bit of a smaller byte: a tab, 0x09, becomes 0xFB. ~w drops
    // bytes that had that bit already, such as those of UTF-8. A borrow may mark the next byte
    // too, but only above a true match, so the position of a mark can not be relied on.
    uint64_t below = (w - kOnes * ('\r' + 1)) & ~w & kHigh;
    uint64_t x = w ^ (kOnes * uint8_t('\\'));
    uint64_t backslash = (x - kOnes) & ~x & kHigh;
    return (below | backslash) != 0;
}

// Where the first byte that may need escaping is, eight bytes at a time; s.size() if none.
size_t FirstToLookAt(std::string_view s) {
    size_t i = 0;
    for (uint64_t w; i + 8 <= s.size(); i += 8) {
        std::memcpy(&w, s.data() + i, 8);
        if (MayNeedEscape(w))
            return i;
    }
    // Here i is the end of the last whole group: for 20 bytes with nothing to escape it is 16, and
    // the caller looks at the last four singly.
    return i;
}

// Writes `s` at `p` with its backslashes, tabs, newlines and CRs escaped; returns the end.
char* WriteTsvField(char* p, std::string_view s) {
    // Start of the run not yet copied. For "a", tab, "b" the tab makes "a" go out, then a
    // backslash and "t", and the last copy adds "b". The caller must have room for twice the size
    // of s.
    size_t from = 0;
    for (size_t i = FirstToLookAt(s); i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c != '\\' && c > '\r')
            continue; // the common case: nothing to escape
        char escaped;
        switch (c) {
        case '\\':
            escaped = '\\';
            break;
        case '\t':
            escaped = 't';
            break;
        case '\n':
            escaped = 'n';
            break;
        case '\r':
            escaped = 'r';
            break;
        // Other control bytes, such as a vertical tab, go out unchanged; from is not moved, so
        // they stay in the pending run.
        default:
            continue;
        }
        std::memcpy(p, s.data() + from, i - from);
        p += i - from;
        *p++ = '\\';
        *p++ = escaped;
        from = i + 1;
    }
    std::memcpy(p, s.data() + from, s.size() - from);
    return p + (s.size() - from);
}

} // namespace

const char* KindLabel(int kind) {
    static const char* const kLabels[kNodeKindCount] = {"other",    "page",   "picture", "repeat",
                                                        "external", "anchor", "folder"};
    return (kind >= 0 && kind < kNodeKindCount) ? kLabels[kind] : "?";
}

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    char buf[8];
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = Utf8SequenceAt(s, i);
        if (n <= 0) {
            std::snprintf(buf, sizeof buf, "\\udc%02x", c);
            out += buf;
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out.append(s, i, size_t(n));
        }
        i += size_t(n);
    }
    out += '"';
    return out;
}

std::string TerminalText(std::string_view text) {
    std::string out(text);
    // One character replaces one byte, so a newline in a name can not split a line of the tree.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

void WriteTsv(const ScanState& scan, std::ostream& out) {
    std::string chunk;
    size_t used = 0; // of chunk, which is written out as it fills
    ForEachNode(scan.m_pRoot, [&](const tre& n, const tre*) {
        const NodeString* fields[] = {&n.m_strPath, &n.m_strName, &n.m_strDir, &n.m_strLink};
        // Room for the row at its longest: five numbers, every byte escaped, the separators.
        size_t most = size_t(5) * 12;
        // The longest int, -2147483648, takes 11 characters and its tab makes 12. Fields totalling
        // 50 bytes thus need at most 60 + 100 + 4 = 164.
        for (const NodeString* field : fields)
            most += 2 * field->size() + 1;
        // Rows are written out whole before the buffer is reused or grown. It starts empty, so the
        // first row makes it at least 65536 bytes.
        if (used + most > chunk.size()) {
            out.write(chunk.data(), std::streamsize(used));
            used = 0;
            if (most > chunk.size())
                chunk.resize(std::max(most, size_t(1) << 16));
        }
        char* p = chunk.data() + used;
        for (int number : {n.m_nId, n.m_nLevel, int(n.m_nKind), n.m_bScanned ? 1 : 0, n.m_nSize}) {
            p = std::to_chars(p, p + 12, number).ptr;
            *p++ = '\t';
        }
        for (const NodeString* field : fields) {
            p = WriteTsvField(p, *field);
            *p++ = '\t';
        }
        // The tab after the last field becomes the end of the row.
        p[-1] = '\n';
        used = size_t(p - chunk.data());
    });
    out.write(chunk.data(), std::streamsize(used));
}

void WriteTree(const ScanState& scan, std::ostream& out) {
    disk::CacheScope cache;
    const std::string& root = scan.m_strRoot;
    ForEachNode(scan.m_pRoot, [&](const tre& n, const tre*) {
        out << std::string(size_t(n.m_nLevel) * 2, ' ');
        const std::string& path = n.m_strPath;
        // The path must be longer than the root, or the root itself would show as an empty name.
        // Below "/site/", "/site/a/b.htm" shows as "a/b.htm".
        bool below =
            !root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0;
        out << TerminalText(below ? std::string_view(path).substr(root.size()) : path) << "  ["
            << KindLabel(n.m_nKind);
        if (n.m_nKind == KIND_OTHER && !disk::Exists(path))
            out << ", missing";
        out << "]\n";
    });
}

void WriteJson(const ScanState& scan, std::ostream& out) {
    JsonWriter json(out);
    json.BeginObject(JsonWriter::Block);
    json.Key("version");
    json.String(TAVISK_VERSION);
    json.Key("format"); // the shape's version: cli/schema/scan.schema.json
    json.Number(kScanJsonFormat);
    json.Key("root");
    json.String(scan.m_strRoot);
    json.Key("startFile");
    json.String(scan.m_strStartFile);
    json.Key("maxLink");
    json.Number(scan.m_nMaxLink);
    json.Key("linkCount");
    json.Number(scan.m_nLinkCount);
    json.Key("scanned");
    json.Number(scan.m_nScanned);
    json.Key("nodes");
    json.BeginArray(JsonWriter::Block);
    ForEachNode(scan.m_pRoot, [&](const tre& n, const tre* parent) {
        json.BeginObject(JsonWriter::Inline);
        json.Key("id");
        json.Number(n.m_nId);
        json.Key("parent");
        // The array is flat and the tree lies in these ids; in pre-order a parent comes before its
        // children, so a reader can link nodes in one pass.
        if (parent)
            json.Number(parent->m_nId);
        else
            json.Null();
        json.Key("level");
        json.Number(n.m_nLevel);
        json.Key("kind");
        json.Number(int(n.m_nKind));
        json.Key("kindName");
        json.String(KindLabel(n.m_nKind));
        json.Key("scanned");
        json.Bool(n.m_bScanned);
        json.Key("size");
        json.Number(n.m_nSize);
        for (auto [key, field] : {std::pair{"path", &n.m_strPath},
                                  {"name", &n.m_strName},
                                  {"dir", &n.m_strDir},
                                  {"link", &n.m_strLink}}) {
            json.Key(key);
            json.String(*field);
        }
        json.EndObject();
    });
    json.EndArray();
    json.EndObject();
    out << '\n';
}
