#pragma once

// What a site map row links to. tre::GetMapHref (site/node.h) gives the link target; this tells
// whether it may be written as a link at all.

#include <string>

// True for a link target that names a local file (a path, or a file: URL) or an http, https or
// ftp address.
// Any other scheme (javascript:, data:, mailto: ...) is written as text, never as a link that a
// click would run or open. The scheme is read as a browser reads it: ASCII tabs and line breaks
// dropped, leading blanks and control bytes skipped, letters compared without case.
bool MapHrefLinks(const std::string& href);
