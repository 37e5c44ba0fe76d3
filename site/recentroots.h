#pragma once

// The ten most recent start files and their root folders, kept in the settings file: section
// START holds the start files, section PATH their roots, keys id00 (the newest) to id09.

#include "site/profilefile.h"

#include <array>
#include <string>

constexpr int kRecentRootCount = 10;
using RecentList = std::array<std::string, kRecentRootCount>;

// The key of entry k: "id00" to "id09".
std::string RecentKey(int k);

// Both lists as the settings file at `iniPath` holds them, read once; a missing entry is
// empty. Values are kept whole, however long.
void LoadRecentRoots(const std::string& iniPath, RecentList& starts, RecentList& roots);
// The same from a settings file already read, so that a dialog reads it once for all its keys.
void LoadRecentRoots(const ProfileFile& ini, RecentList& starts, RecentList& roots);

// Records `start` with `root` as the newest entry: the nine newest of the lists as they were
// loaded move down one place, the oldest goes. The file is read afresh, so that other changes
// made since are kept, and written once. False when the write failed; the file is then as it
// was.
bool RecordRecentRoot(const std::string& iniPath, const RecentList& starts, const RecentList& roots,
                      const std::string& start, const std::string& root);
// The same change made in `ini`, which the caller saves with its other keys.
void SetRecentRoot(ProfileFile& ini, const RecentList& starts, const RecentList& roots,
                   const std::string& start, const std::string& root);
