/*
 * Holds an exclusive flock on a root folder and shares it among the RootLock objects of one
 * process through a counted map guarded by a mutex. Take looks up the folder's device and inode
 * and calls flock only when no entry exists; the destructor counts down and closes the descriptor
 * at zero. The pid file only feeds the refusal message.
 */
#include "check/rootlock.h"

#include "check/repairjournal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Held {
    int fd;
    int count;
    // The spelling of the first Take, so the destructor derives the same pid file that NoteHolder
    // wrote, however later takers spelled the root.
    std::string root;
};

std::mutex g_mutex;
std::map<std::string, Held> g_held; // by the root's device and inode

std::string PidFileOf(const std::string& root, std::string& error) {
    std::string folder = StateFolder(error);
    if (folder.empty())
        return {};
    std::string journal = JournalFileOf(folder, root);
    // Relies on the journal's name ending in ".journal": "x.journal" gives "x.pid".
    return journal.substr(0, journal.size() - std::strlen(".journal")) + ".pid";
}

std::string Holder(const std::string& root) {
    std::string error;
    std::string path = PidFileOf(root, error);
    char buf[32] = {};
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    ssize_t n = fd >= 0 ? ::read(fd, buf, sizeof buf - 1) : -1;
    if (fd >= 0)
        ::close(fd);
    long pid = n > 0 ? std::strtol(buf, nullptr, 10) : 0;
    return pid > 0 ? " (process " + std::to_string(pid) + ")" : "";
}

void NoteHolder(const std::string& root) {
    std::string error;
    std::string path = PidFileOf(root, error);
    int fd = path.empty() ? -1
                          : ::open(path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::write(fd, pid.data(), pid.size()) < 0)
        errno = 0; // the lock holds without it; only the message to a second repair lacks it
    ::close(fd);
}

} // namespace

bool RootLock::Take(const std::string& root, std::string& error) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        error = root + " can not be locked: " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    std::string key = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    std::lock_guard lock(g_mutex);
    auto it = g_held.find(key);
    // flock counts a second open of the folder as a rival even within one process, so a held root
    // must be found before trying it. Closing the new descriptor leaves the lock on the stored
    // one.
    if (it != g_held.end()) {
        ::close(fd);
        ++it->second.count;
        m_key = key;
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, as close may change errno.
        int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK)
            error = "another repair of " + root + " is running" + Holder(root) +
                    "; try again once it has ended";
        else
            error = root + " can not be locked: " + std::strerror(e);
        return false;
    }
    g_held[key] = {fd, 1, root};
    m_key = key;
    NoteHolder(root);
    return true;
}

RootLock::~RootLock() {
    if (m_key.empty())
        return;
    std::lock_guard lock(g_mutex);
    auto it = g_held.find(m_key);
    // After two takes the count is 2; the first destructor leaves 1 and the lock stays.
    if (it != g_held.end() && --it->second.count == 0) {
        std::string error;
        // The pid file goes while the lock is still held; after the close it could already be the
        // next holder's.
        std::string pidFile = PidFileOf(it->second.root, error);
        if (!pidFile.empty())
            ::unlink(pidFile.c_str());
        ::close(it->second.fd);
        g_held.erase(it);
    }
}
