/*
 * Turns the scanned tree's pages into web addresses and writes them as XML sitemap files.
 * SitemapLocs walks the tree and builds the address list; WriteSitemapXml cuts that list into
 * parts and writes them, adding an index when there is more than one. Both build addresses through
 * SitemapLoc, so pages and part files share one base and one encoding. The two head lines that
 * open each file are also what a later run compares against to recognise its own output, so
 * changing them makes existing sitemaps count as foreign.
 */
#include "sitemap/sitemapxml.h"

#include "site/atomicfile.h"
#include "site/disk.h"
#include "site/node.h"
#include "site/scanstate.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace {

// The first two lines of every file written here; the second tells it is ours.
const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!-- sitemap written by tavisk -->\n";
const char* const kNamespace = "http://www.sitemaps.org/schemas/sitemap/0.9";

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// & ' " < > as the protocol asks.
std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string WithSlash(const std::string& base) {
    return !base.empty() && base.back() == '/' ? base : base + "/";
}

std::string Opening(bool index) {
    return std::string(kXmlHead) + (index ? "<sitemapindex" : "<urlset") + " xmlns=\"" +
           kNamespace + "\">\n";
}

// Parts measures with this same function, so the size it counts includes the escaping and equals
// what WriteOne writes.
std::string Entry(const std::string& loc, bool index) {
    const char* tag = index ? "sitemap" : "url";
    return std::string("  <") + tag + ">\n    <loc>" + XmlEscape(loc) + "</loc>\n  </" + tag +
           ">\n";
}

std::string Closing(bool index) {
    return index ? "</sitemapindex>\n" : "</urlset>\n";
}

// Splits the addresses into files by count and size: [first, end) of each part.
std::vector<std::pair<size_t, size_t>> Parts(const std::vector<std::string>& locs,
                                             const SitemapXmlOptions& options) {
    std::vector<std::pair<size_t, size_t>> parts;
    // The bytes each part spends on its head and closing tag, counted before any entry.
    const size_t frame = Opening(false).size() + Closing(false).size();
    size_t first = 0, bytes = frame;
    for (size_t i = 0; i < locs.size(); ++i) {
        size_t entry = Entry(locs[i], false).size();
        // The test i > first keeps a part from being empty: an entry that alone exceeds maxBytes
        // still gets a file of its own.
        if (i > first && (i - first >= options.maxUrls || bytes + entry > options.maxBytes)) {
            parts.emplace_back(first, i);
            first = i;
            bytes = frame;
        }
        bytes += entry;
    }
    parts.emplace_back(first, locs.size());
    return parts;
}

bool WriteOne(const std::string& path, const std::vector<std::string>& locs, size_t first,
              size_t end, bool index, std::string& error) {
    AtomicFile file;
    std::string why;
    if (!file.Create(path, why)) {
        error = path + " can not be created: " + why;
        return false;
    }
    file.Write(Opening(index));
    for (size_t i = first; i < end; ++i)
        file.Write(Entry(locs[i], index));
    file.Write(Closing(index));
    if (!file.Commit(why)) {
        error = "writing " + path + " failed: " + why + "; any old file is unchanged";
        return false;
    }
    return true;
}

} // namespace

bool ValidSitemapBase(const std::string& url) {
    // Printable ASCII only: a control byte or a byte that is not UTF-8 makes the XML
    // ill-formed, and a base past the protocol's length leaves no room for any page.
    if (url.size() > kSitemapMaxLoc + 1)
        return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c))
            return false;
    for (const char* scheme : {"http://", "https://"}) {
        size_t n = std::strlen(scheme);
        if (url.size() > n && url.compare(0, n, scheme) == 0)
            return url[n] != '/';
    }
    return false;
}

std::string SitemapLoc(const std::string& base, const std::string& relativePath) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string loc = WithSlash(base);
    // Unsigned bytes keep the table index within 0 to 15: byte 0xC3 gives "%C3", a space "%20".
    // The base is taken as it stands, not encoded.
    for (unsigned char c : relativePath) {
        if (IsUnreserved(c) || c == '/') {
            loc += char(c);
        } else {
            loc += '%';
            loc += kHex[c >> 4];
            loc += kHex[c & 15];
        }
    }
    return loc;
}

