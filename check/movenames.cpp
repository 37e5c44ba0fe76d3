/*
 * Looks through the folder of a move's new name for another entry that differs only in the case of
 * ASCII letters, and words the refusal if there is one.
 */
#include "check/movenames.h"

#include "site/beneathroot.h"

#include <dirent.h>
#include <fcntl.h>

namespace {

// Folds only A to Z, so names differing in the case of an accented letter count as different.
bool SameButCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = char(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

std::string CaseTwinRefusal(const std::string& from, const std::string& to) {
    size_t slash = to.rfind('/');
    std::string folder = to.substr(0, slash + 1), name = to.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return {}; // a folder still to make holds nothing yet
    std::string twin;
    while (dirent* entry = ::readdir(dir)) {
        std::string other = entry->d_name;
        // Skipping `from` lets a.htm be renamed to A.htm, as its own old name is no twin.
        if (other != name && folder + other != from && SameButCase(other, name)) {
            twin = other;
            break;
        }
    }
    ::closedir(dir);
    if (twin.empty())
        return {};
    return to + " differs only in case from " + folder + twin +
           ", and the two can not both live on a host that ignores case (--force makes it)";
}
