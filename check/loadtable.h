#pragma once

// The one table of what an element's attribute makes a browser load or link to, read by the
// page reader for the check and, through it, by the repairs.

#include "check/htmltree.h"

#include <cstdint>
#include <string_view>

enum class Load : uint8_t {
    Url,        // one address
    Srcset,     // image candidates, "a.png 1x, b.png 2x"
    Style,      // CSS declarations: their url()s
    Refresh,    // <meta http-equiv=refresh content="5; url=next.htm">
    Srcdoc,     // a document of its own, read in place of the iframe's src
    Base,       // the page's base address, the first one
    UseMap,     // "#name" of a <map> of the page
    Id,         // an anchor of the page
    AnchorName, // <a name>: an anchor too
    MapName,    // a <map>'s name or id, for usemap
};

struct LoadRule {
    HtmlNs ns;
    std::string_view element; // "*" for every element of the namespace
    std::string_view attribute;
    Load load;
    bool opens = false;  // the target opens as a document of its own
    bool source = false; // an empty value asks for the page itself (src="")
    // The rule holds only where another attribute of the element says so.
    std::string_view when, whenValue; // e.g. "type" "image"; whenValue a token of it
};

// The rule for `attribute` of `element` (both lower case, an SVG element in its own case),
// or null when the attribute loads nothing.
const LoadRule* FindLoadRule(HtmlNs ns, std::string_view element, std::string_view attribute);
