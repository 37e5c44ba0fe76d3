/*
 * Finds changes by comparing two snapshots of a folder, each a map from entry name to type and
 * identity. Add takes the first snapshot; Poll takes a new one, reports the differences and keeps
 * it for the next round. A snapshot is one level deep, so a new subfolder is reported but its
 * contents go unpolled until it is passed to Add.
 */
#include "site/folderpoll.h"

#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace {

int64_t Nanoseconds(const timespec& t) {
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool Below(const std::string& path, const std::string& folder) {
    // The slash test keeps siblings apart: "/a/bc" starts with "/a/b" but is not below it.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

} // namespace

FolderPoll::Listing FolderPoll::List(const std::string& folder) {
    Listing listing;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    // A folder that cannot be opened lists as empty, so Poll reports its earlier entries as
    // removed.
    if (!dir)
        return listing;
    while (const dirent* e = ::readdir(dir.get())) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        Entry entry;
        // Links are followed; a dangling one keeps the default entry, so its name still counts as
        // present.
        if (::fstatat(::dirfd(dir.get()), e->d_name, &st, 0) == 0) {
            entry.folder = S_ISDIR(st.st_mode);
            entry.id = {uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size),
                        Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
        }
        listing.emplace(std::move(name), entry);
    }
    return listing;
}

bool FolderPoll::Add(const std::string& folder) {
    if (m_folders.count(folder))
        return false;
    m_folders.emplace(folder, List(folder));
    return true;
}

void FolderPoll::RemoveTree(const std::string& folder) {
    std::erase_if(m_folders,
                  [&](const auto& f) { return f.first == folder || Below(f.first, folder); });
}

void FolderPoll::Poll(Found& found) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    int64_t recentSince = Nanoseconds(now) - 150'000'000;
    for (auto& polled : m_folders) {
        const std::string& folder = polled.first;
        Listing& last = polled.second;
        Listing listing = List(folder);
        auto changed = [&](const std::string& name, const Entry* entry) {
            found.changed.push_back(folder + "/" + name);
            if (entry && entry->folder && !last.count(name))
                found.folders.push_back(folder + "/" + name);
            if (entry && (entry->id.mtimeNs >= recentSince || entry->id.ctimeNs >= recentSince))
                found.recent = true;
        };
        for (const auto& [name, entry] : listing) {
            auto it = last.find(name);
            if (it == last.end() || !(it->second == entry))
                changed(name, &entry);
        }
        for (const auto& [name, entry] : last)
            if (!listing.count(name))
                changed(name, nullptr);
        // Replaced only after both loops, since they and the lambda compare against the old
        // listing.
        last = std::move(listing);
    }
}
