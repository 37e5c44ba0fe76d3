#pragma once

#include <string>

// Whether a target that was not found may yet be there: the nearest folder on its way below
// `root` that exists is one that cannot be listed (no permission, say), so nothing is known
// of what it holds. Returns that folder, as spelled on disk, or empty when every folder on
// the way could be listed and the target is truly missing.
std::string UnlistedFolderOn(const std::string& path, const std::string& root);
