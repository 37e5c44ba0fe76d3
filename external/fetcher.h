#pragma once

// Asks web servers whether addresses still answer: many transfers at once over reused
// connections, and each host asked only as fast as it allows (a few transfers at a time,
// its Retry-After honoured). Nothing here knows of sites or reports.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct FetchOptions {
    int jobs = 32;   // transfers at once
    int perHost = 2; // transfers at once to one host
    long connectTimeoutMs = 10000;
    long timeoutMs = 30000; // for one request, its answer whole
    int maxRedirects = 10;
    int maxRetries = 2;           // after a 429, a 503 or a connection dropped before an answer
    long maxRetryAfterMs = 60000; // a longer Retry-After is cut to this
    long backoffMs = 1000;        // the first wait before a retry the server gave no time for
    size_t maxBody = size_t(16) << 20; // bytes of a page kept for its anchors
    std::string caFile;                // certificates trusted besides the system's; empty: none
    std::string userAgent;             // empty: "tavisk/VERSION"
    const std::atomic<bool>* stop = nullptr; // ends every transfer at once when it turns true
    std::function<void(size_t done, size_t all)> progress; // after each address is done
};

struct FetchRequest {
    std::string url;
    bool keepBody = false; // asked with GET, and a successful answer's page kept
};

struct FetchResult {
    bool done = false; // false: stopped before the address was answered
    int status = 0;    // the HTTP status of the last answer; 0 when none came
    std::string error; // why no usable answer came; empty when one did
    // Where redirects led, and how far the permanent ones from the start led (the address to
    // write instead); each empty when there were none.
    std::string finalUrl;
    std::string movedTo;
    std::string contentType; // of the last answer, lower case
    std::string body;        // with keepBody and a 2xx answer: its first maxBody bytes
    int requests = 0;        // requests made for it, redirects and retries included
};

// The user agent sent when the options name none.
std::string DefaultUserAgent();

// One result for each request, in the same order.
std::vector<FetchResult> FetchAll(const std::vector<FetchRequest>& requests,
                                  const FetchOptions& options);
