#pragma once

// Where a reference found in a page leads, as a browser resolves it: against the page's
// folder (or a base href), the root folder for "/..." links, with the query and fragment
// split off and percent-encoding decoded for local files.

#include "check/pagerefs.h"

#include <string>
#include <vector>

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

// An address the site is published under: an absolute link below it names a file below the
// root. Scheme and host are lower case, a default port (80, 443) dropped; the path ends in "/".
struct SiteUrl {
    std::string scheme; // http or https
    std::string host;   // with its port, if another than the scheme's own
    std::string path;
};

// "https://example.org/docs" as a SiteUrl; false when it is no http or https address with a host.
bool ParseSiteUrl(const std::string& url, SiteUrl& site);

// `pagePath` is the page's absolute path, `root` the site's root folder (ending in "/"). An
// address below one of `siteUrls` (the same scheme, or any for "//host/path") leads to the file
// below the root that the rest of its path names.
RefTarget BrowserTargetOf(const std::string& pagePath, const PageRef& ref, const std::string& root,
                          const std::vector<SiteUrl>& siteUrls = {});

// %XX escapes decoded; a malformed escape stays as written.
// `slashes` false: "%2F" is left as written, for a path, where a browser refuses to read it
// as a separator (a file: address holding one loads nothing).
std::string PercentDecode(const std::string& text, bool slashes = true);

// "." and ".." components resolved lexically, as a browser does in a URL path; never above "/".
std::string CleanPath(const std::string& absolute);
