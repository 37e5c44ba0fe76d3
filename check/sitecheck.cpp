#include "check/sitecheck.h"

#include "check/pagereader.h"
#include "check/refresolve.h"
#include "site/disk.h"

#include <cctype>
#include <filesystem>
#include <unordered_map>

namespace {

namespace fs = std::filesystem;

// What a target path names: its type with the exact spelling, and without regard to case
// with the spelling found on disk. Asked through the disk layer's cache, and remembered,
// because most references of a site point at the same few files.
struct Target {
    disk::EntryType exact = disk::EntryType::Missing;
    disk::EntryType folded = disk::EntryType::Missing;
    std::string onDisk;
};

Target Look(const std::string& path) {
    Target t;
    t.folded = disk::TypeOf(path);
    if (t.folded == disk::EntryType::Missing)
        return t;
    // The exact name wins the mapping, so an unchanged spelling means it exists as written.
    t.onDisk = disk::OnDiskPath(path);
    if (t.onDisk == path || t.onDisk + "/" == path)
        t.exact = t.folded;
    return t;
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

struct Checker {
    std::string root, startName;
    SiteCheck out;
    std::set<std::string> referenced;                        // files reached, as spelled on disk
    std::map<std::string, std::set<std::string>> anchorsOf;  // page -> its anchors
    std::vector<std::pair<std::string, Referrer>> fragments; // "page#name" to check at the end
    PageReader reader;

    void Reach(const std::string& file) {
        if (referenced.insert(file).second && IsPage(file))
            reader.Add(file);
    }

    std::unordered_map<std::string, Target> looked;

    const Target& Find(const std::string& path) {
        auto it = looked.find(path);
        if (it == looked.end())
            it = looked.emplace(path, Look(path)).first;
        return it->second;
    }

    // Records a target reached only without regard to case; returns its spelling on disk.
    std::string CaseOnly(const std::string& path, const Target& found, const Referrer& from) {
        auto& entry = out.caseOnly[path];
        entry.first = found.onDisk;
        entry.second.push_back(from);
        return entry.first;
    }

    void Local(const RefTarget& t, const Referrer& from) {
        using disk::EntryType;
        std::string path = t.path;
        if (!path.empty() && path.back() == '/') { // a folder link is satisfied by its start file
            const Target& folder = Find(path);
            if (folder.exact != EntryType::Folder) {
                if (folder.folded != EntryType::Folder) {
                    out.broken[path].push_back(from);
                    return;
                }
                path = CaseOnly(path, folder, from);
                if (path.back() != '/')
                    path += '/';
            }
            path += startName;
        } else if (Find(path).exact == EntryType::Folder) {
            return; // a folder named without its "/" is served through a redirect
        }
        const Target& file = Find(path);
        if (file.exact == EntryType::Regular) {
            Reach(path);
        } else if (file.folded == EntryType::Regular) {
            path = CaseOnly(path, file, from);
            Reach(path);
        } else {
            out.broken[path].push_back(from);
            return;
        }
        if (!t.fragment.empty() && IsPage(path))
            fragments.push_back({path + "#" + t.fragment, from});
    }

    void ReadNextPage() {
        PageRefs refs;
        std::string page = reader.Take(refs);
        out.pages.insert(page);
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
    disk::CacheScope cache;
    Checker c;
    c.root = root;
    c.startName = startName;
    c.Reach(startFile);
    while (c.reader.Pending())
        c.ReadNextPage();
    c.CheckFragments();
    c.FindOrphans();
    return std::move(c.out);
}
