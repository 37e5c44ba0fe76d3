#pragma once

#include <string>

// Where the window keeps tavisk.ini: the working folder's tavisk.ini when one is there (a
// portable or an old set-up keeps working), else $XDG_CONFIG_HOME/tavisk/tavisk.ini, else
// $HOME/.config/tavisk/tavisk.ini. `xdgConfigHome` counts only when absolute; with no home
// either, the working folder's. `cwd` is absolute, without a trailing "/".
std::string SettingsFilePath(const std::string& cwd, const char* xdgConfigHome, const char* home);

// Makes the folders of `settingsFile` that are missing (mode 0700, as the user's own), so
// that the first write can create the file. False when one cannot be made.
bool MakeSettingsFolder(const std::string& settingsFile);
