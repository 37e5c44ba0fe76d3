#pragma once

// The page a move may leave at a file's old address, for bookmarks and search engines: it
// sends the reader on to the new address (a refresh and a link), names that address as the
// canonical one, and asks not to be indexed itself.

#include "site/beneathroot.h"

#include <cstdint>
#include <string>
#include <string_view>

// Why no stub can be left for a move of `from` (absolute, as on disk), or empty: only a page
// is replaced by one, never a folder or another kind of file.
std::string StubRefusal(const std::string& from);

// The stub's text for a page moved from `from` to `to` (absolute paths below one root).
std::string StubText(const std::string& from, const std::string& to);

// True when `text` is a stub this program writes: the check does not call it an orphan.
bool IsStubText(std::string_view text);
// True when the small file at `path` is such a stub; a file that cannot be read at once is not.
bool IsStubFile(const std::string& path, uint64_t size);

// Makes `rel` below the root with `text`, never over a file that stands there; synced.
bool WriteStub(const BeneathRoot& root, const std::string& rel, const std::string& text,
               std::string& error);

// Removes the stub `rel` when it holds `text` still; false with `error` when it does not.
bool DropStub(const BeneathRoot& root, const std::string& rel, const std::string& text,
              std::string& error);
