#include "check/browsertarget.h"
#include "check/pagereader.h"
#include "check/repair.h"
#include "check/repairpages.h"
#include "site/disk.h"
#include "site/paths.h"

#include <cerrno>
#include <map>
#include <set>
#include <sys/stat.h>

namespace {

int HexOf(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

bool IsLetter(char c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// One stored segment given the letters of `disk`; false with `why` when that cannot be done
// by changing the case of plain ASCII letters.
bool Respell(std::string& seg, const std::string& disk, bool latin1, std::string& why) {
    size_t d = 0;
    for (size_t i = 0; i < seg.size(); ++i) {
        if (d >= disk.size())
            break;
        char c = seg[i];
        if (c == '%' && i + 2 < seg.size() + 0 && HexOf(seg[i + 1]) >= 0 &&
            HexOf(seg[i + 2]) >= 0) {
            // An escape may stay only if it already decodes to the byte on disk: "%41" passes for
            // "A" but is refused for "a".
            if (char(HexOf(seg[i + 1]) * 16 + HexOf(seg[i + 2])) != disk[d]) {
                why = "a percent escape in the part to change";
                return false;
            }
            i += 2, ++d;
        } else if (latin1 && static_cast<unsigned char>(c) >= 0x80) {
            d += 2; // one Latin-1 byte is two of UTF-8
        } else {
            if (c != disk[d]) {
                // The letter test is needed because other pairs also differ only in bit 0x20, such
                // as "[" and "{".
                if (!IsLetter(c) || (c | 0x20) != (disk[d] | 0x20)) {
                    why = "the stored form does not match the name on disk";
                    return false;
                }
                seg[i] = disk[d];
            }
            ++d;
        }
    }
    return true;
}

// The stored value with the path part spelled as on disk.
// Many references lead to the same few files, and each look-up may list a large folder.
using SpellingCache = std::map<std::string, std::string>;

// The returned reference stays valid while the cache grows, since a std::map does not move its
// entries.
const std::string& Spelled(const std::string& path, SpellingCache& cache) {
    auto it = cache.find(path);
    if (it == cache.end())
        it = cache.emplace(path, disk::OnDiskPath(path)).first;
    return it->second;
}

// For example, "../IMG/a.PNG#x" with target "/site/IMG/a.PNG" keeps the segments "IMG" and
// "a.PNG". If the disk has "/site/img/a.png", "site" is only compared, and the result is
// "../img/a.png#x".
bool CaseRewrite(std::string value, const RefTarget& target, bool latin1, SpellingCache& cache,
                 std::string& out, std::string& why) {
    size_t pathEnd = value.find_first_of("?#");
    if (pathEnd == std::string::npos)
        pathEnd = value.size();
    size_t colon = value.find(':');
    // A colon before the first slash marks a scheme or drive; a later one is part of a name.
    if (colon < pathEnd && colon < value.find('/')) {
        why = "not a relative or root-relative reference";
        return false;
    }
    // Which stored segments survive "." and "..": those name the last folders of the target.
    std::vector<std::pair<size_t, size_t>> kept; // begin, length in `value`
    for (size_t i = value[0] == '/' ? 1 : 0; i <= pathEnd;) {
        size_t slash = value.find('/', i);
        if (slash == std::string::npos || slash > pathEnd)
            slash = pathEnd;
        std::string_view seg(value.data() + i, slash - i);
        if (seg == "..") {
            // With nothing kept, ".." climbs out of the page's folder or base, so there is no
            // written segment to drop.
            if (!kept.empty())
                kept.pop_back();
        } else if (!seg.empty() && seg != ".")
            kept.push_back({i, slash - i});
        i = slash + 1;
    }
    std::vector<std::string> asked = PathSegments(target.path);
    std::vector<std::string> onDisk = PathSegments(Spelled(target.path, cache));
    // This also keeps the subtraction below from wrapping.
    if (asked.size() != onDisk.size() || kept.size() > asked.size()) {
        why = "its target is not found on disk";
        return false;
    }
    size_t first = asked.size() - kept.size();
    // These leading folders do not come from the stored value, so no edit to it could correct
    // them.
    for (size_t k = 0; k < first; ++k)
        if (asked[k] != onDisk[k]) {
            why = "the case differs in its page's folder or base";
            return false;
        }
    for (size_t k = 0; k < kept.size(); ++k) {
        std::string seg = value.substr(kept[k].first, kept[k].second);
        if (!Respell(seg, onDisk[first + k], latin1, why))
            return false;
        // Respell never changes the length, so the offsets still waiting in kept stay right.
        value.replace(kept[k].first, kept[k].second, seg);
    }
    out = std::move(value);
    return true;
}

void PlanPage(const std::string& page, const std::set<std::string>& texts,
              const std::vector<Referrer>& referrers, const std::string& root, SpellingCache& cache,
              RepairPlan& plan) {
    auto leaveAll = [&](const std::string& why) {
        for (const Referrer& r : referrers)
            plan.left.push_back({r, why});
    };
    if (std::string why = WhyNotWritable(page, root); !why.empty())
        return leaveAll(why);
    StoredPage stored(page);
    if (!stored.Error().empty())
        return leaveAll("the page could not be read: " + stored.Error());
    StoredRefs read = ReadRefs(page, stored.Bytes());
    PageEdits edits{page, {}, {}};
    const PageRefs& refs = read.refs;
    const std::vector<RefSpan>& spans = read.spans;
    for (size_t i = 0; i < refs.refs.size(); ++i) {
        const PageRef& r = refs.refs[i];
        if (!texts.count(r.text))
            continue;
        Referrer from{page, r.line, r.text, r.column};
        RefTarget target = BrowserTargetOf(page, r, root);
        if (target.kind != RefTarget::Local) { // the check made it local by the site's address
            plan.left.push_back({from, "an address under the site's own address, which is not "
                                       "rewritten"});
            continue;
        }
        if (!spans[i].Usable()) {
            plan.left.push_back({from, spans[i].stuck});
            continue;
        }
        const std::string& stored = spans[i].text;
        std::string fixed, why, bytes;
        if (!CaseRewrite(stored, target, stored != r.text, cache, fixed, why))
            plan.left.push_back({from, why});
        else if (fixed == stored)
            // Nothing there by its own name: the check found it as a clean URL's page.
            plan.left.push_back(
                {from, disk::TypeOf(Spelled(target.path, cache)) == disk::EntryType::Missing
                           ? "a clean URL, which is not rewritten"
                           : "the case differs in a folder's start file"});
        else if (!read.Encode(fixed, bytes))
            plan.left.push_back({from, "the page's encoding cannot hold the new spelling"});
        else {
            edits.edits.push_back({spans[i].begin, spans[i].end, std::move(bytes)});
            ++plan.rewritten;
        }
    }
    if (edits.edits.empty())
        return;
    // Only a page with edits is held, until it is written.
    edits.stored = stored.Bytes();
    plan.pages.push_back(std::move(edits));
}

// The case traps of an orphan page or style sheet, which the check does not read: each
// local reference that names no file by its exact spelling but a file by another case.
void OrphanTraps(const std::string& page, const std::string& root, SpellingCache& cache,
                 std::set<std::string>& texts, std::vector<Referrer>& referrers) {
    StoredPage stored(page);
    if (!stored.Error().empty())
        return;
    const PageRefs refs = ReadRefs(page, stored.Bytes()).refs;
    for (const PageRef& r : refs.refs) {
        RefTarget target = BrowserTargetOf(page, r, root);
        struct stat st {};
        // The exact spelling is asked of the disk itself: TypeOf disregards case.
        if (target.kind != RefTarget::Local || target.path.empty() ||
            ::stat(target.path.c_str(), &st) == 0 || errno != ENOENT)
            continue;
        const std::string& onDisk = Spelled(target.path, cache);
        if (onDisk == target.path || disk::TypeOf(onDisk) != disk::EntryType::Regular)
            continue;
        texts.insert(r.text);
        referrers.push_back({page, r.line, r.text, r.column});
    }
}

} // namespace

// Copies the text between edits and puts each replacement in its place. The edits must be in
// rising order without overlap: one beginning before the end of the last would make the unsigned
// length wrap.
std::string PageEdits::Rewritten() const {
    std::string out;
    out.reserve(stored.size());
    size_t at = 0;
    for (const Edit& e : edits) {
        out.append(stored, at, e.begin - at);
        out += e.text;
        at = e.end;
    }
    out.append(stored, at);
    return out;
}

RepairPlan PlanCaseFix(const SiteCheck& check, const std::string& root) {
    std::map<std::string, std::set<std::string>> texts;
    std::map<std::string, std::vector<Referrer>> referrers;
    for (const auto& [asked, entry] : check.caseOnly)
        for (const Referrer& r : entry.second) {
            texts[r.page].insert(r.text);
            referrers[r.page].push_back(r);
        }
    RepairPlan plan;
    plan.root = root;
    SpellingCache cache;
    // Orphan pages and style sheets are fixed as a move rewrites them.
    for (const Orphan& o : check.orphans)
        if ((IsPage(o.path) || IsStyleSheet(o.path)) && !texts.count(o.path)) {
            try {
                OrphanTraps(o.path, root, cache, texts[o.path], referrers[o.path]);
            } catch (const std::exception&) {
            }
            if (texts[o.path].empty())
                texts.erase(o.path);
        }
    for (const auto& [page, set] : texts) {
        // A page that cannot be taken apart is left, and the others are planned.
        RepairPlan part;
        try {
            PlanPage(page, set, referrers[page], root, cache, part);
        } catch (const std::exception& e) {
            part = {};
            for (const Referrer& r : referrers[page])
                part.left.push_back({r, UnreadableReason(e)});
        }
        for (PageEdits& p : part.pages)
            plan.pages.push_back(std::move(p));
        for (LeftRef& l : part.left)
            plan.left.push_back(std::move(l));
        plan.rewritten += part.rewritten;
    }
    return plan;
}
