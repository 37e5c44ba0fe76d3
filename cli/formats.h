#pragma once

#include <iosfwd>
#include <string>

class tre;
struct ScanState;

// One line per node in id order, tab-separated: id, level, kind, scanned, size, path, name,
// folder, link; backslash, tab, line feed and carriage return escaped.
void WriteTsv(const ScanState& scan, std::ostream& out);

// The indented tree, one node a line with its kind.
void WriteTree(const ScanState& scan, std::ostream& out);

// The same fields as the TSV, with each node's parent, as JSON. Bytes that are not UTF-8 are
// written as the escapes \udc80 to \udcff, so the exact name can be recovered.
void WriteJson(const ScanState& scan, std::ostream& out);

const char* KindLabel(int kind);
std::string JsonString(const std::string& bytes);
