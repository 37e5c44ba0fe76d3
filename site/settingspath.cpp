#include "site/settingspath.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

constexpr const char* kSettingsName = "tavisk.ini";

} // namespace

std::string SettingsFilePath(const std::string& cwd, const char* xdgConfigHome, const char* home) {
    std::string here = cwd + "/" + kSettingsName;
    struct stat st {};
    if (::lstat(here.c_str(), &st) == 0) // this exact name, as the window has always used
        return here;
    if (xdgConfigHome && xdgConfigHome[0] == '/')
        return std::string(xdgConfigHome) + "/tavisk/" + kSettingsName;
    if (home && home[0] == '/')
        return std::string(home) + "/.config/tavisk/" + kSettingsName;
    return here;
}

bool MakeSettingsFolder(const std::string& settingsFile) {
    size_t end = settingsFile.rfind('/');
    if (end == std::string::npos || end == 0)
        return true;
    // Each folder from the top down; one that is there already is fine.
    for (size_t slash = settingsFile.find('/', 1); slash != std::string::npos && slash <= end;
         slash = settingsFile.find('/', slash + 1)) {
        std::string folder = settingsFile.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}
