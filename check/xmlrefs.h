#pragma once

// The references of a page that a browser reads as XML (an .xhtml page, an SVG document), read
// by libxml2's XML parser as the browser's XML parser reads it: up to its first error, where
// the browser stops. Elements count by their namespace (XHTML, SVG, MathML) through the same
// table of what loads as HTML pages; each reference keeps its place in the stored bytes.

#include "check/pagerefs.h"

#include <string>
#include <string_view>

// `error`: where and why the document is not well-formed; empty when it is.
PageRefs CollectXmlRefs(std::string_view stored, std::string& error, bool scripts = false);

// The pages read as XML: *.xhtml and *.svg, whatever the case of the extension.
bool IsXmlPage(const std::string& path);
