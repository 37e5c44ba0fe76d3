#pragma once

// Names a move must not make: a new name that differs only in case from another in its
// folder can live on a case-sensitive disk, but not on the case-insensitive host the site may
// be published to.

#include <string>

// Why `to` (absolute, its folder as on disk when it exists) cannot be made beside the names
// of its folder, or empty; `from` itself, renamed in case, is no other name.
std::string CaseTwinRefusal(const std::string& from, const std::string& to);
