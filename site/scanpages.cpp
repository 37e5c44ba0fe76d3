/*
 * Lets what an earlier scan took from a page stand in for reading it again while the file's
 * identity is unchanged. IdentifyForKeeping runs before a read and KeepRead after it; a later Find
 * hands out copies of the stored length and references. Entries carry the number of the scan that
 * last stored or found them: Begin raises that number and Sweep, after the scan, drops entries
 * with another one. One mutex guards the pages and counters, while the pointer to the cache in use
 * is atomic.
 */
#include "site/scanpages.h"

#include <atomic>

namespace {

std::atomic<ScanPageCache*> g_scanPages{nullptr};

} // namespace

void UseScanPages(ScanPageCache* cache) {
    g_scanPages = cache;
}

ScanPageCache* ActiveScanPages() {
    return g_scanPages.load();
}

bool ScanPageCache::Find(const std::string& onDisk, size_t wanted, int64_t& length,
                         ReferenceList& refs) {
    std::lock_guard lock(m_mutex);
    auto it = m_pages.find(onDisk);
    FileIdentity now;
    if (it == m_pages.end() || !IdentifyFile(onDisk, now))
        return false;
    Entry& e = it->second;
    // A list cut at `most` holds what a read with room for `wanted` would take out only when
    // `most` is as large.
    bool enough = e.refs.Count() < e.most || e.most >= wanted;
    // With `most` 100 and 100 references stored the list may have been cut, so a request for 200
    // misses; with 60 stored it is complete and serves any request.
    if (!(e.id == now) || !enough)
        return false;
    // Marks the entry as used in the current scan; without this Sweep would drop a page that was
    // found but not read again.
    e.scan = m_scan;
    ++m_hits;
    length = e.length;
    refs = e.refs;
    return true;
}

void ScanPageCache::Keep(const std::string& onDisk, const FileIdentity& id, int64_t length,
                         const ReferenceList& refs, size_t most) {
    std::lock_guard lock(m_mutex);
    m_pages.insert_or_assign(onDisk, Entry{id, length, refs, most, m_scan});
}

void ScanPageCache::Begin(const std::string& root) {
    std::lock_guard lock(m_mutex);
    if (root != m_root) {
        m_pages.clear();
        m_root = root;
    }
    ++m_scan;
}

void ScanPageCache::Sweep() {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_pages, [this](const auto& page) { return page.second.scan != m_scan; });
}

size_t ScanPageCache::TakeHits() {
    std::lock_guard lock(m_mutex);
    size_t hits = m_hits;
    m_hits = 0;
    return hits;
}

bool ScanPageCache::Empty() const {
    std::lock_guard lock(m_mutex);
    return m_pages.empty();
}

size_t ScanPageCache::Size() const {
    std::lock_guard lock(m_mutex);
    return m_pages.size();
}

size_t ScanPageCache::Bytes() const {
    std::lock_guard lock(m_mutex);
    size_t bytes = m_pages.bucket_count() * sizeof(void*);
    for (const auto& [path, e] : m_pages)
        bytes += sizeof(e) + 32 + path.capacity() + e.refs.Bytes();
    return bytes;
}

bool IdentifyForKeeping(const std::string& onDisk, FileIdentity& before) {
    // A file written a moment ago may change again without a new identity: not kept.
    return ActiveScanPages() && IdentifyFile(onDisk, before) && IdentitySettled(before);
}

// Stores nothing unless the identity is the same on both sides of the read and the file's size
// equals the length read, so a page that changed meanwhile is read again next time.
void KeepRead(const std::string& onDisk, const FileIdentity& before, int64_t length,
              const ReferenceList& refs, size_t most) {
    ScanPageCache* cache = ActiveScanPages();
    FileIdentity after;
    if (cache && IdentifyFile(onDisk, after) && after == before && before.size == length)
        cache->Keep(onDisk, before, length, refs, most);
}