std::vector<std::string> SitemapLocs(const ScanState& scan, const std::string& base,
                                     size_t& tooLong) {
    std::vector<std::string> locs;
    tooLong = 0;
    tre* root = scan.m_pRoot;
    if (!root)
        return locs;
    disk::CacheScope cache;
    const std::string& folder = scan.m_strRoot;
    std::unordered_set<std::string> seen;
    int cursor = root->m_nId;
    for (tre* node = root; node; node = root->FindNextById(cursor)) {
        const std::string& path = node->m_strPath;
        // The prefix test comes before the substr below, which relies on the path starting with
        // the root folder. The insert comes last, so only pages that passed the other tests are
        // remembered, and a repeated path is neither listed nor counted as too long twice.
        if (node->m_nKind != KIND_HTML || path.compare(0, folder.size(), folder) != 0 ||
            !seen.insert(path).second)
            continue;
        // Linked as spelled on disk, which keeps the length of the model's path.
        std::string loc = SitemapLoc(base, disk::OnDiskPath(path).substr(folder.size()));
        // An address of 2047 bytes is kept, one of 2048 is counted. The length is taken after
        // encoding, where one byte of a name may have become three.
        if (loc.size() > kSitemapMaxLoc)
            ++tooLong;
        else
            locs.push_back(std::move(loc));
    }
    return locs;
}

bool ReplacesForeignSitemapXml(const std::string& path) {
    std::string onDisk = disk::OnDiskPath(path);
    struct stat st;
    if (::stat(onDisk.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || NamesOpenDescriptor(onDisk))
        return false;
    std::string_view head = kXmlHead;
    std::string start(head.size(), '\0');
    // O_NONBLOCK keeps the open from hanging should the path have become a FIFO since the stat. A
    // file that cannot be opened counts as foreign.
    int fd = ::open(onDisk.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return true;
    ssize_t n = ::read(fd, start.data(), start.size());
    ::close(fd);
    // A file shorter than the head, an empty one included, or a failed read counts as foreign too.
    return n != ssize_t(head.size()) || start != head;
}

bool WriteSitemapXml(const std::vector<std::string>& locs, const std::string& base,
                     const std::string& folder, const SitemapXmlOptions& options,
                     std::vector<std::string>& written, std::string& error) {
    written.clear();
    std::vector<std::pair<size_t, size_t>> parts = Parts(locs, options);
    // The part names come first and the index name last, so names[k] belongs to parts[k]. With a
    // single part the list holds only sitemap.xml.
    std::vector<std::string> names;
    if (parts.size() > 1)
        for (size_t k = 1; k <= parts.size(); ++k)
            names.push_back("sitemap-" + std::to_string(k) + ".xml");
    names.push_back(kSitemapXmlName);
    if (!options.force) {
        // Every name is checked before the first write, so a foreign sitemap-2.xml stops the run
        // before sitemap-1.xml is touched.
        for (const std::string& name : names) {
            std::string path = disk::OnDiskPath(folder + name);
            if (ReplacesForeignSitemapXml(path)) {
                error = path + " is not a sitemap written by tavisk; it is kept (--force "
                               "replaces it)";
                return false;
            }
        }
    }
    // The parts first, so that the index never names a file that is not there yet.
    std::vector<std::string> partLocs;
    // Stops short of the last name, the index; with a single part the body never runs.
    for (size_t k = 0; k + 1 < names.size(); ++k) {
        std::string path = disk::OnDiskPath(folder + names[k]);
        if (!WriteOne(path, locs, parts[k].first, parts[k].second, false, error))
            return false;
        written.push_back(path);
        partLocs.push_back(SitemapLoc(base, names[k]));
    }
    std::string index = disk::OnDiskPath(folder + kSitemapXmlName);
    // With several parts the index lists the part addresses; otherwise sitemap.xml holds the pages
    // themselves.
    bool ok = parts.size() > 1 ? WriteOne(index, partLocs, 0, partLocs.size(), true, error)
                               : WriteOne(index, locs, 0, locs.size(), false, error);
    if (ok)
        written.push_back(index);
    return ok;
}
