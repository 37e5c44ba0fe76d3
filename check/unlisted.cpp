#include "check/unlisted.h"

#include "site/disk.h"
#include "site/paths.h"

#include <vector>

namespace {

// "/a/b/" of "/a/b/c" and of "/a/b/c/"; empty when there is none.
std::string FolderAbove(const std::string& path) {
    return path.empty() ? std::string() : FolderOf(path.substr(0, path.size() - 1));
}

} // namespace

std::string UnlistedFolderOn(const std::string& path, const std::string& root) {
    disk::FileSystem& fs = disk::CurrentFileSystem();
    // From the target's own folder up to the root: the first folder that is there decides.
    for (std::string folder = FolderAbove(path);
         folder.size() >= root.size() && folder.compare(0, root.size(), root) == 0;
         folder = FolderAbove(folder)) {
        std::string onDisk = disk::OnDiskPath(folder);
        if (fs.Stat(onDisk) == disk::EntryType::Folder) {
            std::vector<disk::RawEntry> entries;
            return fs.List(onDisk, entries) ? std::string() : onDisk;
        }
    }
    return {};
}
