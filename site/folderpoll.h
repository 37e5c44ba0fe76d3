#pragma once

// Folders looked at now and then instead of watched: each poll lists them again and compares
// every entry with what the last poll saw. The fallback when the kernel gives no more watches.

#include "site/fileidentity.h"

#include <map>
#include <string>
#include <vector>

class FolderPoll {
public:
    // Starts polling `folder` (as spelled on disk, no trailing "/") from what it holds now.
    // False when it was polled already.
    bool Add(const std::string& folder);
    // Stops polling `folder` and every folder below it.
    void RemoveTree(const std::string& folder);
    bool Empty() const { return m_folders.empty(); }
    size_t Size() const { return m_folders.size(); }

    struct Found {
        std::vector<std::string> changed; // entries added, removed or changed, full paths
        std::vector<std::string> folders; // folders among those added
        bool recent = false; // some entry changed in the last moments: it may be being written
    };
    // Lists every folder again; what differs from the last poll is appended to `found`.
    void Poll(Found& found);

private:
    struct Entry {
        bool folder = false;
        FileIdentity id;
        bool operator==(const Entry&) const = default;
    };
    using Listing = std::map<std::string, Entry>;
    static Listing List(const std::string& folder);
    std::map<std::string, Listing> m_folders;
};
