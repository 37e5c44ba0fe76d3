#pragma once

// One repair at a time per site: an exclusive lock on the root folder, held from the plan to
// the end of the write and released by the kernel when the process dies. A process may take
// the lock of a root it holds again (the command line holds it while the repair it plans
// takes it to write). A second process is refused with the first one's process id, which the
// holder writes beside its journal.

#include <string>

class RootLock {
public:
    RootLock() = default;
    ~RootLock();
    RootLock(const RootLock&) = delete;
    RootLock& operator=(const RootLock&) = delete;

    // False with `error` naming the process that holds it, or why it cannot be taken.
    bool Take(const std::string& root, std::string& error);

private:
    std::string m_key; // the root's folder by device and inode; empty when not held
};
