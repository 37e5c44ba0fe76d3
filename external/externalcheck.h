#pragma once

// The check's external addresses fetched, with what a cache remembers from earlier runs: the
// reports of those that are broken and those moved for good.

#include "check/sitecheck.h"
#include "external/fetcher.h"

#include <cstdint>
#include <string>
#include <vector>

struct ExternalOptions {
    FetchOptions fetch; // its progress counts addresses answered from the cache too
    // "https://host/page#id": the page is read for the anchor, which must be there.
    bool fragments = false;
    std::string cachePath;         // empty: nothing remembered
    int64_t maxAgeSeconds = 86400; // an older answer is asked again
};

struct ExternalRun {
    size_t addresses = 0; // distinct addresses, without their fragments
    size_t fetched = 0;
    size_t fromCache = 0;
    bool stopped = false;              // some went unanswered
    std::vector<std::string> warnings; // about the cache
};

// Fetches every http and https address of `check.external` once, whatever the number of its
// referrers, and fills `externalBroken`, `redirected` and `externalAnswers`.
ExternalRun CheckExternal(SiteCheck& check, const ExternalOptions& options);

// "404 Not Found"; the number alone for a status without a common name.
std::string StatusText(int status);
