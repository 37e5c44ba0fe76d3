#pragma once

// Reads and parses the pages (and style sheets) of a check ahead of the checker, on every core.
// Pages are added in the order the checker finds them and taken in that same order, so what the
// checker reports does not depend on which thread was quicker.

#include "check/browsertarget.h"
#include "check/pagerefs.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CheckPageCache;

// Pages (*.htm, *.html, *.xhtml, *.shtml: what a server sends as HTML) are read as HTML, style
// sheets (*.css) as CSS; the case of the extension does not matter.
bool IsPage(const std::string& path);
bool IsStyleSheet(const std::string& path);
// SVG documents (*.svg) are read as pages where a page opens them as documents of their own.
bool IsSvg(const std::string& path);

// A page as read: its references, and where each of them leads.
struct ParsedPage {
    std::string path;
    PageRefs refs;
    std::vector<RefTarget> targets; // one for each of refs.refs
    std::string error;              // why it could not be read to its end; empty when it was
};

class PageReader {
public:
    // References resolve against `root`, addresses below `siteUrls` to its files. `threads`
    // helpers besides the caller; 0 reads every page in Take.
    explicit PageReader(std::string root, unsigned threads = DefaultThreads(),
                        std::vector<SiteUrl> siteUrls = {});
    ~PageReader();
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    // Queues a page, named by its spelling on disk.
    void Add(const std::string& onDiskPath);
    // True while a page added is not yet taken.
    bool Pending() const { return m_taken < m_added; }
    // The next page, waiting for it (or reading it here) if need be. It stays valid until the
    // next Take, which hands it to a helper to be freed off the caller's thread.
    ParsedPage& Take();

    static unsigned DefaultThreads();

    // Pages are taken from `cache` while their files are unchanged, and kept there when read.
    // Set before the first Add.
    void UseCache(CheckPageCache* cache) { m_cache = cache; }

private:
    struct Slot {
        ParsedPage page;
        bool done = false; // claimed and not done: being read
        size_t bytes = 0;  // what the parsed page holds, once done
    };
    // At most this many pages, holding at most this many bytes, are read ahead of the
    // checker, so memory stays bounded; the page the checker needs next is always read.
    // A long window keeps the helpers busy past a page that takes long to read.
    static constexpr size_t kAhead = 1024;
    static constexpr size_t kAheadBytes = size_t(64) << 20;
    // Pages taken are freed by a helper once this many wait, or once they hold this many
    // bytes, or when the reader ends.
    static constexpr size_t kSpentBatch = 16;
    static constexpr size_t kSpentBytes = size_t(8) << 20;
    static constexpr size_t kWakeBatch = 8;

    void Work();
    // Claims the next page, reads it without the lock and marks it done.
    void ReadNext(std::unique_lock<std::mutex>& lock);
    // Frees the pages taken, without the lock.
    void FreeSpent(std::unique_lock<std::mutex>& lock);
    void GiveBack(std::vector<ParsedPage>& spent) const;
    bool SpentToFree() const;
    // How many pages a helper may claim now.
    size_t Claimable() const;
    bool WakeWanted() const;
    void Read(ParsedPage& page) const;
    void ReadFresh(ParsedPage& page) const;

    const std::string m_root;
    const std::vector<SiteUrl> m_siteUrls;
    CheckPageCache* m_cache = nullptr;
    // The pages added and not yet done with, from the one taken last; a slot being read stays
    // where it is while others come and go at the ends.
    std::deque<Slot> m_slots;
    size_t m_first = 0; // the index of m_slots.front() among all pages added
    static constexpr size_t kNone = size_t(-1);
    size_t m_added = 0, m_claimed = 0, m_taken = 0;
    size_t m_awaited = kNone;        // the slot the caller waits for
    size_t m_heldBytes = 0;          // held by the pages read and not yet taken
    std::vector<ParsedPage> m_spent; // taken, to be freed
    size_t m_spentBytes = 0;         // what they hold
    unsigned m_idle = 0;             // helpers waiting for work
    bool m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_work, m_done;
    std::vector<std::thread> m_threads;
};
