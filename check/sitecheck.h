#pragma once

// The site checks: every page reachable from the start page read as a browser reads it, and
// every reference sorted into what is broken, what reaches its file only because case was
// ignored, which fragments name no anchor, what is external, and which files nothing reaches.

#include "check/browsertarget.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class CheckPageCache;

struct Referrer {
    std::string page; // the referring page, as spelled on disk
    int line;
    std::string text; // the reference as written
    int column = 0;   // 1-based, in bytes, of the tag that holds it; 0 when not known
};

using ReferrerMap = std::map<std::string, std::vector<Referrer>>;

// The key under which `broken` lists every src="": a browser asks for the page itself.
constexpr const char* kEmptySource = "empty source";

struct Orphan {
    std::string path; // as spelled on disk
    uint64_t size;
    std::vector<std::string> from; // the orphan pages that refer to it; empty: nothing does
};

// What an external address answered, for the reports that list it.
struct ExternalAnswer {
    std::string status;   // "404 Not Found", "timed out", "200 OK"
    std::string finalUrl; // where its redirects led; empty when there were none
    bool operator==(const ExternalAnswer&) const = default;
};

struct SiteCheck {
    ReferrerMap broken;   // local targets that do not exist
    ReferrerMap anchors;  // "page#name" where the page has no such anchor
    ReferrerMap external; // addresses, listed, not fetched
    // References that work only on this machine (file: URLs, drive paths, paths that leave
    // the root folder), by where they lead; never read.
    ReferrerMap local;
    // Markup that hides the rest of its page in a browser (a self-closed <iframe/>, say), by
    // page; the references after it are still read.
    ReferrerMap markup;
    // Targets found only without regard to case, with their spelling on disk.
    std::map<std::string, std::pair<std::string, std::vector<Referrer>>> caseOnly;
    std::vector<Orphan> orphans; // files no reachable page refers to, in path order
    std::set<std::string> pages; // pages read
    // Pages and style sheets that could not be read to their end, with the reason: what
    // they refer to is not known, or not wholly.
    std::map<std::string, std::string> unreadable;
    // Filled only when the external addresses are fetched: those that answer with an error or
    // not at all, those moved for good, and what each of them answered.
    ReferrerMap externalBroken;
    ReferrerMap redirected;
    std::map<std::string, ExternalAnswer> externalAnswers;
};

// A path as an ignore glob that matches only itself: its *, ?, [ and backslashes escaped.
std::string LiteralGlob(const std::string& path);

struct CheckOptions {
    std::string startName = "index.htm"; // what a folder link is satisfied by
    // As static hosts serve them: "about" and "about/" are satisfied by about.html first.
    bool cleanUrls = false;
    // The addresses the site is published under: links to them are checked as its files.
    std::vector<SiteUrl> siteUrls;
    // Targets that match one of these globs are neither reported nor read (a file they reach
    // still counts as referred to), and files that match are no orphans. Matched against the
    // path below the root, the absolute path, or the address; "page.htm#name" for a fragment.
    std::vector<std::string> ignore;
    // External addresses are listed; false when no report will show them, which saves their
    // time and memory on a large site.
    bool listExternal = true;
    // Threads that read pages besides the caller; -1: as many as the machine has cores.
    int threads = -1;
    // Called now and then from the calling thread: pages read, pages found so far.
    std::function<void(size_t read, size_t found)> progress;
    // When it points at a flag that becomes true, the check ends early, between two pages or
    // two files of the root's walk, with what it has found so far.
    const std::atomic<bool>* stop = nullptr;
    // When set, pages whose files are unchanged since an earlier check with the same cache
    // are taken from it instead of read; the result is the same.
    CheckPageCache* pages = nullptr;
};

// The path below `root` (which ends in "/"), or the path itself when it lies elsewhere.
std::string BelowRoot(const std::string& path, const std::string& root);

// `root` ends in "/".
SiteCheck CheckSite(const std::string& startFile, const std::string& root,
                    const CheckOptions& options = {});
