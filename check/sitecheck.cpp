#include "check/sitecheck.h"

#include "check/pagerefs.h"
#include "check/refresolve.h"
#include "site/disk.h"

#include <cctype>
#include <deque>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The exact spelling only: a match found without regard to case is a case trap.
bool IsRegular(const std::string& path) {
    return disk::CurrentFileSystem().Stat(path) == disk::EntryType::Regular;
}

bool IsFolder(const std::string& path) {
    return disk::CurrentFileSystem().Stat(path) == disk::EntryType::Folder;
}

bool IsPage(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == "htm" || ext == "html" || ext == "xhtml";
}

// Through the disk layer, which opens only regular files: a FIFO named like a page must not
// block the check. Anything that cannot be read is a page without references.
std::string ReadFile(const std::string& path) {
    disk::File file;
    if (!file.Open(path) || file.Length() < 0)
        return {};
    std::string text(size_t(file.Length()), '\0');
    text.resize(file.Read(text.data(), text.size()));
    return text;
}

struct Checker {
    std::string root, startName;
    SiteCheck out;
    std::set<std::string> referenced;                        // files reached, as spelled on disk
    std::map<std::string, std::set<std::string>> anchorsOf;  // page -> its anchors
    std::vector<std::pair<std::string, Referrer>> fragments; // "page#name" to check at the end
    std::deque<std::string> queue;

    void Reach(const std::string& file) {
        if (referenced.insert(file).second && IsPage(file))
            queue.push_back(file);
    }

    // Records a target reached only without regard to case; returns its spelling on disk.
    std::string CaseOnly(const std::string& path, const Referrer& from) {
        auto& entry = out.caseOnly[path];
        entry.first = disk::OnDiskPath(path);
        entry.second.push_back(from);
        return entry.first;
    }

    void Local(const RefTarget& t, const Referrer& from) {
        std::string path = t.path;
        if (!path.empty() && path.back() == '/') { // a folder link is satisfied by its start file
            if (!IsFolder(path)) {
                if (disk::TypeOf(path) != disk::EntryType::Folder) {
                    out.broken[path].push_back(from);
                    return;
                }
                path = CaseOnly(path, from);
            }
            path += startName;
        } else if (IsFolder(path)) {
            return; // a folder named without its "/" is served through a redirect
        }
        if (IsRegular(path)) {
            Reach(path);
        } else if (disk::TypeOf(path) == disk::EntryType::Regular) {
            path = CaseOnly(path, from);
            Reach(path);
        } else {
            out.broken[path].push_back(from);
            return;
        }
        if (!t.fragment.empty() && IsPage(path))
            fragments.push_back({path + "#" + t.fragment, from});
    }

    void ReadPage(const std::string& page) {
        out.pages.insert(page);
        PageRefs refs = CollectPageRefs(ReadFile(page));
        anchorsOf[page] = refs.anchors;
        for (const PageRef& r : refs.refs) {
            RefTarget t = ResolveRef(page, r, root);
            Referrer from{page, r.line, r.text};
            if (t.kind == RefTarget::External)
                out.external[t.url].push_back(from);
            else if (t.kind == RefTarget::InPage)
                fragments.push_back({page + "#" + t.fragment, from});
            else if (t.kind == RefTarget::Local)
                Local(t, from);
        }
    }

    void CheckFragments() {
        for (const auto& [target, from] : fragments) {
            size_t hash = target.rfind('#');
            std::string page = target.substr(0, hash), name = target.substr(hash + 1);
            auto it = anchorsOf.find(page);
            if (it != anchorsOf.end() && !it->second.count(name))
                out.anchors[target].push_back(from);
        }
    }

    void FindOrphans() {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (name.rfind('.', 0) == 0) { // hidden entries, and all below hidden folders
                if (it->is_directory(ec))
                    it.disable_recursion_pending();
                continue;
            }
            std::string path = it->path().string();
            if (!it->is_regular_file(ec) || referenced.count(path) || name == "SiteMap.html")
                continue;
            out.orphans.push_back({path, uint64_t(it->file_size(ec))});
        }
    }
};

} // namespace

SiteCheck CheckSite(const std::string& startFile, const std::string& root,
                    const std::string& startName) {
    Checker c;
    c.root = root;
    c.startName = startName;
    c.Reach(startFile);
    while (!c.queue.empty()) {
        std::string page = c.queue.front();
        c.queue.pop_front();
        c.ReadPage(page);
    }
    c.CheckFragments();
    c.FindOrphans();
    return std::move(c.out);
}
