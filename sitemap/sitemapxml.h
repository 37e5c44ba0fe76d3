#pragma once

// sitemap.xml for search engines, as the sitemaps.org protocol (0.9) gives it: the address of
// every page the scan reached below the root folder, under the site's base address. At most
// 50 000 addresses (and 50 MB) go into one file; beyond that the pages go into sitemap-1.xml,
// sitemap-2.xml ... and sitemap.xml is the index that lists them. Each file is written as the
// HTML site map is (atomically, links followed, devices written directly), and a file that
// tavisk did not write is kept unless the caller says to replace it.

#include <cstddef>
#include <string>
#include <vector>

struct ScanState;

constexpr const char* kSitemapXmlName = "sitemap.xml";
constexpr size_t kSitemapMaxUrls = 50000;
constexpr size_t kSitemapMaxBytes = 50u << 20;
constexpr size_t kSitemapMaxLoc = 2047; // "less than 2,048 characters"

// True for an absolute http or https address with a host: a base the pages can go under.
bool ValidSitemapBase(const std::string& url);

// The address of a file below the root: the base (given a trailing "/") followed by the path
// below the root, every byte but the unreserved ones and "/" percent-encoded.
std::string SitemapLoc(const std::string& base, const std::string& relativePath);

// The addresses of the scanned tree's pages below the root, in id order, each once. Addresses
// longer than the protocol allows are left out and counted in `tooLong`.
std::vector<std::string> SitemapLocs(const ScanState& scan, const std::string& base,
                                     size_t& tooLong);

struct SitemapXmlOptions {
    bool force = false;               // replace files that tavisk did not write
    size_t maxUrls = kSitemapMaxUrls; // per file; smaller in tests
    size_t maxBytes = kSitemapMaxBytes;
};

// Writes sitemap.xml (and its parts) into `folder` (with a trailing "/"). False, with `error`
// naming the file, when one could not be written or would replace a file tavisk did not write;
// nothing is written then. `written` gets the files put in place, the index last.
bool WriteSitemapXml(const std::vector<std::string>& locs, const std::string& base,
                     const std::string& folder, const SitemapXmlOptions& options,
                     std::vector<std::string>& written, std::string& error);

// True when `path` holds a file that tavisk did not write as a sitemap (see ReplacesForeignFile
// for the site map: missing paths, devices and FIFOs replace nothing).
bool ReplacesForeignSitemapXml(const std::string& path);
