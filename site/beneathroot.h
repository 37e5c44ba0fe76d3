#pragma once

// A folder opened once, and every path below it opened through that handle: no component may
// be a symbolic link or "..", so a folder swapped for a link after a plan was made is refused
// when it is reached, never followed out of the folder.

#include <string>
#include <sys/types.h>

class BeneathRoot {
public:
    BeneathRoot() = default;
    ~BeneathRoot();
    BeneathRoot(const BeneathRoot&) = delete;
    BeneathRoot& operator=(const BeneathRoot&) = delete;

    // `root` is an absolute folder; links on the way to it are followed, as the user named it.
    bool Open(const std::string& root, std::string& error);
    int Fd() const { return m_fd; }
    const std::string& Root() const { return m_root; } // ends in "/"

    // `path` below the root as a path relative to it, or empty when it does not start there.
    std::string Relative(const std::string& path) const;

    // Opens `rel` (relative to the root) with `flags`; -1 with errno set on failure, ELOOP
    // when a component is a link, EXDEV when it would leave the root.
    int OpenAt(const std::string& rel, int flags, mode_t mode = 0) const;
    // Opens `rel` for what a reader may follow: links and ".." that stay inside the root, where
    // the kernel can tell (openat2); where not, as OpenAt, none at all.
    int OpenInside(const std::string& rel, int flags) const;
    // Opens the folder that holds `rel`; `name` is its last component.
    int OpenParent(const std::string& rel, std::string& name) const;
    bool MakeFolder(const std::string& rel) const;
    bool RemoveFolder(const std::string& rel) const;
    // Renames `from` to `to`; with `noReplace`, never over something that stands there.
    bool Rename(const std::string& from, const std::string& to, bool noReplace) const;
    // True when `rel` exists (as anything, a link not followed).
    bool Exists(const std::string& rel) const;

private:
    int m_fd = -1;
    std::string m_root;
};

// Tests turn openat2 off to run the path of a kernel without it.
void UseOpenat2ForTests(bool use);

// Owns a descriptor; closes it at the end of the scope.
class OwnedFd {
public:
    explicit OwnedFd(int fd = -1) : m_fd(fd) {}
    ~OwnedFd();
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int Get() const { return m_fd; }
    void Reset(int fd);
    int Release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};
