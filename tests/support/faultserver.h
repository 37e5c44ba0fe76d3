#pragma once

// The web server with faults of tests/external/fault_server.py, started on loopback addresses
// only, for one test: it stops when the object goes, or by itself after a bounded number of
// requests or seconds.

#include <string>
#include <sys/types.h>
#include <vector>

class FaultServer {
public:
    // `addresses`: 127.x.y.z or ::1. `extra`: more of the script's options ("--tls-dir", D).
    explicit FaultServer(const std::vector<std::string>& addresses,
                         const std::vector<std::string>& extra = {});
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    bool Started() const { return !m_ports.empty(); }
    const std::string& CaFile() const { return m_caFile; }
    // "http://127.0.0.2:PORT" for the i-th address ("https" with a --tls-dir).
    std::string Base(size_t i = 0) const;
    // What /stats answers: requests by "METHOD /path", their total, the most at once.
    std::string Stats(size_t i = 0) const;
    int Requests(const std::string& methodAndPath) const;
    int Total() const;
    int MostAtOnce() const;

private:
    std::vector<std::string> m_addresses;
    std::vector<int> m_ports;
    std::string m_caFile; // with --tls-dir: the certificate authority's
    pid_t m_pid = -1;
    int m_stdin = -1;
};

// A port on 127.0.0.1 that takes connections and never answers; closed with the object.
class SilentPort {
public:
    SilentPort();
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Whether this machine has the IPv6 loopback address.
bool HasIpv6Loopback();
