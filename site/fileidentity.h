#pragma once

// What tells one version of a file from another without reading it: device, inode, size and
// the modification and change times in nanoseconds. A page kept under its identity is read
// again only when the identity changes.

#include <cstdint>
#include <string>

struct FileIdentity {
    uint64_t device = 0, inode = 0;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    // The change time too: it moves with every write and cannot be set back, so a copy that
    // restores an old modification time over a file of the same size is still seen.
    int64_t ctimeNs = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of what `path` names, symbolic links followed; false when it cannot be asked
// or names no regular file.
bool IdentifyFile(const std::string& path, FileIdentity& id);

// True when a file's times lie far enough in the past that a write from now on must give it
// another identity: the kernel's file clock ticks every few milliseconds, so two writes in one
// tick leave the same times, and a file written that recently is read afresh each time.
bool IdentitySettled(const FileIdentity& id);
