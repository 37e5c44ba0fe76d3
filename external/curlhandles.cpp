/*
 * Does the work around libcurl's transfers: keeping SIGPIPE from ending the process, setting
 * libcurl up once, putting addresses into the form sent and gathering certificates. The fetcher
 * calls EnsureCurlGlobal, then holds a SigpipeGuard while its transfers run; a requested address
 * goes through AsRequested before HostOf picks the queue it waits in.
 */
#include "external/curlhandles.h"

#include "external/fetcher.h"

#include <fstream>
#include <mutex>
#include <pthread.h>
#include <sstream>

SigpipeGuard::SigpipeGuard() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    // Noted before blocking: a SIGPIPE already pending was not raised under this guard, and the
    // destructor must leave it pending.
    m_wasPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &m_old);
}

SigpipeGuard::~SigpipeGuard() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    // Taken off while still blocked, as restoring the mask first would deliver it. The zero
    // timeout makes sigtimedwait return at once when nothing is left.
    if (!m_wasPending && sigismember(&pending, SIGPIPE) == 1) {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        timespec now{0, 0};
        while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
}

void EnsureCurlGlobal() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string AsRequested(const std::string& url) {
    static const char kHex[] = "0123456789ABCDEF";
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    };
    size_t begin = 0;
    size_t end = url.size();
    while (begin < end && space(url[begin]))
        ++begin;
    while (end > begin && space(url[end - 1]))
        --end;
    std::string out = url.substr(begin, end - begin);
    size_t scheme = out.find("://");
    size_t path = scheme == std::string::npos ? out.size() : out.find_first_of("/?#", scheme + 3);
    if (path == std::string::npos)
        return out;
    std::string encoded = out.substr(0, path);
    for (size_t i = path; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        // '%' passes unchanged, so an address already encoded is not encoded twice; byte 0xC3
        // becomes %C3.
        if (c <= 0x20 || c >= 0x7F) {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        } else {
            encoded += char(c);
        }
    }
    return encoded;
}

std::string HostOf(const std::string& url) {
    CURLU* u = curl_url();
    std::string host;
    char* scheme = nullptr;
    char* name = nullptr;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &name, 0) == CURLUE_OK) {
        std::string s = scheme;
        if (s == "http" || s == "https")
            host = name;
    }
    curl_free(scheme);
    curl_free(name);
    curl_url_cleanup(u);
    for (char& c : host)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return host;
}

namespace {

std::string ReadText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::string SystemCaPath() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info->capath ? info->capath : "";
}

std::string TrustedCertificates(const FetchOptions& options) {
    if (options.caFile.empty())
        return "";
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    std::string bundle = info->cainfo ? ReadText(info->cainfo) : "";
    // The newline keeps the two texts from running together when the first lacks a final one.
    return bundle + "\n" + ReadText(options.caFile.c_str());
}
