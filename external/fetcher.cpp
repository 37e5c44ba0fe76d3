#include "external/fetcher.h"

#include "external/curlhandles.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

using Clock = std::chrono::steady_clock;

// One address on its way: the request now being made for it, and what its earlier ones found.
struct Transfer {
    size_t index = 0; // of its request and result
    std::string url;  // asked now: the address, or where a redirect led
    std::string host;
    bool get = false; // GET, else HEAD
    bool keepBody = false;
    size_t maxBody = 0;
    bool permanentSoFar = true; // every redirect until now was permanent
    bool cutShort = false;      // the body was left unread on purpose
    int redirects = 0;
    int retries = 0;
    Clock::time_point notBefore{}; // a retry waits out its back-off
    std::set<std::string> seen;    // the addresses of its redirect chain
    std::string body;
    std::unique_ptr<CurlEasy> easy; // while it is asked; handles are few, addresses many
    char errorText[CURL_ERROR_SIZE] = {};
};

// What a finished request's handle told, read before the handle is used for another.
struct Reply {
    CURLcode rc = CURLE_OK;
    long code = 0;
    std::string location; // where a redirect points, made absolute; empty for none
    curl_off_t retryAfter = 0;
    std::string contentType;
};

// A host's own queue, so that it is never asked more than it allows: the addresses not yet
// asked, by number (a Transfer is made only when one starts), and those to ask again.
struct Host {
    std::deque<size_t> fresh;
    std::deque<std::unique_ptr<Transfer>> again;
    int active = 0;
    Clock::time_point pausedUntil{};
    bool Idle() const { return fresh.empty() && again.empty() && active == 0; }
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    long code = 0;
    curl_easy_getinfo(t->easy->Get(), CURLINFO_RESPONSE_CODE, &code);
    // Only a page whose anchors are wanted is read; of any other the status is enough.
    if (!t->keepBody || code < 200 || code > 299) {
        t->cutShort = true;
        return 0;
    }
    size_t room = t->maxBody - std::min(t->maxBody, t->body.size());
    t->body.append(data, std::min(n, room));
    if (n > room) {
        t->cutShort = true; // the page's first part is all that is read of it
        return 0;
    }
    return n;
}

