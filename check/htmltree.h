#pragma once

// The part of an HTML parser's tree construction that decides which elements a browser puts
// into the document, with which attributes, and how the tokenizer reads on after each of
// them: the insertion modes of a page parsed as a document with scripting off, the stack of
// open elements, text elements, foreign content (SVG, MathML) and its integration points,
// template contents (kept out of the document), attributes of a later <html> or <body> tag
// added to the element, frameset and noframes. No tree is built: what is inserted is told to
// a sink as it happens. Formatting elements that the parser clones are not told again.

#include "check/htmltokenizer.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class HtmlNs : uint8_t { Html, Svg, MathMl };

class HtmlTreeSink {
public:
    virtual ~HtmlTreeSink() = default;
    // An element inserted into the document, outside template contents: its start tag, and
    // its name as the document holds it (an SVG element's in its own case, "foreignObject").
    virtual void Element(const HtmlToken& tag, HtmlNs ns, std::string_view name) = 0;
    // An attribute of a later <html> or <body> tag that the element lacked, added to it.
    virtual void LateAttribute(const HtmlToken& tag, const HtmlAttribute& attr) = 0;
    // Text inside a <style> element of the document (HTML or SVG).
    virtual void StyleText(const HtmlToken& /*text*/) {}
    // Text inside an HTML <script> element of the document.
    virtual void ScriptText(const HtmlToken& /*text*/) {}
    // A text element's start tag closed with "/", which a browser ignores: the rest of the
    // page up to its end tag is its text.
    virtual void SelfClosedText(const HtmlToken& /*tag*/) {}
    // A <frameset> replaced the body: the body and everything in it leave the document.
    virtual void BodyRemoved() {}
};

// Reads `input` (ASCII-compatible bytes) to its end, telling `sink` what it inserts.
void BuildHtmlTree(std::string_view input, HtmlTreeSink& sink);

// An attribute name as it stands in foreign content: "xlink:href" stays, "viewbox" becomes
// "viewBox" on an SVG element, "definitionurl" "definitionURL" on a MathML one.
std::string_view ForeignAttributeName(std::string_view name, HtmlNs ns);
