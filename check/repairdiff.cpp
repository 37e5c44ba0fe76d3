/*
 * Builds a unified diff as one string from the stored and the rewritten bytes of each page. There
 * is no search for matching lines: the two versions are split into lines and compared index by
 * index, and the differing indexes are gathered into hunks with context. Names pass through a
 * quoting step before they enter a header.
 */
#include "check/repair.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr size_t kContext = 3;

// The lines of `text`, each with its line feed; a CR stays part of its line.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        size_t nl = text.find('\n', i);
        size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        out.push_back(text.substr(i, end - i));
        i = end;
    }
    return out;
}

// A line without its line feed can only be the last of a page; the marker after it tells patch
// that the file ends there without one.
void Put(std::string& out, char mark, std::string_view line) {
    out += mark;
    out += line;
    if (line.empty() || line.back() != '\n')
        out += "\n\\ No newline at end of file\n";
}

// A name as patch reads it: plain, or in C quotes when it holds a space, a quote, a backslash
// or a control character.
std::string PatchName(const std::string& name) {
    bool plain = true;
    // Taken as unsigned, the bytes of a non-ASCII name lie above the space and count as plain.
    for (unsigned char c : name)
        plain = plain && c > ' ' && c != '"' && c != '\\' && c != 0x7F;
    if (plain)
        return name;
    std::string out = "\"";
    for (unsigned char c : name) {
        if (c == '"' || c == '\\')
            out += {'\\', char(c)};
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c < ' ' || c == 0x7F) {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
        } else
            out += char(c);
    }
    return out + "\"";
}

// Rewrites keep every line feed where it was, so old and new lines pair one to one.
void DiffPage(const PageEdits& page, const std::string& root, std::string& out) {
    // Kept in a variable to the end of the function, since the lines in `b` are views into it.
    std::string after = page.Rewritten();
    std::vector<std::string_view> a = Lines(page.stored), b = Lines(after);
    std::vector<size_t> changed;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            changed.push_back(i);
    if (changed.empty())
        return;
    bool below = page.page.compare(0, root.size(), root) == 0;
    std::string name = PatchName(below ? page.page.substr(root.size()) : page.page);
    out += "--- " + name + "\n+++ " + name + "\n";
    for (size_t c = 0; c < changed.size();) {
        size_t from = changed[c] >= kContext ? changed[c] - kContext : 0;
        size_t last = c;
        // Changes share a hunk when their contexts touch or overlap: index 17 joins index 10,
        // whose context ends at 13 while the other begins at 14. Index 18 would start a new hunk.
        while (last + 1 < changed.size() && changed[last + 1] <= changed[last] + 2 * kContext + 1)
            ++last;
        size_t to = std::min(a.size(), changed[last] + kContext + 1);
        size_t n = to - from;
        // Lines count from 1, and both sides have the same start and length because lines pair one
        // to one. In a long page a lone change at index 10 gives "@@ -8,7 +8,7 @@".
        out += "@@ -" + std::to_string(from + 1) + "," + std::to_string(n) + " +" +
               std::to_string(from + 1) + "," + std::to_string(n) + " @@\n";
        for (size_t i = from; i < to; ++i) {
            if (a[i] == b[i])
                Put(out, ' ', a[i]);
            else {
                Put(out, '-', a[i]);
                Put(out, '+', b[i]);
            }
        }
        c = last + 1;
    }
}

} // namespace

std::string PlanDiff(const RepairPlan& plan, const std::string& root) {
    std::string out;
    if (!plan.moveFrom.empty()) {
        auto below = [&](const std::string& path) {
            return PatchName(path.compare(0, root.size(), root) == 0 ? path.substr(root.size())
                                                                     : path);
        };
        out += "Move: " + below(plan.moveFrom) + " " + below(plan.moveTo) + "\n";
    }
    for (const PageEdits& page : plan.pages)
        DiffPage(page, root, out);
    return out;
}
