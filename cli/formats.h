#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

class tre;
struct ScanState;

// One line per node in id order, tab-separated: id, level, kind, scanned, size, path, name,
// folder, link; backslash, tab, line feed and carriage return escaped.
void WriteTsv(const ScanState& scan, std::ostream& out);

// The indented tree, one node a line with its kind.
void WriteTree(const ScanState& scan, std::ostream& out);

// The version of the scan's JSON shape, raised when a member changes meaning or goes away.
constexpr int kScanJsonFormat = 1;

// The program's version and the shape's, then the scan's figures and the same fields as the
// TSV, with each node's parent, as JSON. Bytes that are not UTF-8 are
// written as the escapes \udc80 to \udcff, so the exact name can be recovered.
void WriteJson(const ScanState& scan, std::ostream& out);

const char* KindLabel(int kind);
// Control bytes (below 0x20, and 0x7F) become "?", so that text from pages and file names
// cannot steer the terminal it is printed on.
std::string TerminalText(std::string_view text);
std::string JsonString(const std::string& bytes);
