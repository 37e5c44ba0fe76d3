#pragma once

#include "cli/options.h"

#include <cstddef>
#include <string>

// The modes of the command line, as bits: an option means something in some of them.
constexpr unsigned kScanMode = 1;
constexpr unsigned kCheckMode = 2;
constexpr unsigned kFixMode = 4;
constexpr unsigned kMoveMode = 8;
constexpr unsigned kUndoMode = 16;
constexpr unsigned kEveryMode = kScanMode | kCheckMode | kFixMode | kMoveMode | kUndoMode;

// How an option takes its value: none; the rest of "--name=value" or else the next argument;
// or only the rest of "--name=value", which must then not be empty.
enum class Takes { Nothing, Value, Attached };

// Applies one option to `o`, given by its long name; false with `error` set when its value
// is bad.
using ApplyOption = bool (*)(const std::string& name, const std::string& value, ScanOptions& o,
                             std::string& error);

// One option as declared: the parser, the help and the completion (which reads the help) all
// come from these rows.
struct OptionDecl {
    const char* names; // "-q,--quiet": the short name first, the long one last
    const char* value; // what the help shows after the names: "N", "[=PATH]"; "" none
    Takes takes;
    unsigned modes; // the modes it means something in; elsewhere it is refused by name
    ApplyOption apply;
    // The help's lines, "\n" between them; a first line that begins with "\t" is the label,
    // shared with the rows after it whose help is null.
    const char* help;
};

extern const OptionDecl kOptionDecls[];
extern const size_t kOptionDeclCount;

// "--quiet" of "-q,--quiet".
std::string LongName(const OptionDecl& decl);
