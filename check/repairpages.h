#pragma once

// What every repair needs of a page before it plans a rewrite: its stored bytes, whether it
// may be written, and where each of its references stands.

#include "check/mappedpage.h"
#include "check/pagerefs.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The names between the slashes of `path`, empty ones left out.
std::vector<std::string> PathSegments(std::string_view path);

// A page's stored bytes while its references are found: a large page mapped, so that one
// without edits costs no private memory however large, a small one read whole.
class StoredPage {
public:
    explicit StoredPage(const std::string& path);
    std::string_view Bytes() const { return m_map && m_map->Mapped() ? m_map->Text() : m_read; }
    // Why it could not be read to its end; empty when it was.
    const std::string& Error() const { return m_error; }

private:
    std::optional<MappedPage> m_map;
    std::string m_read, m_error;
};

// Why a page was left when reading it threw `e`.
std::string UnreadableReason(const std::exception& e);

// A page reached through a link is written only where the link leads below the root.
bool WritableBelow(const std::string& page, const std::string& root);
// True when a name of `page` below `root` (the page's own, or a folder's) is a symbolic link:
// such a page is never rewritten through the link, whose folder is not the page's own.
bool ReachedThroughLink(const std::string& page, const std::string& root);
// The leave-all reason for a page that may not be written, or empty when it may.
std::string WhyNotWritable(const std::string& page, const std::string& root);

// Where a reference stands in the stored bytes, and whether they may be rewritten.
struct RefSpan {
    size_t begin = 0, end = 0; // [begin, end) in the stored bytes
    // Those bytes as the page's text: themselves, or decoded from a UTF-16 page to UTF-8.
    std::string text;
    // Why the stored bytes cannot be rewritten safely; empty when they can.
    std::string stuck;
    bool Usable() const { return stuck.empty(); }
};

// The references of a page or style sheet (by its name) and where each stands in `stored`.
struct StoredRefs {
    PageRefs refs;
    std::vector<RefSpan> spans;            // one for each of refs.refs
    bool utf16 = false, bigEndian = false; // a UTF-16 page (with its byte order mark)
    // The stored bytes of a span's new text (in the form of RefSpan::text): a UTF-16 page
    // takes it in its own encoding and order. False when the page's encoding cannot hold it.
    bool Encode(const std::string& text, std::string& stored) const;
};
StoredRefs ReadRefs(const std::string& page, std::string_view stored);
