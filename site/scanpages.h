#pragma once

// The pages of a scan kept from one scan to the next in the same process, each under its
// file's identity: what the scan takes from a page (its size and references) is read again only
// when the file changed. While a cache is in use, a scan that finds it filled reads the pages
// that changed itself, without helpers.

#include "site/fileidentity.h"
#include "site/referencelist.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

class ScanPageCache {
public:
    // The page's size and references when its file is the one kept and they were taken out
    // with room for at least `wanted` references (or the page holds fewer); false otherwise.
    bool Find(const std::string& onDisk, size_t wanted, int64_t& length, ReferenceList& refs);
    // Keeps what was read of a page while its file had identity `id`, with at most `most`
    // references taken out. Any thread may call it.
    void Keep(const std::string& onDisk, const FileIdentity& id, int64_t length,
              const ReferenceList& refs, size_t most);
    // Called as a scan of the site at `root` begins (a scan of another site starts the cache
    // afresh, so that it reads ahead as a first scan does) and when it has ended: what the
    // scan did not ask for goes.
    void Begin(const std::string& root);
    void Sweep();
    bool Empty() const;
    // Pages found kept since the last call.
    size_t TakeHits();
    size_t Size() const;
    size_t Bytes() const;

private:
    struct Entry {
        FileIdentity id;
        int64_t length = 0;
        ReferenceList refs;
        size_t most = 0;
        unsigned scan = 0;
    };
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_pages;
    unsigned m_scan = 0;
    size_t m_hits = 0;
    std::string m_root;
};

// The cache the scans of this process use; nullptr (the default) keeps none.
void UseScanPages(ScanPageCache* cache);
ScanPageCache* ActiveScanPages();

// The identity of a page about to be read, for the cache: false when no cache is in use or
// the file could not be asked. After the read, KeepRead keeps it if the file held still.
bool IdentifyForKeeping(const std::string& onDisk, FileIdentity& before);
void KeepRead(const std::string& onDisk, const FileIdentity& before, int64_t length,
              const ReferenceList& refs, size_t most);
