#include "check/repairpages.h"

#include "check/cssrefs.h"
#include "check/filepieces.h"
#include "check/pagebytes.h"
#include "check/pagereader.h"
#include "check/xmlrefs.h"

#include <climits>
#include <cstdlib>
#include <new>
#include <sys/stat.h>

namespace {

// The rest of the file as stored; `error` says why it could not be read to its end.
std::string ReadPieces(FilePieces& file, std::string& error) {
    std::string text;
    char buf[1 << 16];
    while (size_t got = file.Read(buf, sizeof buf))
        text.append(buf, got);
    error = file.Error();
    return text;
}

} // namespace

// The size found on opening tells whether the page may be mapped, so that a smaller page is
// opened once.
StoredPage::StoredPage(const std::string& path) {
    FilePieces file(path);
    if (file.Left() >= int64_t(MappedPage::kMapFrom))
        m_map.emplace(path);
    if (!m_map || !m_map->Mapped())
        m_read = ReadPieces(file, m_error);
}

std::string UnreadableReason(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return "the page could not be read: not enough memory to read it";
    return "the page could not be read: its text could not be taken apart";
}

bool WritableBelow(const std::string& page, const std::string& root) {
    char real[PATH_MAX], realRoot[PATH_MAX];
    if (!::realpath(page.c_str(), real) || !::realpath(root.c_str(), realRoot))
        return false;
    // The added slash keeps a sibling out: with the root at /srv/site, /srv/site2/a.html does not
    // match.
    std::string r = std::string(realRoot) + "/";
    return std::string(real).compare(0, r.size(), r) == 0;
}

bool ReachedThroughLink(const std::string& page, const std::string& root) {
    if (page.compare(0, root.size(), root) != 0)
        return true;
    for (size_t at = root.size();;) {
        size_t slash = page.find('/', at);
        struct stat st;
        if (::lstat(page.substr(0, slash).c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return true;
        if (slash == std::string::npos)
            return false;
        at = slash + 1;
    }
}

std::string WhyNotWritable(const std::string& page, const std::string& root) {
    if (!WritableBelow(page, root))
        return "the page lies outside the root folder";
    if (ReachedThroughLink(page, root))
        return "the page is reached through a symbolic link";
    return {};
}

namespace {

// The byte order mark of a UTF-16 page: 0 when there is none, else 1 (little end first) or 2.
int Utf16Mark(std::string_view stored) {
    if (stored.size() < 2)
        return 0;
    if (stored[0] == '\xFF' && stored[1] == '\xFE')
        return 1;
    return stored[0] == '\xFE' && stored[1] == '\xFF' ? 2 : 0;
}

} // namespace

bool StoredRefs::Encode(const std::string& text, std::string& stored) const {
    if (!utf16) {
        stored = text;
        return true;
    }
    return Utf8ToUtf16(text, bigEndian, stored);
}

StoredRefs ReadRefs(const std::string& page, std::string_view stored) {
    StoredRefs out;
    bool sheet = IsStyleSheet(page);
    int mark = sheet || IsXmlPage(page) ? 0 : Utf16Mark(stored);
    out.utf16 = mark != 0;
    out.bigEndian = mark == 2;
    std::string xmlError; // what is past an error of an XML page is no part of it
    out.refs = sheet             ? CollectCssRefs(stored)
               : IsXmlPage(page) ? CollectXmlRefs(stored, xmlError, true)
                                 : CollectPageRefs(stored, true);
    out.spans.reserve(out.refs.refs.size());
    for (const PageRef& r : out.refs.refs) {
        std::string_view bytes = stored.substr(r.begin, r.end - r.begin);
        RefSpan span{r.begin, r.end, std::string(bytes), r.stuck ? r.stuck : ""};
        if (out.utf16) {
            span.text = Utf16ToUtf8(bytes, out.bigEndian);
            // A lone surrogate decodes to U+FFFD, which would not write back the same bytes.
            std::string again;
            if (span.stuck.empty() && (!out.Encode(span.text, again) || again != bytes))
                span.stuck = "the stored form differs from the reference";
        }
        out.spans.push_back(std::move(span));
    }
    return out;
}

std::vector<std::string> PathSegments(std::string_view path) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i <= path.size()) {
        size_t slash = path.find('/', i);
        if (slash == std::string_view::npos)
            slash = path.size();
        if (slash > i)
            out.emplace_back(path.substr(i, slash - i));
        i = slash + 1;
    }
    return out;
}
