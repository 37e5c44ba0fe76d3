#pragma once

// What the external addresses answered, kept between runs in an SQLite file, so that a second
// run asks the web nothing it knows of already. Two runs at once share the file (its journal
// is written ahead, and each waits on the other's write); a file that is no cache of ours, or
// a damaged one, is set aside and a new one made.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct CachedAnswer {
    int status = 0;
    std::string error;
    std::string finalUrl;
    std::string movedTo;
    // The page's anchors, one per line, when it was read for them; nothing when it was not.
    std::optional<std::string> anchors;
};

class LinkCache {
public:
    // Opens or makes the cache at `path`, with its folders; null when even a new file can not
    // be made there. What went wrong on the way (a file set aside) is told in `warning`.
    static std::unique_ptr<LinkCache> Open(const std::string& path, std::string& warning);
    ~LinkCache();
    LinkCache(const LinkCache&) = delete;
    LinkCache& operator=(const LinkCache&) = delete;

    // The answer of `url` stored at or after `since` (seconds since 1970).
    std::optional<CachedAnswer> Find(const std::string& url, int64_t since);
    // Stores the answers, all in one transaction, at time `now`; false when the write failed.
    bool Store(const std::vector<std::pair<std::string, CachedAnswer>>& answers, int64_t now);

private:
    struct Db;
    explicit LinkCache(std::unique_ptr<Db> db);
    std::unique_ptr<Db> m_db;
};

// $XDG_CACHE_HOME/tavisk/external.sqlite, else ~/.cache/tavisk/external.sqlite; empty when
// neither is known.
std::string DefaultCachePath();
