#pragma once

// Where a reference found in a page leads, as a browser resolves it: against the page's
// folder (or a base href), the root folder for "/..." links, with the query and fragment
// split off and percent-encoding decoded for local files.

#include "check/pagerefs.h"

#include <string>

struct RefTarget {
    enum Kind {
        Local,       // a file or folder of the site: `path`
        External,    // http, https or ftp: `url`
        InPage,      // "#name" alone: the page itself
        Other,       // mailto:, javascript:, data:, tel: and other schemes: not checked
        EmptySource, // src="": the browser asks for the page itself, which is never meant
    };
    Kind kind = Other;
    std::string path;        // absolute, "." and ".." resolved; a folder ends in "/"
    std::string fragment;    // decoded, without "#"; empty when there is none
    std::string rawFragment; // as written
    std::string url;         // the absolute address of an external reference
    // A reference that works only on this machine: a file: URL, a Windows drive path, or a
    // path that leaves the root folder. `path` says where it leads; it is never read.
    bool local = false;
};

// `pagePath` is the page's absolute path, `root` the site's root folder (ending in "/").
RefTarget BrowserTargetOf(const std::string& pagePath, const PageRef& ref, const std::string& root);

// %XX escapes decoded; a malformed escape stays as written.
std::string PercentDecode(const std::string& text);

// "." and ".." components resolved lexically, as a browser does in a URL path; never above "/".
std::string CleanPath(const std::string& absolute);
