#pragma once

// Where each reference of a page or style sheet stands in the file as stored: the byte range
// of its value after the attribute's quotes and before any entity or escape is decoded, so
// that a rewrite touches those bytes and no others. The stored bytes are tokenized as a
// browser's tokenizer reads start tags, raw-text elements and CSS, and the ranges found are
// matched, in order, against what the parser reported.

#include "check/pagerefs.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct RefSpan {
    size_t begin = 0, end = 0; // [begin, end) in the stored bytes
    // Why the stored bytes cannot be rewritten safely; empty when they can.
    std::string stuck;
    bool Usable() const { return stuck.empty(); }
};

// One span for each of refs.refs, in the same order. `stored` is the page as on disk.
std::vector<RefSpan> LocatePageRefs(std::string_view stored, const PageRefs& refs);
// The same for a style sheet, whose references came from CollectCssRefs.
std::vector<RefSpan> LocateSheetRefs(std::string_view stored, const PageRefs& refs);

// An attribute of a start tag as a browser's tokenizer reads it: its value is [begin, end) in
// the text read, without its quotes and before its references are decoded.
struct TagAttribute {
    std::string name; // lower case
    size_t begin = 0, end = 0;
};

// Reads the attributes of a start tag in `s` from just after its name, a repeated one dropped
// as the parser drops it; returns the place after ">".
size_t ReadAttributes(std::string_view s, size_t i, std::vector<TagAttribute>& attrs);

// Latin-1 bytes as UTF-8.
std::string Latin1ToUtf8(std::string_view text);
