/*
 * Runs a Python web server as a child process for a test, and opens local sockets for tests that
 * need a mute peer or IPv6. The constructor spawns the script with two pipes: the child's output
 * brings back one port per address, and its input stays open until the destructor closes it to end
 * the child. The request counters are fetched over HTTP from the server's own stats page and
 * picked out of the text.
 */
#include "tests/support/faultserver.h"

#include "external/fetcher.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// One line from `fd`, waiting at most `ms` for it.
bool ReadLine(int fd, std::string& line, int ms) {
    // The deadline covers the whole line, so a slow trickle of bytes cannot extend the wait.
    // Reading single bytes leaves whatever follows the newline in the pipe for the next call.
    line.clear();
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                           end - std::chrono::steady_clock::now())
                           .count());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, left) <= 0)
            return false;
        char c = 0;
        if (::read(fd, &c, 1) != 1)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
}

// The number after "key": in the stats' JSON.
int NumberAfter(const std::string& json, const std::string& key) {
    // The 4 counts two quotes, the colon and the space: for "total" the number starts 9 characters
    // after the match. An absent key gives 0, so an empty body also reads as 0.
    size_t at = json.find("\"" + key + "\": ");
    return at == std::string::npos ? 0 : std::atoi(json.c_str() + at + key.size() + 4);
}

} // namespace

FaultServer::FaultServer(const std::vector<std::string>& addresses,
                         const std::vector<std::string>& extra)
    : m_addresses(addresses) {
    std::vector<std::string> args = {"python3", TAVISK_FAULT_SERVER};
    args.insert(args.end(), addresses.begin(), addresses.end());
    args.insert(args.end(), extra.begin(), extra.end());
    for (size_t i = 0; i + 1 < extra.size(); ++i)
        if (extra[i] == "--tls-dir")
            m_caFile = extra[i + 1] + "/ca.pem";
    // These pointers reach into the strings of args, which must not change or go away before the
    // spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2];
    int out[2];
    // Close-on-exec leaves the child only the copies made on 0 and 1. If it inherited the write
    // end of its own input, closing m_stdin would never give it end of file.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    int rc = posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    if (rc != 0) {
        m_pid = -1;
        ::close(out[0]);
        return;
    }
    std::string line;
    // Making the certificates takes a moment.
    for (size_t i = 0; i < addresses.size() && ReadLine(out[0], line, 20000); ++i)
        m_ports.push_back(std::atoi(line.c_str()));
    ::close(out[0]);
    // All ports or none, so Started() cannot be true for a server that came up in part.
    if (m_ports.size() != addresses.size())
        m_ports.clear();
}

FaultServer::~FaultServer() {
    if (m_stdin >= 0)
        ::close(m_stdin); // the server's signal to stop
    if (m_pid <= 0)
        return;
    // Up to 100 polls 20 ms apart give about two seconds to exit before the kill; the child is
    // reaped either way.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
}

std::string FaultServer::Base(size_t i) const {
    if (i >= m_ports.size())
        return "http://127.0.0.1:1";
    // An IPv6 address needs brackets to keep its colons apart from the port's: "::1" becomes
    // "[::1]".
    std::string host =
        m_addresses[i].find(':') != std::string::npos ? "[" + m_addresses[i] + "]" : m_addresses[i];
    return std::string(!m_caFile.empty() ? "https" : "http") + "://" + host + ":" +
           std::to_string(m_ports[i]);
}

std::string FaultServer::Stats(size_t i) const {
    FetchOptions options;
    options.caFile = m_caFile;
    std::vector<FetchResult> r = FetchAll({{Base(i) + "/stats", true}}, options);
    return r[0].body;
}

int FaultServer::Requests(const std::string& methodAndPath) const {
    return NumberAfter(Stats(), methodAndPath);
}

int FaultServer::Total() const {
    return NumberAfter(Stats(), "total");
}

int FaultServer::MostAtOnce() const {
    return NumberAfter(Stats(), "most");
}

SilentPort::SilentPort() {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the kernel picks a free one and getsockname reports it. Connections
    // complete in the listen backlog without an accept.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        ::listen(m_fd, 16) != 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return;
    m_port = ntohs(a.sin_port);
}

SilentPort::~SilentPort() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool HasIpv6Loopback() {
    int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    // Binding tests the address itself; a socket can be created even where ::1 is not configured.
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}
