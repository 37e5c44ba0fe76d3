/*
 * Turns the site's external addresses into reports of broken and moved ones. CheckExternal groups
 * them by address without fragment, takes what it can from the cache, passes the rest to FetchAll
 * and reduces each finished result to a CachedAnswer through AnswerOf. Answers that Lasting
 * accepts go to the cache. Classify then judges the original addresses, fragments included, so one
 * answer can serve many fragments of a page.
 */
#include "external/externalcheck.h"

#include "check/pagerefs.h"
#include "external/linkcache.h"

#include <ctime>
#include <map>
#include <memory>
#include <strings.h>

namespace {

// Stored as the anchors of an answer that is no page: any fragment of it is left unchecked.
constexpr const char* kNotAPage = "\x1f";

bool IsWebAddress(const std::string& url) {
    return strncasecmp(url.c_str(), "http://", 7) == 0 ||
           strncasecmp(url.c_str(), "https://", 8) == 0;
}

std::string WithoutFragment(const std::string& url) {
    return url.substr(0, url.find('#'));
}

// The fragment as written, or empty.
std::string FragmentOf(const std::string& url) {
    size_t hash = url.find('#');
    return hash == std::string::npos ? "" : url.substr(hash + 1);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A '%' without two hex digits after it stays as written: "a%20b" gives "a b", while "50%" and
// "%2G" come back unchanged.
std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        int hi = i + 2 < text.size() && text[i] == '%' ? HexDigit(text[i + 1]) : -1;
        int lo = hi >= 0 ? HexDigit(text[i + 2]) : -1;
        if (lo >= 0) {
            out += char(hi * 16 + lo);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// "#" and "#top" go to the top of any page.
bool NamesAPlace(const std::string& fragment) {
    return !fragment.empty() && strcasecmp(fragment.c_str(), "top") != 0;
}

// Matched as a prefix, since parameters may follow, as in "text/html; charset=utf-8". The match is
// case-sensitive and relies on the fetcher having lowered the type.
bool IsHtml(const std::string& contentType) {
    return contentType.rfind("text/html", 0) == 0 ||
           contentType.rfind("application/xhtml+xml", 0) == 0;
}

// The anchors have three states: unset when the page was not read for them or gave no 2xx,
// kNotAPage for an answer that is not HTML, else one id per line, which is an empty string for a
// page without ids.
CachedAnswer AnswerOf(FetchResult& r, bool keptBody) {
    CachedAnswer a;
    a.status = r.status;
    a.error = r.error;
    a.finalUrl = r.finalUrl;
    a.movedTo = r.movedTo;
    if (!keptBody || !r.error.empty() || r.status < 200 || r.status > 299)
        return a;
    if (!IsHtml(r.contentType)) {
        a.anchors = kNotAPage;
        return a;
    }
    std::string anchors;
    for (const std::string& id : CollectPageRefs(r.body).anchors)
        anchors += id + "\n";
    a.anchors = std::move(anchors);
    r.body = {};
    return a;
}

// Looks for the name as a whole line. In "desktop\ntop\n", "top" is first found at 4, after a 'k',
// and refused; the search goes on and accepts it at 8, after a newline.
bool HasAnchor(const std::string& anchors, const std::string& name) {
    if (anchors == kNotAPage)
        return true;
    std::string line = name + "\n";
    size_t at = 0;
    while ((at = anchors.find(line, at)) != std::string::npos) {
        if (at == 0 || anchors[at - 1] == '\n')
            return true;
        ++at;
    }
    return false;
}

// A 3xx left as the final answer, such as a 304, is not broken; status 0 is, with or without an
// error text.
bool IsBroken(const CachedAnswer& a) {
    return !a.error.empty() || a.status < 200 || a.status >= 400;
}

// One address of the site's pages, as the reports list it.
void Classify(SiteCheck& check, const std::string& url, const std::vector<Referrer>& from,
              const CachedAnswer& a, bool fragments) {
    // Failure comes before redirection: an address that moved and then failed, or lacks its
    // anchor, is listed as broken and not as redirected.
    if (IsBroken(a)) {
        check.externalBroken[url] = from;
        check.externalAnswers[url] = {a.error.empty() ? StatusText(a.status) : a.error, a.finalUrl};
        return;
    }
    std::string fragment = FragmentOf(url);
    // The page may hold the id as the link writes it or decoded, so "caf%C3%A9" is tried both
    // ways. Unset anchors mean there is nothing to compare with, and the fragment is not judged.
    if (fragments && a.anchors && NamesAPlace(fragment) && !HasAnchor(*a.anchors, fragment) &&
        !HasAnchor(*a.anchors, PercentDecoded(fragment))) {
        check.externalBroken[url] = from;
        check.externalAnswers[url] = {StatusText(a.status) + ", no anchor \"" + fragment + "\"",
                                      a.finalUrl};
        return;
    }
    if (!a.movedTo.empty()) {
        check.redirected[url] = from;
        check.externalAnswers[url] = {StatusText(a.status), a.movedTo};
    }
}

// An answer worth remembering: one the server gave and means. A server in trouble (5xx, 408,
// 429) or none reached (a timeout, a reset) may answer otherwise on the next run.
bool Lasting(const CachedAnswer& a) {
    return a.status != 0 && a.status < 500 && a.status != 408 && a.status != 429;
}

struct Wanted {
    bool anchors = false; // read for the anchors of its fragments
    std::optional<CachedAnswer> answer;
};

} // namespace

std::string StatusText(int status) {
    static const std::map<int, const char*> kNames = {
        {200, "OK"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {206, "Partial Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {408, "Request Timeout"},
        {410, "Gone"},
        {429, "Too Many Requests"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    auto it = kNames.find(status);
    return std::to_string(status) + (it == kNames.end() ? "" : std::string(" ") + it->second);
}

ExternalRun CheckExternal(SiteCheck& check, const ExternalOptions& options) {
    ExternalRun run;
    std::map<std::string, Wanted> wanted; // by address without fragment
    for (const auto& [url, from] : check.external)
        if (IsWebAddress(url))
            wanted[WithoutFragment(url)].anchors |=
                options.fragments && NamesAPlace(FragmentOf(url));
    run.addresses = wanted.size();
    int64_t now = std::time(nullptr);
    std::unique_ptr<LinkCache> cache;
    if (!options.cachePath.empty()) {
        std::string warning;
        cache = LinkCache::Open(options.cachePath, warning);
        if (!warning.empty())
            run.warnings.push_back(warning);
    }
    std::vector<FetchRequest> requests;
    for (auto& [url, w] : wanted) {
        // An age limit of 0 skips the lookup, though new answers are still stored below.
        if (cache && options.maxAgeSeconds > 0)
            w.answer = cache->Find(url, now - options.maxAgeSeconds);
        if (w.answer && w.anchors && !w.answer->anchors)
            w.answer.reset(); // known, but not read for its anchors
        if (w.answer)
            ++run.fromCache;
        else
            requests.push_back({url, w.anchors});
    }
    FetchOptions fetch = options.fetch;
    if (options.fetch.progress) {
        size_t known = run.fromCache;
        size_t all = run.addresses;
        // The fetcher counts just its own requests, so the cached ones are added: with 30 of 100
        // cached, its fifth is shown as 35 of 100.
        fetch.progress = [known, all, &options](size_t done, size_t) {
            options.fetch.progress(known + done, all);
        };
        options.fetch.progress(known, all);
    }
    std::vector<FetchResult> results = FetchAll(requests, fetch);
    std::vector<std::pair<std::string, CachedAnswer>> fresh;
    // Result i belongs to request i. One that is not done leaves its answer unset, so it is
    // neither cached nor reported.
    for (size_t i = 0; i < results.size(); ++i) {
        if (!results[i].done) {
            run.stopped = true;
            continue;
        }
        ++run.fetched;
        CachedAnswer a = AnswerOf(results[i], requests[i].keepBody);
        wanted[requests[i].url].answer = a;
        if (Lasting(a))
            fresh.emplace_back(requests[i].url, std::move(a));
    }
    if (cache && !cache->Store(fresh, now))
        run.warnings.push_back("the cache " + options.cachePath +
                               " could not be written; this run's answers are not remembered");
    for (const auto& [url, from] : check.external) {
        if (!IsWebAddress(url))
            continue;
        const Wanted& w = wanted[WithoutFragment(url)];
        if (w.answer)
            Classify(check, url, from, *w.answer, options.fragments);
    }
    return run;
}
