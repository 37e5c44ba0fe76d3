#pragma once

// libcurl's handles, each owned by an object that frees it, and what the fetcher asks of
// libcurl besides transfers.

#include <curl/curl.h>

#include <csignal>

#include <string>

struct FetchOptions;

class CurlEasy {
public:
    CurlEasy() : m_easy(curl_easy_init()) {}
    ~CurlEasy() { curl_easy_cleanup(m_easy); }
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;
    CURL* Get() const { return m_easy; }

private:
    CURL* m_easy;
};

class CurlMulti {
public:
    CurlMulti() : m_multi(curl_multi_init()) {}
    ~CurlMulti() { curl_multi_cleanup(m_multi); }
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;
    CURLM* Get() const { return m_multi; }

private:
    CURLM* m_multi;
};

// While it lives, a SIGPIPE raised by this thread (a TLS write to a connection the server
// reset) is held back and then dropped, instead of ending the process; other threads and the
// process's own handling of SIGPIPE are left as they were.
class SigpipeGuard {
public:
    SigpipeGuard();
    ~SigpipeGuard();
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t m_old;
    bool m_wasPending = false;
};

// libcurl's global set-up, once per process, before the first handle.
void EnsureCurlGlobal();

// An address as a browser sends it: without the white space around it, and with each byte
// of its path and query that may not stand in a request (a space, a control, a byte of UTF-8)
// written %XX; the host is left to libcurl.
std::string AsRequested(const std::string& url);

// The host of an http or https address, in lower case; empty for anything else.
std::string HostOf(const std::string& url);

// The system's folder of certificates looked up by hash, as libcurl was built to use it;
// empty when it uses none.
std::string SystemCaPath();

// The system's certificates followed by those of options.caFile, as one PEM bundle; empty
// when no file is given (libcurl then reads the system's store itself).
std::string TrustedCertificates(const FetchOptions& options);
