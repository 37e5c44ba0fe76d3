#pragma once

// The HTML site map: every node of the scanned tree as one table row, indented by its depth
// and coloured by its kind.

#include "site/nodekind.h"

#include <functional>
#include <string>
#include <string_view>

class AtomicFile;
struct ScanState;

// Which kinds of node go into the map: the map options dialog's boxes, or the command line's.
struct MapFilter {
    int m_bFolders = 1;
    int m_bExternal = 1;
    int m_bPictures = 1;
    int m_bInDoc = 1;
    int m_bOther = 1;
};

// Cell colour of each kind, indexed by the node's own kind.
extern const char* const kMapColours[kNodeKindCount];

constexpr const char* kSiteMapName = "SiteMap.html";

// Lines 1 to 5 of the file.
void WriteMapHeader(AtomicFile& file);

// Hands each written row to `sink` as it is made, in id order.
void WriteMapRows(const ScanState& scan, const MapFilter& filter, int bAbsolute,
                  const std::function<void(std::string_view)>& sink);

// One row per written node, in id order.
std::string BuildMapRows(const ScanState& scan, const MapFilter& filter, int bAbsolute);

// The whole map as it goes to the file (before the text-mode line ends).
std::string BuildSiteMap(const ScanState& scan, const MapFilter& filter, int bAbsolute);

enum class MapResult { Written, CannotCreate, WriteFailed };

// Writes the map to `path`, replacing any old file only when every byte is written; a failure
// of any kind, lack of memory included, leaves the old file and no temporary file.
MapResult WriteSiteMap(const ScanState& scan, const std::string& path, const MapFilter& filter,
                       int bAbsolute, std::string& error);

// & < > " written as entities, so no name or link becomes markup.
std::string HtmlEscape(const std::string& text);
