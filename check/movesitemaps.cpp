/*
 * Plans what the move of a file or folder changes in the search files directly below the root, and
 * writes nothing itself. PlanSearchFilesOfMove cuts the root off both paths to make a Move,
 * gathers the sitemap names and passes them to PlanSitemap, then passes robots.txt to PlanRobots.
 * Both add to the one RepairPlan: text edits go to `pages`, entries that are only reported go to
 * `left`. Paths are compared percent-decoded and relative to the root, and a file that is missing,
 * unreadable or too large adds nothing.
 */
#include "check/movesitemaps.h"

#include "check/browsertarget.h"
#include "site/disk.h"
#include "sitemap/sitemapxml.h"

#include <algorithm>
#include <dirent.h>

namespace {

constexpr size_t kMaxSearchFile = 64u << 20;

struct Move {
    std::string from, to; // below the root
    // `rel` below the new place when it is the moved path or lies inside it; else empty.
    std::string Moved(const std::string& rel) const {
        if (rel == from)
            return to;
        // The slash test keeps out a sibling whose name merely begins the same: with `from` "old",
        // "old/a.html" becomes `to` + "/a.html", while "older.html" gives empty.
        if (rel.size() > from.size() && rel.compare(0, from.size(), from) == 0 &&
            rel[from.size()] == '/')
            return to + rel.substr(from.size());
        return {};
    }
};

std::string XmlText(std::string_view text) {
    std::string out;
    // One pass that jumps over each reference it decodes, so a result is not decoded again:
    // "&amp;lt;" gives "&lt;", not "<".
    for (size_t i = 0; i < text.size(); ++i) {
        static const std::pair<std::string_view, char> kRefs[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        bool done = false;
        for (const auto& [ref, c] : kRefs)
            if (!done && text.substr(i, ref.size()) == ref) {
                out += c;
                i += ref.size() - 1;
                done = true;
            }
        if (!done)
            out += text[i];
    }
    return out;
}

int LineAt(const std::string& text, size_t at) {
    return int(std::count(text.begin(), text.begin() + long(at), '\n')) + 1;
}

// The address the file's entries stand under: the shortest head of `loc` after its host
// whose rest names a file or folder below the root.
std::string BaseOf(const std::string& loc, const std::string& root) {
    size_t host = loc.find("://");
    if (host == std::string::npos)
        return {};
    for (size_t slash = loc.find('/', host + 3); slash != std::string::npos;
         slash = loc.find('/', slash + 1)) {
        std::string rel = PercentDecode(loc.substr(slash + 1));
        // An empty `rel` would test the root itself, so an address that ends at this slash settles
        // no base.
        if (!rel.empty() && disk::TypeOf(root + rel) != disk::EntryType::Missing)
            return loc.substr(0, slash + 1);
    }
    return {};
}

// The <loc> entries of one sitemap file.
void PlanSitemap(const std::string& path, const Move& move, RepairPlan& plan) {
    std::string text;
    if (disk::TypeOf(path) != disk::EntryType::Regular || !disk::ReadWholeFile(path, text) ||
        text.size() > kMaxSearchFile)
        return;
    bool ours = !ReplacesForeignSitemapXml(path);
    PageEdits edits{path, text, {}};
    std::string base;
    for (size_t at = text.find("<loc>"); at != std::string::npos; at = text.find("<loc>", at)) {
        size_t begin = at + 5, end = text.find("</loc>", begin);
        if (end == std::string::npos)
            break;
        at = end;
        std::string loc = XmlText(std::string_view(text).substr(begin, end - begin));
        // Sought until one entry yields a base, which then holds for the rest of the file; entries
        // before that one, and those under another address, are passed over.
        if (base.empty())
            base = BaseOf(loc, plan.root);
        if (base.empty() || loc.compare(0, base.size(), base) != 0)
            continue;
        std::string moved = move.Moved(PercentDecode(loc.substr(base.size())));
        if (moved.empty())
            continue;
        if (!ours) {
            plan.left.push_back({{path, LineAt(text, begin), loc},
                                 "this sitemap was not written by tavisk; its entry names the old "
                                 "address"});
            continue;
        }
        // The offsets count in the raw text, since `loc` is decoded and may be shorter than what
        // it stands for; they are added in increasing order.
        edits.edits.push_back({begin, end, SitemapLoc(base, moved)});
        ++plan.rewritten;
    }
    if (!edits.edits.empty())
        plan.pages.push_back(std::move(edits));
}

// A robots.txt rule's path that covers the moved path, the path inside it, or the folder it
// lay in; "/" alone covers every path and says nothing of this one.
bool Covers(std::string rule, const Move& move) {
    while (!rule.empty() && (rule.back() == '*' || rule.back() == '$'))
        rule.pop_back();
    if (rule.size() < 2 || rule[0] != '/')
        return false;
    rule = PercentDecode(rule.substr(1));
    // The last test catches the folder around the moved path: the rule "/docs/" has become
    // "docs/", which begins `from` "docs/a.html".
    return !move.Moved(rule).empty() || !move.Moved(rule.substr(0, rule.size() - 1)).empty() ||
           (rule.back() == '/' && move.from.compare(0, rule.size(), rule) == 0);
}

void PlanRobots(const std::string& path, const Move& move, RepairPlan& plan) {
    std::string text;
    if (disk::TypeOf(path) != disk::EntryType::Regular || !disk::ReadWholeFile(path, text) ||
        text.size() > kMaxSearchFile)
        return;
    int line = 0;
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        ++line;
        size_t end = std::min(text.find('\n', at), text.size());
        std::string row = text.substr(at, end - at);
        size_t colon = row.find(':');
        std::string key = row.substr(0, colon);
        // Setting this bit lowers ASCII letters, so "Disallow" and "DISALLOW" both match.
        std::transform(key.begin(), key.end(), key.begin(), [](char c) { return char(c | 0x20); });
        if (colon != std::string::npos && (key == "allow" || key == "disallow")) {
            std::string rule = row.substr(colon + 1);
            // With only blanks after the colon the search gives npos and the erase empties the
            // rule, which Covers then turns down.
            rule.erase(0, rule.find_first_not_of(" \t"));
            // Without the min, a rule with nothing to cut would pass npos to erase, which throws.
            rule.erase(std::min(rule.find_first_of(" \t#\r"), rule.size()));
            if (Covers(rule, move))
                plan.left.push_back({{path, line, rule},
                                     "robots.txt names the old address; its rules are not "
                                     "rewritten"});
        }
        // A last row without a newline must end the loop here: the step's find would give npos,
        // and npos + 1 is 0, the start of the file again.
        if (end == text.size())
            break;
    }
}

} // namespace

void PlanSearchFilesOfMove(RepairPlan& plan) {
    const std::string& root = plan.root;
    // The root has to end in a slash, since what is left after cutting it off is used as a
    // relative path and names are appended to it directly.
    if (plan.moveFrom.compare(0, root.size(), root) != 0 ||
        plan.moveTo.compare(0, root.size(), root) != 0 || root.empty())
        return;
    Move move{plan.moveFrom.substr(plan.root.size()), plan.moveTo.substr(plan.root.size())};
    std::vector<std::string> sitemaps{kSitemapXmlName};
    if (DIR* dir = ::opendir(plan.root.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            if (name.rfind("sitemap-", 0) == 0 && name.size() > 12 &&
                name.compare(name.size() - 4, 4, ".xml") == 0)
                sitemaps.push_back(name);
        }
        ::closedir(dir);
    }
    // readdir gives names in no set order; sorting the parts keeps the plan the same from run to
    // run, with the main sitemap still first.
    std::sort(sitemaps.begin() + 1, sitemaps.end());
    for (const std::string& name : sitemaps)
        if (move.Moved(name).empty()) // one moved along is no sitemap where engines look
            PlanSitemap(plan.root + name, move, plan);
    PlanRobots(plan.root + "robots.txt", move, plan);
}
