#pragma once

// The site checks: every page reachable from the start page read as a browser reads it, and
// every reference sorted into what is broken, what reaches its file only because case was
// ignored, which fragments name no anchor, what is external, and which files nothing reaches.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct Referrer {
    std::string page; // the referring page, as spelled on disk
    int line;
    std::string text; // the reference as written
};

using ReferrerMap = std::map<std::string, std::vector<Referrer>>;

struct SiteCheck {
    ReferrerMap broken;   // local targets that do not exist
    ReferrerMap anchors;  // "page#name" where the page has no such anchor
    ReferrerMap external; // addresses, listed, not fetched
    // Targets found only without regard to case, with their spelling on disk.
    std::map<std::string, std::pair<std::string, std::vector<Referrer>>> caseOnly;
    std::vector<std::pair<std::string, uint64_t>> orphans; // files nothing refers to, with size
    std::set<std::string> pages;                           // pages read
};

// `root` ends in "/"; `startName` is what a folder link is satisfied by.
SiteCheck CheckSite(const std::string& startFile, const std::string& root,
                    const std::string& startName = "index.htm");
