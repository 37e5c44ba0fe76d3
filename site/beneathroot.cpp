/*
 * Resolves paths relative to one open root folder, so that each lookup starts from that descriptor
 * rather than from a path string. Relative strips the root's prefix, and the other operations take
 * what remains. OpenAt splits it into components, then asks the kernel through openat2 or, where
 * that call is unavailable, walks down one folder at a time. Creating, removing, renaming and
 * testing for existence go through OpenParent, then act on a single name inside the folder it
 * returns. Open has to succeed before any of them, since they share its descriptor.
 */
#include "site/beneathroot.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> g_openat2{true};

// The components of a relative path; false for an absolute one or one with "..".
bool Components(const std::string& rel, std::vector<std::string>& out) {
    if (rel.empty() || rel[0] == '/')
        return false;
    size_t i = 0;
    // The bound includes the size itself: after the last component i becomes size + 1, which ends
    // the loop. "a//./b" yields "a" and "b"; "." yields nothing and so counts as a failure.
    while (i <= rel.size()) {
        size_t slash = rel.find('/', i);
        if (slash == std::string::npos)
            slash = rel.size();
        std::string part = rel.substr(i, slash - i);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            out.push_back(part);
        i = slash + 1;
    }
    return !out.empty();
}

int Openat2(int dir, const std::string& rel, int flags, mode_t mode, bool links = false) {
    open_how how{};
    how.flags = uint64_t(flags);
    // openat2 fails with EINVAL when a mode is given for an open that creates nothing, where
    // openat would ignore it.
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (links ? 0 : RESOLVE_NO_SYMLINKS);
    for (;;) {
        long fd = ::syscall(SYS_openat2, dir, rel.c_str(), &how, sizeof how);
        if (fd >= 0 || errno != EAGAIN) // EAGAIN: a rename raced the lookup; look again
            return int(fd);
    }
}

// A component that O_NOFOLLOW refused: ELOOP when it is a link, whatever the kernel said.
int Refused(int at, const std::string& name) {
    // Saved first, because fstatat may overwrite errno. Opening a link with O_DIRECTORY and
    // O_NOFOLLOW can report ENOTDIR, just as a plain file does, so the entry itself is examined to
    // tell them apart.
    int e = errno;
    struct stat st;
    if ((e == ENOTDIR || e == ELOOP) &&
        ::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        e = ELOOP;
    errno = e;
    return -1;
}

// Component by component, none followed if it is a link.
int OpenStepwise(int dir, const std::vector<std::string>& parts, int flags, mode_t mode) {
    int at = dir;
    OwnedFd held;
    // For a/b/c this opens a and b as folders and leaves c to the caller's flags. `parts` must not
    // be empty.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        int next = ::openat(at, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return Refused(at, parts[i]);
        // Closes the previous folder only now that the next one has been opened through it. `dir`
        // is never put in `held`, so the caller's descriptor stays open.
        held.Reset(next);
        at = next;
    }
    int fd = ::openat(at, parts.back().c_str(), flags | O_NOFOLLOW, mode);
    return fd >= 0 ? fd : Refused(at, parts.back());
}

} // namespace

void UseOpenat2ForTests(bool use) {
    g_openat2 = use;
}

OwnedFd::~OwnedFd() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void OwnedFd::Reset(int fd) {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

BeneathRoot::~BeneathRoot() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool BeneathRoot::Open(const std::string& root, std::string& error) {
    // The closing "/" keeps Relative from taking a sibling for a child: "/srv/site2/x" does not
    // start with "/srv/site/".
    m_root = root.empty() || root.back() == '/' ? root : root + "/";
    m_fd = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        error = std::strerror(errno);
    return m_fd >= 0;
}

std::string BeneathRoot::Relative(const std::string& path) const {
    // The root itself has nothing left after the prefix, so it gives an empty result too.
    if (path.size() <= m_root.size() || path.compare(0, m_root.size(), m_root) != 0)
        return {};
    return path.substr(m_root.size());
}

int BeneathRoot::OpenAt(const std::string& rel, int flags, mode_t mode) const {
    std::vector<std::string> parts;
    if (!Components(rel, parts)) {
        errno = EXDEV;
        return -1;
    }
    flags |= O_CLOEXEC;
    if (g_openat2) {
        int fd = Openat2(m_fd, rel, flags, mode);
        // Only errors meaning that the call itself is unavailable lead to the stepwise walk; a
        // refusal such as ELOOP or EXDEV is final.
        if (fd >= 0 || (errno != ENOSYS && errno != E2BIG && errno != EPERM))
            return fd;
        // EPERM: a sandbox that forbids the call; the stepwise path gives the same answer.
    }
    return OpenStepwise(m_fd, parts, flags, mode);
}

int BeneathRoot::OpenInside(const std::string& rel, int flags) const {
    // Empty and absolute paths go straight to OpenAt, which refuses them with EXDEV. A path like
    // "a/../b" can open here but is refused by the fallback.
    if (g_openat2 && !rel.empty() && rel[0] != '/') {
        int fd = Openat2(m_fd, rel, flags | O_CLOEXEC, 0, true);
        if (fd >= 0 || (errno != ENOSYS && errno != E2BIG && errno != EPERM))
            return fd;
    }
    return OpenAt(rel, flags);
}

int BeneathRoot::OpenParent(const std::string& rel, std::string& name) const {
    std::vector<std::string> parts;
    if (!Components(rel, parts)) {
        errno = EXDEV;
        return -1;
    }
    name = parts.back();
    // A duplicate, so the caller can close what it gets without closing the root.
    if (parts.size() == 1)
        return ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    std::string folder = rel.substr(0, rel.rfind('/'));
    return OpenAt(folder, O_RDONLY | O_DIRECTORY);
}

bool BeneathRoot::MakeFolder(const std::string& rel) const {
    std::string name;
    OwnedFd parent(OpenParent(rel, name));
    return parent && ::mkdirat(parent.Get(), name.c_str(), 0777) == 0;
}

bool BeneathRoot::RemoveFolder(const std::string& rel) const {
    std::string name;
    OwnedFd parent(OpenParent(rel, name));
    return parent && ::unlinkat(parent.Get(), name.c_str(), AT_REMOVEDIR) == 0;
}

bool BeneathRoot::Exists(const std::string& rel) const {
    std::string name;
    OwnedFd parent(OpenParent(rel, name));
    struct stat st;
    return parent && ::fstatat(parent.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool BeneathRoot::Rename(const std::string& from, const std::string& to, bool noReplace) const {
    std::string fromName, toName;
    OwnedFd fromDir(OpenParent(from, fromName));
    if (!fromDir)
        return false;
    OwnedFd toDir(OpenParent(to, toName));
    if (!toDir)
        return false;
    unsigned flags = noReplace ? RENAME_NOREPLACE : 0;
    if (::renameat2(fromDir.Get(), fromName.c_str(), toDir.Get(), toName.c_str(), flags) == 0)
        return true;
    // EEXIST, the answer when the target is taken, returns here; only a missing flag or call goes
    // on.
    if (!noReplace || (errno != EINVAL && errno != ENOSYS))
        return false;
    // A file system without the flag: look first, then rename.
    struct stat st;
    if (::fstatat(toDir.Get(), toName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromDir.Get(), fromName.c_str(), toDir.Get(), toName.c_str()) == 0;
}
