#include "check/repairundo.h"

#include "check/pagereplace.h"
#include "check/repairrecover.h"
#include "site/sha256.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool ReadJournalFile(const std::string& path, std::string& text) {
    OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return false;
    char buf[1 << 16];
    ssize_t n;
    while ((n = ::read(fd.Get(), buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    return n == 0;
}

// Ids in the order they were made: by time, then by the number of the second.
bool Earlier(const KeptRepair& a, const KeptRepair& b) {
    auto key = [](const std::string& id) {
        size_t dash = id.find('-');
        long n = dash == std::string::npos ? 1 : std::strtol(id.c_str() + dash + 1, nullptr, 10);
        return std::make_pair(id.substr(0, dash), n);
    };
    return key(a.id) < key(b.id);
}

// The page edits that take `page`'s new text, `text`, back to its old one.
PageEdits Reversed(const JournalPage& page, const std::string& path, std::string text) {
    PageEdits out{path, std::move(text), {}};
    long long shift = 0;
    for (const JournalEdit& e : page.edits) {
        size_t begin = size_t((long long)e.begin + shift);
        out.edits.push_back({begin, begin + e.newText.size(), e.oldText});
        shift += (long long)e.newText.size() - (long long)e.oldText.size();
    }
    return out;
}

std::string Changed(const std::string& path, const KeptRepair& kept) {
    return path + " changed since the repair " + kept.id + " was made, so it can not be undone";
}

// Where the move stands now, and what its undo needs there; empty when all is as it was left.
std::string MoveRefusal(const BeneathRoot& at, const KeptRepair& kept, std::string& stub) {
    const JournalPlan& plan = kept.plan;
    if (!at.Exists(plan.moveTo))
        return at.Root() + plan.moveTo + " is gone, so the repair " + kept.id +
               " can not be undone";
    if (plan.stubHash.empty()) {
        if (at.Exists(plan.moveFrom))
            return at.Root() + plan.moveFrom + " exists again, so the repair " + kept.id +
                   " can not be undone";
        return {};
    }
    std::string error;
    if (!ReadBeneath(at, plan.moveFrom, stub, error) || Sha256Hex(stub) != plan.stubHash)
        return Changed(at.Root() + plan.moveFrom, kept);
    return {};
}

// True when every page holds its old text where it stood before the repair, and a move's
// file is back at its old place: an undo that ended before its kept journal went.
bool UndoneAlready(const BeneathRoot& at, const JournalPlan& plan) {
    if (!plan.moveFrom.empty() && (at.Exists(plan.moveTo) || !at.Exists(plan.moveFrom)))
        return false;
    for (const JournalPage& page : plan.pages) {
        std::string text, error;
        if (!ReadBeneath(at, page.rel, text, error) || Sha256Hex(text) != page.oldHash)
            return false;
    }
    return true;
}

// The kept journals of `root` by id and path, oldest first, not read.
std::vector<KeptRepair> KeptNames(const std::string& root) {
    std::vector<KeptRepair> out;
    std::string error;
    std::string folder = StateFolder(error, false);
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (!dir)
        return out;
    std::string start = KeptPrefixOf(folder, root).substr(folder.size());
    const std::string tail = ".kept";
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() <= start.size() + tail.size() || name.compare(0, start.size(), start) ||
            name.compare(name.size() - tail.size(), tail.size(), tail))
            continue;
        KeptRepair kept;
        kept.id = name.substr(start.size(), name.size() - start.size() - tail.size());
        kept.path = folder + name;
        out.push_back(std::move(kept));
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end(), Earlier);
    return out;
}

} // namespace

std::vector<KeptRepair> KeptRepairs(const std::string& root, std::vector<std::string>* unreadable,
                                    size_t newest) {
    std::vector<KeptRepair> named = KeptNames(root), out;
    std::string error;
    // The newest first, so that asking for the last reads one journal, not all of them.
    for (auto it = named.rbegin(); it != named.rend() && out.size() < newest; ++it) {
        std::string text;
        if (ReadJournalFile(it->path, text) && ParseJournal(text, it->plan, error) &&
            it->plan.planned)
            out.push_back(std::move(*it));
        else if (unreadable)
            unreadable->push_back(it->path);
    }
    std::reverse(out.begin(), out.end());
    return out;
}

void PruneKept(const std::string& root, size_t keep) {
    std::vector<KeptRepair> kept = KeptNames(root);
    for (size_t i = 0; i + keep < kept.size(); ++i)
        ::unlink(kept[i].path.c_str());
}

std::string DescribeKept(const KeptRepair& kept) {
    const JournalPlan& plan = kept.plan;
    size_t n = plan.pages.size();
    std::string pages = std::to_string(n) + (n == 1 ? " page" : " pages") + " rewritten";
    if (plan.moveFrom.empty())
        return kept.id + ": case fix, " + pages;
    return kept.id + ": move " + plan.moveFrom + " -> " + plan.moveTo + ", " + pages +
           (plan.stubHash.empty() ? "" : ", a stub left at " + plan.moveFrom);
}

RepairPlan PlanUndo(const KeptRepair& kept, const std::string& root, std::string& error) {
    BeneathRoot at;
    if (!at.Open(root, error))
        return {};
    const JournalPlan& plan = kept.plan;
    bool move = !plan.moveFrom.empty();
    RepairPlan undo;
    if (move && UndoneAlready(at, plan))
        return undo; // nothing to do; the caller lets the journal go
    if (move && !(error = MoveRefusal(at, kept, undo.dropStub)).empty())
        return {};
    for (const JournalPage& page : plan.pages) {
        std::string rel = MovedRel(plan, page.rel), text;
        if (!ReadBeneath(at, rel, text, error)) {
            error = at.Exists(rel) ? Changed(at.Root() + rel, kept) + " (" + error + ")"
                                   : at.Root() + rel + " is gone, so the repair " + kept.id +
                                         " can not be undone";
            return {};
        }
        std::string hash = Sha256Hex(text);
        if (hash == page.oldHash)
            continue; // a case fix stopped before it wrote this page
        PageEdits edits = Reversed(page, at.Root() + rel, std::move(text));
        if (hash != page.newHash || Sha256Hex(edits.Rewritten()) != page.oldHash) {
            error = Changed(at.Root() + rel, kept);
            return {};
        }
        undo.rewritten += edits.edits.size();
        undo.pages.push_back(std::move(edits));
    }
    undo.root = at.Root();
    undo.undoes = kept.path;
    if (move) {
        undo.moveFrom = at.Root() + plan.moveTo;
        undo.moveTo = at.Root() + plan.moveFrom;
        undo.dropFolders = plan.folders;
    }
    return undo;
}
