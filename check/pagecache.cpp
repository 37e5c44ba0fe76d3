/*
 * Keeps parsed pages between checks and lends them out by moving them. A check calls Begin, then
 * Read for its pages from several threads, Sweep once all are read, and GiveBack for each page it
 * has finished with. One mutex guards the map, the check number and the counts, but it is not held
 * while a file is read and parsed. An entry whose page is lent stays in the map with an empty page
 * until that page returns.
 */
#include "check/pagecache.h"

namespace {

std::string BindingOf(const std::string& root, const std::vector<SiteUrl>& siteUrls) {
    std::string binding = root;
    // The NUL before each part keeps different splits apart: host "ab" with path "c" does not give
    // the same binding as "a" with "bc".
    for (const SiteUrl& u : siteUrls)
        binding.append(1, '\0')
            .append(u.scheme)
            .append(1, '\0')
            .append(u.host)
            .append(1, '\0')
            .append(u.path);
    return binding;
}

size_t Heap(const std::string& s) {
    // Up to 15 characters lie inside the string object itself, which sizeof has already counted.
    return s.capacity() > 15 ? s.capacity() + 16 : 0;
}

size_t PageBytes(const std::string& path, const ParsedPage& page) {
    // The path is counted twice, as the map's key and as the page's own copy.
    size_t bytes = 2 * Heap(path) + sizeof(ParsedPage) + 64 +
                   page.refs.refs.capacity() * sizeof(PageRef) +
                   page.targets.capacity() * sizeof(RefTarget) + Heap(page.error);
    for (const std::string& a : page.refs.anchors)
        bytes += 48 + Heap(a);
    for (const PageRef& r : page.refs.refs)
        bytes += Heap(r.text) + Heap(r.base);
    for (const std::vector<PageRef>* marks : {&page.refs.missingMaps, &page.refs.hidingMarkup})
        for (const PageRef& r : *marks)
            bytes += sizeof(PageRef) + Heap(r.text) + Heap(r.base);
    for (const RefTarget& t : page.targets)
        bytes += Heap(t.path) + Heap(t.url) + Heap(t.fragment) + Heap(t.rawFragment);
    return bytes;
}

} // namespace

void CheckPageCache::Begin(const std::string& root, const std::vector<SiteUrl>& siteUrls) {
    std::lock_guard lock(m_mutex);
    std::string binding = BindingOf(root, siteUrls);
    if (binding != m_binding) {
        m_pages.clear();
        m_binding = std::move(binding);
    }
    // Entries used from here on carry the new number; Sweep drops those that still have an older
    // one, so it must not run before the last Read of the check.
    ++m_check;
}

void CheckPageCache::Sweep() {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_pages, [this](const auto& entry) { return entry.second.check != m_check; });
}

void CheckPageCache::Read(ParsedPage& page, const std::function<void(ParsedPage&)>& read) {
    FileIdentity before;
    bool known = IdentifyFile(page.path, before);
    if (known) {
        std::lock_guard lock(m_mutex);
        auto it = m_pages.find(page.path);
        // A page already lent can not be given out twice, so a second request for it reads the
        // file itself.
        if (it != m_pages.end() && it->second.id == before && !it->second.lent) {
            it->second.check = m_check;
            it->second.lent = true;
            page = std::move(it->second.page);
            ++m_counts.hits;
            return;
        }
    }
    // A file written in the last few milliseconds may change again without a new identity.
    bool keep = known && IdentitySettled(before);
    read(page);
    FileIdentity after;
    // The identity must be the same before and after the read; otherwise the parsed page may mix
    // two states of the file, and it goes to the caller without being kept.
    keep = keep && IdentifyFile(page.path, after) && after == before;
    std::lock_guard lock(m_mutex);
    ++m_counts.reads;
    // Entered as lent with an empty page, since the caller holds the real one; until GiveBack
    // brings it, Read will not serve this entry.
    if (keep)
        m_pages.insert_or_assign(page.path, Entry{before, {}, m_check, true});
    else
        m_pages.erase(page.path);
}

void CheckPageCache::GiveBack(ParsedPage&& page) {
    std::lock_guard lock(m_mutex);
    auto it = m_pages.find(page.path);
    // When the entry is gone, dropped by Begin for instance, nothing is moved and the page stays
    // with the caller to be freed.
    if (it != m_pages.end() && it->second.lent) {
        it->second.page = std::move(page);
        it->second.lent = false;
    }
}

CheckPageCache::Counts CheckPageCache::TakeCounts() {
    std::lock_guard lock(m_mutex);
    Counts counts = m_counts;
    m_counts = {};
    return counts;
}

size_t CheckPageCache::Size() const {
    std::lock_guard lock(m_mutex);
    return m_pages.size();
}

size_t CheckPageCache::HeldBytes() const {
    std::lock_guard lock(m_mutex);
    // Walks every page under the lock, so other threads wait meanwhile; a lent page adds little,
    // as its content is with the check.
    size_t bytes = m_pages.bucket_count() * sizeof(void*);
    for (const auto& [path, entry] : m_pages)
        bytes += sizeof(Entry) + PageBytes(path, entry.page);
    return bytes;
}
