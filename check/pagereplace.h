#pragma once

// A repair's reads and writes of one page, through the handle on the root: nothing reached by
// a symbolic link, nothing outside the root, and a rewritten page keeps everything of the old
// file but its text (owner, group, mode, access list, extended attributes), or is not written.

#include "site/beneathroot.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The whole text of `rel` below the root; false with `error` when it cannot be read to its
// end, is not a regular file, or is reached through a link.
bool ReadBeneath(const BeneathRoot& root, const std::string& rel, std::string& text,
                 std::string& error);

// Told the temporary file's name (its folder below the root, and its own) before it is made,
// so that a journal can find it again should the process die before it is renamed.
using TempNote = std::function<void(const std::string& folder, const std::string& name)>;

// Replaces the regular file `rel` by `text`: a temporary file in the same folder, given the
// old file's metadata and synced, is renamed over it, and the folder is synced unless the
// caller syncs it later (`syncFolder` false: once for many pages of one folder). False with
// `error`, and the old file as it was, when any step fails.
bool ReplaceBeneath(const BeneathRoot& root, const std::string& rel, std::string_view text,
                    const TempNote& note, std::string& error, bool syncFolder = true);

// The same, with the new text given as the pieces it is made of, in order, so that a large
// page is never made whole in memory.
using TextPieces = std::vector<std::string_view>;
bool ReplaceBeneath(const BeneathRoot& root, const std::string& rel, const TextPieces& text,
                    const TempNote& note, std::string& error, bool syncFolder = true);

// Syncs the folder below the root that holds `rel`.
void SyncFolderOf(const BeneathRoot& root, const std::string& rel);

// Removes a temporary file that a write left, when it is one of ours.
void RemoveTemp(const BeneathRoot& root, const std::string& folder, const std::string& name);
