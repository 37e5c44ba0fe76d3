/*
 * Shifts the stored pairs of start file and root by one place, working from the lists the caller
 * loaded earlier and not from what the file holds now. A start already listed is not looked for,
 * so recording it again lists it twice.
 */
#include "site/recentroots.h"

#include "site/profilefile.h"

#include <cstdio>

std::string RecentKey(int k) {
    char key[8];
    std::snprintf(key, sizeof key, "id%02d", k);
    return key;
}

void LoadRecentRoots(const std::string& iniPath, RecentList& starts, RecentList& roots) {
    LoadRecentRoots(ProfileFile(iniPath), starts, roots); // read once for all twenty keys
}

void LoadRecentRoots(const ProfileFile& ini, RecentList& starts, RecentList& roots) {
    for (int k = 0; k < kRecentRootCount; ++k) {
        starts[size_t(k)] = ini.Get("START", RecentKey(k), "");
        roots[size_t(k)] = ini.Get("PATH", RecentKey(k), "");
    }
}

bool RecordRecentRoot(const std::string& iniPath, const RecentList& starts, const RecentList& roots,
                      const std::string& start, const std::string& root) {
    ProfileFile ini(iniPath);
    SetRecentRoot(ini, starts, roots, start, root);
    return ini.Save();
}

void SetRecentRoot(ProfileFile& ini, const RecentList& starts, const RecentList& roots,
                   const std::string& start, const std::string& root) {
    for (int k = 1; k < kRecentRootCount; ++k) {
        // The source is the caller's lists, so going upwards overwrites nothing still needed: id01
        // takes entry 0, id09 takes entry 8, and entry 9 is not written.
        ini.Set("START", RecentKey(k), starts[size_t(k - 1)]);
        ini.Set("PATH", RecentKey(k), roots[size_t(k - 1)]);
    }
    ini.Set("START", RecentKey(0), start);
    ini.Set("PATH", RecentKey(0), root);
}