bool IsRedirect(long code) {
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// Dropped before any answer: worth asking again, and (for HEAD) perhaps a server that
// refuses HEAD by closing the connection.
bool IsDropped(CURLcode rc) {
    return rc == CURLE_GOT_NOTHING || rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR ||
           rc == CURLE_PARTIAL_FILE || rc == CURLE_HTTP2 || rc == CURLE_HTTP2_STREAM;
}

std::string ErrorOf(CURLcode rc, const char* text) {
    if (rc == CURLE_OPERATION_TIMEDOUT)
        return "timed out";
    if (rc == CURLE_COULDNT_CONNECT)
        return "connection refused";
    if (rc == CURLE_COULDNT_RESOLVE_HOST)
        return "host not found";
    if (rc == CURLE_GOT_NOTHING)
        return "connection closed without an answer";
    if (rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR)
        return "connection reset";
    return text[0] ? text : curl_easy_strerror(rc);
}

class Fetcher {
public:
    Fetcher(const std::vector<FetchRequest>& requests, const FetchOptions& options)
        : m_requests(requests), m_options(options), m_results(requests.size()),
          m_systemCaPath(options.caFile.empty() ? "" : SystemCaPath()),
          m_ca(m_systemCaPath.empty() ? TrustedCertificates(options) : "") {
        curl_multi_setopt(m_multi.Get(), CURLMOPT_MAX_HOST_CONNECTIONS, long(options.perHost));
        curl_multi_setopt(m_multi.Get(), CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
        for (size_t i = 0; i < requests.size(); ++i)
            Queue(i, requests[i]);
        // Connections are kept for every host while it has addresses left, within reason for
        // the process's files.
        long keep = std::min<long>(512, long(options.perHost) * long(m_hosts.size()));
        curl_multi_setopt(m_multi.Get(), CURLMOPT_MAXCONNECTS, std::max(keep, long(options.jobs)));
    }

    std::vector<FetchResult> Run() {
        while (m_done < m_results.size() && !Stopped()) {
            StartReady();
            int running = 0;
            curl_multi_perform(m_multi.Get(), &running);
            TakeFinished();
            if (m_done < m_results.size())
                curl_multi_poll(m_multi.Get(), nullptr, 0, PollMs(), nullptr);
        }
        for (auto& [easy, t] : m_active) // stopped: what is under way goes unanswered
            curl_multi_remove_handle(m_multi.Get(), easy);
        return std::move(m_results);
    }

private:
    bool Stopped() const { return m_options.stop && m_options.stop->load(); }

    void Queue(size_t index, const FetchRequest& request) {
        std::string host = HostOf(AsRequested(request.url));
        if (host.empty()) {
            Transfer t;
            t.index = index;
            return Finish(t, 0, "not a valid address");
        }
        m_hosts[host].fresh.push_back(index);
    }

    std::unique_ptr<Transfer> Made(size_t index, const std::string& host) const {
        auto t = std::make_unique<Transfer>();
        t->index = index;
        t->url = AsRequested(m_requests[index].url);
        t->host = host;
        t->keepBody = m_requests[index].keepBody;
        t->get = t->keepBody;
        t->maxBody = m_options.maxBody;
        t->seen.insert(t->url);
        return t;
    }

    // The next transfer of the host that may start now, if any.
    std::unique_ptr<Transfer> NextOf(const std::string& name, Host& host, Clock::time_point now) {
        auto ready = std::find_if(host.again.begin(), host.again.end(),
                                  [now](const auto& t) { return t->notBefore <= now; });
        if (ready != host.again.end()) {
            std::unique_ptr<Transfer> t = std::move(*ready);
            host.again.erase(ready);
            return t;
        }
        if (host.fresh.empty())
            return nullptr;
        size_t index = host.fresh.front();
        host.fresh.pop_front();
        return Made(index, name);
    }

    void StartReady() {
        Clock::time_point now = Clock::now();
        for (bool started = true; started && int(m_active.size()) < m_options.jobs;) {
            started = false;
            for (auto& [name, host] : m_hosts) {
                if (int(m_active.size()) >= m_options.jobs)
                    break;
                if (host.active >= m_options.perHost || host.pausedUntil > now)
                    continue;
                if (std::unique_ptr<Transfer> t = NextOf(name, host, now)) {
                    Start(std::move(t));
                    ++host.active;
                    started = true;
                }
            }
        }
    }

    std::unique_ptr<CurlEasy> TakeHandle() {
        if (m_idle.empty())
            return std::make_unique<CurlEasy>();
        std::unique_ptr<CurlEasy> easy = std::move(m_idle.back());
        m_idle.pop_back();
        curl_easy_reset(easy->Get());
        return easy;
    }

    void Start(std::unique_ptr<Transfer> t) {
        t->easy = TakeHandle();
        CURL* e = t->easy->Get();
        curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_NOBODY, t->get ? 0L : 1L);
        curl_easy_setopt(e, CURLOPT_HTTPGET, t->get ? 1L : 0L);
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L); // each hop is queued at its own host
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, m_options.connectTimeoutMs);
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, m_options.timeoutMs);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
        curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
        curl_easy_setopt(e, CURLOPT_USERAGENT,
                         m_options.userAgent.empty() ? m_userAgent.c_str()
                                                     : m_options.userAgent.c_str());
        if (!m_systemCaPath.empty()) { // the file, and the system's folder looked up by hash
            curl_easy_setopt(e, CURLOPT_CAINFO, m_options.caFile.c_str());
            curl_easy_setopt(e, CURLOPT_CAPATH, m_systemCaPath.c_str());
        } else if (!m_ca.empty()) {
            curl_blob blob{m_ca.data(), m_ca.size(), CURL_BLOB_NOCOPY};
            curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
        }
        t->errorText[0] = '\0';
        t->cutShort = false;
        t->body.clear();
        ++m_results[t->index].requests;
        curl_multi_add_handle(m_multi.Get(), e);
        m_active[e] = std::move(t);
    }

    static Reply ReplyOf(CURL* e, CURLcode rc) {
        Reply r;
        r.rc = rc;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &r.code);
        char* text = nullptr;
        if (curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &text) == CURLE_OK && text)
            r.location = text;
        curl_easy_getinfo(e, CURLINFO_RETRY_AFTER, &r.retryAfter);
        text = nullptr;
        if (curl_easy_getinfo(e, CURLINFO_CONTENT_TYPE, &text) == CURLE_OK && text)
            r.contentType = text;
        for (char& c : r.contentType)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return r;
    }

    void TakeFinished() {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_multi.Get(), &left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            CURL* e = msg->easy_handle;
            Reply reply = ReplyOf(e, msg->data.result);
            curl_multi_remove_handle(m_multi.Get(), e);
            auto it = m_active.find(e);
            std::unique_ptr<Transfer> t = std::move(it->second);
            m_active.erase(it);
            m_idle.push_back(std::move(t->easy));
            std::string host = t->host;
            --m_hosts[host].active;
            Answered(std::move(t), reply);
            // A host with nothing left goes, so that the hosts looked at stay few.
            if (auto h = m_hosts.find(host); h != m_hosts.end() && h->second.Idle())
                m_hosts.erase(h);
        }
    }

    void Answered(std::unique_ptr<Transfer> t, const Reply& reply) {
        CURLcode rc = reply.rc;
        long code = reply.code;
        if (rc == CURLE_WRITE_ERROR && t->cutShort)
            rc = CURLE_OK;
        if (rc != CURLE_OK && !t->get && IsDropped(rc))
            return Again(std::move(t), true, 0, false); // HEAD refused by hanging up: GET it
        if (rc != CURLE_OK && IsDropped(rc) && t->retries < m_options.maxRetries) {
            long wait = Backoff(*t);
            bool get = t->get;
            return Again(std::move(t), get, wait, false);
        }
        if (rc != CURLE_OK)
            return Finish(*t, 0, ErrorOf(rc, t->errorText), reply);
        if (!t->get && (code == 405 || code == 501))
            return Again(std::move(t), true, 0, false);
        if ((code == 429 || code == 503) && t->retries < m_options.maxRetries) {
            long wait = RetryAfter(*t, reply);
            bool get = t->get;
            return Again(std::move(t), get, wait, true);
        }
        if (IsRedirect(code) && !reply.location.empty())
            return Redirect(std::move(t), reply);
        Finish(*t, int(code), "", reply);
    }

    long Backoff(const Transfer& t) const { return m_options.backoffMs << t.retries; }

    long RetryAfter(const Transfer& t, const Reply& reply) const {
        if (reply.retryAfter <= 0)
            return Backoff(t);
        return long(std::min<curl_off_t>(reply.retryAfter * 1000, m_options.maxRetryAfterMs));
    }

    // Asks again: with GET instead of HEAD (no retry counted), or after waiting: the host
    // that asked for the wait is asked nothing more meanwhile, and an address whose
    // connection dropped waits alone.
    void Again(std::unique_ptr<Transfer> t, bool get, long waitMs, bool hostWaits) {
        if (get == t->get)
            ++t->retries;
        t->get = get;
        Host& host = m_hosts[t->host];
        Clock::time_point until = Clock::now() + std::chrono::milliseconds(waitMs);
        if (hostWaits)
            host.pausedUntil = std::max(host.pausedUntil, until);
        else
            t->notBefore = until;
        host.again.push_front(std::move(t));
    }

    void Redirect(std::unique_ptr<Transfer> t, const Reply& reply) {
        long code = reply.code;
        const std::string& next = reply.location;
        std::string host = HostOf(next);
        if (host.empty()) // file:, javascript: and the like are neither asked nor shown
            return Finish(*t, int(code), "redirected to an address that is not http or https",
                          reply);
        FetchResult& r = m_results[t->index];
        t->permanentSoFar = t->permanentSoFar && (code == 301 || code == 308);
        if (t->permanentSoFar)
            r.movedTo = next;
        r.finalUrl = next;
        if (!t->seen.insert(next).second)
            return Finish(*t, int(code), "redirect loop", reply);
        if (++t->redirects > m_options.maxRedirects)
            return Finish(*t, int(code),
                          "more than " + std::to_string(m_options.maxRedirects) + " redirects",
                          reply);
        t->url = next;
        t->host = host;
        t->retries = 0;
        m_hosts[host].again.push_back(std::move(t));
    }

    void Finish(Transfer& t, int status, const std::string& error, const Reply& reply = {}) {
        FetchResult& r = m_results[t.index];
        r.done = true;
        r.status = status;
        r.error = error;
        r.contentType = reply.contentType;
        if (t.keepBody && status >= 200 && status <= 299)
            r.body = std::move(t.body);
        ++m_done;
        if (m_options.progress)
            m_options.progress(m_done, m_results.size());
    }

    // Woken this often at the least, to see the stop flag and the waits that have ended.
    static int PollMs() { return 50; }

    const std::vector<FetchRequest>& m_requests;
    const FetchOptions& m_options;
    std::vector<FetchResult> m_results;
    std::string m_systemCaPath; // with a file of certificates: the system's folder of them
    std::string m_ca;           // else both in one bundle
    std::string m_userAgent = DefaultUserAgent();
    CurlMulti m_multi;
    std::map<std::string, Host> m_hosts;
    std::map<CURL*, std::unique_ptr<Transfer>> m_active;
    std::vector<std::unique_ptr<CurlEasy>> m_idle; // handles to use again
    size_t m_done = 0;
};

} // namespace

std::string DefaultUserAgent() {
    return "tavisk/" TAVISK_VERSION " (link check)";
}

std::vector<FetchResult> FetchAll(const std::vector<FetchRequest>& requests,
                                  const FetchOptions& options) {
    EnsureCurlGlobal();
    SigpipeGuard pipe;
    FetchOptions own = options;
    own.jobs = std::max(1, options.jobs);
    own.perHost = std::max(1, options.perHost);
    return Fetcher(requests, own).Run();
}
