#pragma once

// The pages of a check kept from one check to the next in the same process, each under its
// file's identity: a check of a site that changed reads again only the pages whose identity
// changed, and gives what a check that reads every page gives.

#include "check/pagereader.h"
#include "site/fileidentity.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class CheckPageCache {
public:
    // Called as a check begins. What a page's reading gave depends on the root and the
    // site's addresses too (its references resolve against them): a check under others
    // starts the cache afresh.
    void Begin(const std::string& root, const std::vector<SiteUrl>& siteUrls);
    // Called when a check has read every page it reaches: the pages it did not ask for are
    // dropped, so that what a site no longer holds is not kept.
    void Sweep();

    // Fills `page` (its path set) from the cache when the file's identity is the one kept,
    // else by `read`. Any thread may call it. The page is lent, not copied: the reader gives
    // it back once the check is done with it, and it is kept if its file held still while it
    // was read.
    void Read(ParsedPage& page, const std::function<void(ParsedPage&)>& read);
    void GiveBack(ParsedPage&& page);

    struct Counts {
        size_t hits = 0, reads = 0;
    };
    // Since the last call: pages taken from the cache, pages read.
    Counts TakeCounts();
    size_t Size() const;
    // About what the pages kept hold in memory.
    size_t HeldBytes() const;

private:
    struct Entry {
        FileIdentity id;
        ParsedPage page;
        unsigned check = 0; // the last check that asked for it
        bool lent = false;  // `page` is with a check
    };
    mutable std::mutex m_mutex;
    std::string m_binding;
    std::unordered_map<std::string, Entry> m_pages;
    unsigned m_check = 0;
    Counts m_counts;
};
