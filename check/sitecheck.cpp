#include "check/sitecheck.h"

#include "check/browsertarget.h"
#include "check/movestub.h"
#include "check/pagecache.h"
#include "check/pagereader.h"
#include "check/unlisted.h"
#include "site/disk.h"
#include "sitemap/sitemapwriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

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
    if (t.onDisk == path)
        t.exact = t.folded;
    return t;
}

// Where a local reference lands: the file it reaches, or the target that is missing, and
// what along the way was found only without regard to case.
struct Landing {
    bool found = false;
    // Already reached by a reference, and by one that opens it: a reference met again to the
    // same target has nothing more to queue.
    bool reached = false, reachedOpening = false;
    std::string path; // the file reached, as spelled on disk; or the missing target
    std::vector<std::pair<std::string, std::string>> caseOnly; // as asked, as on disk
    std::string realKey;  // RealKey of the file reached, once asked
    std::string unlisted; // not found: the folder on the way that cannot be listed, if any
};

// A page's anchors, in order.
bool HasAnchor(const std::vector<std::string>& anchors, const std::string& name) {
    return std::binary_search(anchors.begin(), anchors.end(), name);
}

// Files that browsers, crawlers and servers ask for by name, with no page linking them.
bool IsWellKnownName(const std::string& name) {
    for (const char* known : {"robots.txt", "favicon.ico", "sitemap.xml", "humans.txt"})
        if (name == known)
            return true;
    return false;
}

struct Checker {
    std::string root;
    const CheckOptions& options;
    SiteCheck out;
    std::unordered_set<std::string> referenced; // files reached, as spelled on disk
    // The anchors of each page read, by its RealKey.
    // Held in order in one vector each, most names short enough to need no room of their own:
    // a page's copy is one allocation, not one for each name.
    std::unordered_map<std::string, std::vector<std::string>> anchorsOf;
    // A fragment to check once every page is read. A site's fragments are as many as its
    // references, and thousands name the same few pages: the pages, the named one and the
    // referrer, are numbers in `fragmentPages`, and the list grows without ever being copied.
    struct Fragment {
        uint32_t page, fromPage;
        int line, column;
        std::string name, raw; // the name decoded, and as written
        std::string text;      // the reference as written
    };
    std::deque<Fragment> fragments;
    std::vector<std::string> fragmentPages;
    std::unordered_map<std::string, uint32_t> fragmentPageNumbers;
    std::unordered_map<std::string, Target> looked;           // by path
    std::unordered_map<std::string, Landing> landed;          // by target
    std::unordered_map<std::string, std::string> realFolders; // folder -> its real path
    std::unordered_set<std::string> readKeys;                 // the pages queued, by RealKey
    // Gathered unsorted while pages are read, the most frequent work of a large site, and
    // sorted into `out` once at the end.
    std::unordered_map<std::string, std::vector<Referrer>> external;
    std::vector<std::string> pagesRead;
    PageReader reader;

    Checker(std::string r, const CheckOptions& o)
        : root(std::move(r)), options(o),
          reader(root, o.threads < 0 ? PageReader::DefaultThreads() : unsigned(o.threads),
                 o.siteUrls) {
        if (o.pages) {
            o.pages->Begin(root, o.siteUrls);
            reader.UseCache(o.pages);
        }
    }

    const Target& Find(const std::string& path) {
        auto it = looked.find(path);
        if (it == looked.end())
            it = looked.emplace(path, Look(path)).first;
        return it->second;
    }

    bool Stopped() const { return options.stop && options.stop->load(std::memory_order_relaxed); }

    bool Ignored(const std::string& target) const {
        if (options.ignore.empty())
            return false;
        std::string below = BelowRoot(target, root);
        for (const std::string& glob : options.ignore)
            if (fnmatch(glob.c_str(), below.c_str(), 0) == 0 ||
                fnmatch(glob.c_str(), target.c_str(), 0) == 0)
                return true;
        return false;
    }

    // Lands on `path` when it is a regular file with the exact spelling or, `exact` false,
    // one found only without regard to case, which is recorded.
    bool LandOnFile(const std::string& path, bool exact, Landing& l) {
        const Target& file = Find(path);
        if ((exact ? file.exact : file.folded) != disk::EntryType::Regular)
            return false;
        if (!exact)
            l.caseOnly.push_back({path, file.onDisk});
        l.path = exact ? path : file.onDisk;
        l.found = true;
        return true;
    }

    // A folder link, with or without its "/", is satisfied by the folder's start file; a
    // folder without one is reported as that missing file.
    Landing Land(const std::string& target) {
        using disk::EntryType;
        Landing l;
        l.path = target;
        std::string folder = target;
        if (options.cleanUrls && !target.empty() && target != root) {
            std::string page =
                (target.back() == '/' ? target.substr(0, target.size() - 1) : target) + ".html";
            if (target.back() != '/' &&
                (LandOnFile(target, true, l) || LandOnFile(target, false, l)))
                return l;
            if (LandOnFile(page, true, l) || LandOnFile(page, false, l))
                return l;
        }
        if (target.empty() || target.back() != '/') {
            if (LandOnFile(target, true, l) || LandOnFile(target, false, l))
                return l;
            if (Find(target).folded != EntryType::Folder)
                return l;
            folder += '/';
        }
        const Target& d = Find(folder);
        if (d.exact != EntryType::Folder) {
            if (d.folded != EntryType::Folder)
                return l;
            l.caseOnly.push_back({target, d.onDisk});
            folder = d.onDisk;
        }
        // The start name, else a name a web server serves a folder with; the exact spelling
        // of any before a spelling found only without regard to case.
        const std::string names[] = {options.startName, "index.html", "index.htm"};
        for (bool exact : {true, false})
            for (const std::string& name : names)
                if (LandOnFile(folder + name, exact, l))
                    return l;
        l.path = folder + options.startName;
        return l;
    }

    // A file by its folder's real path and its own name: a folder reached again through a
    // symbolic link (a loop, say) gives the same key, so its pages are read once; a linked
    // file keeps its own folder, against which its references resolve.
    const std::string& RealFolder(const std::string& folder) {
        auto it = realFolders.find(folder);
        if (it == realFolders.end()) {
            char* real =
                folder.size() < disk::kPathMax ? ::realpath(folder.c_str(), nullptr) : nullptr;
            it = realFolders.emplace(folder, real ? real : folder).first;
            std::free(real);
        }
        return it->second;
    }

    std::string RealKey(const std::string& path) {
        size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return path;
        std::string key = RealFolder(path.substr(0, slash));
        key.append(path, slash);
        return key;
    }

    // Pages and style sheets are read; an SVG document only where it opens as a document of
    // its own, as a shown image loads nothing.
    void Reach(const std::string& file, bool opens = false) {
        bool first = referenced.insert(file).second;
        bool read = IsPage(file) || IsStyleSheet(file) ? first : opens && IsSvg(file);
        if (read && readKeys.insert(RealKey(file)).second)
            reader.Add(file);
    }

    Landing& LandOnce(const std::string& target) {
        auto it = landed.find(target);
        if (it == landed.end()) {
            it = landed.emplace(target, Land(target)).first;
            if (!it->second.found)
                it->second.unlisted = UnlistedFolderOn(it->second.path, root);
        }
        return it->second;
    }

    // What is kept of a reference is copied, not taken from the page: the page was made on a
    // helper and is freed there, while a string taken from it would be freed here at the end,
    // each free waiting on the helper's allocator.
    void Local(const RefTarget& t, const std::string& page, const PageRef& r, bool checkFragment) {
        Landing& l = LandOnce(t.path);
        for (const auto& [asked, onDisk] : l.caseOnly) {
            auto& entry = out.caseOnly[asked];
            entry.first = onDisk;
            entry.second.push_back({page, r.line, r.text, r.column});
        }
        if (!l.found) {
            // Not found in a folder that cannot be listed: not known to be missing.
            if (!l.unlisted.empty())
                out.unreadable.try_emplace(l.path,
                                           BelowRoot(l.unlisted, root) + " can not be listed");
            else
                out.broken[l.path].push_back({page, r.line, r.text, r.column});
            return;
        }
        if (!l.reachedOpening && (r.opens || !l.reached)) {
            Reach(l.path, r.opens);
            l.reached = true;
            l.reachedOpening = r.opens;
        }
        // An SVG document opened or used has its ids checked, once it is read.
        if (checkFragment && (IsPage(l.path) || (r.opens && IsSvg(l.path))))
            AddFragment(l.path, t, page, r, &l);
    }

    uint32_t FragmentPage(const std::string& page) {
        auto [it, added] = fragmentPageNumbers.try_emplace(page, uint32_t(fragmentPages.size()));
        if (added)
            fragmentPages.push_back(page);
        return it->second;
    }

    // A fragment found at once among the anchors of a page read already is checked here: it
    // is never reported, and most fragments of a site are such.
    bool AnchorKnown(const std::string& target, const RefTarget& t, Landing* landing) {
        if (t.fragment.empty() || strcasecmp(t.fragment.c_str(), "top") == 0)
            return true; // "#" and "#top" go to the top of any page
        if (landing && landing->realKey.empty())
            landing->realKey = RealKey(target);
        auto it = anchorsOf.find(landing ? landing->realKey : RealKey(target));
        return it != anchorsOf.end() &&
               (HasAnchor(it->second, t.rawFragment) || HasAnchor(it->second, t.fragment));
    }

    // `landing`, when given, is where the reference landed on `target`.
    void AddFragment(const std::string& target, const RefTarget& t, const std::string& page,
                     const PageRef& r, Landing* landing = nullptr) {
        if (AnchorKnown(target, t, landing))
            return;
        fragments.push_back({FragmentPage(target), FragmentPage(page), r.line, r.column, t.fragment,
                             t.rawFragment, r.text});
    }

    void Reference(const std::string& page, const PageRef& r, const RefTarget& t) {
        if (t.kind == RefTarget::External) {
            if (options.listExternal && !Ignored(t.url))
                external[t.url].push_back({page, r.line, r.text, r.column});
        } else if (t.kind == RefTarget::Local && t.local) {
            if (!Ignored(t.path))
                out.local[t.path].push_back({page, r.line, r.text, r.column});
        } else if (t.kind == RefTarget::EmptySource) {
            out.broken[kEmptySource].push_back({page, r.line, "src=\"\"", r.column});
        } else if (t.kind == RefTarget::InPage) {
            if (!IsStyleSheet(page)) // url(#id) in a style sheet names no place in it
                AddFragment(page, t, page, r);
        } else if (t.kind == RefTarget::Local && Ignored(t.path)) {
            // Neither reported nor read; what it reaches is still referred to.
            const Landing& l = LandOnce(t.path);
            if (l.found)
                referenced.insert(l.path);
        } else if (t.kind == RefTarget::Local) {
            // A fragment named by a style sheet (an SVG filter, say) is no anchor of a page.
            bool checkFragment = !t.fragment.empty() && !IsStyleSheet(page) &&
                                 (options.ignore.empty() || !Ignored(t.path + "#" + t.fragment));
            Local(t, page, r, checkFragment);
        }
    }

    void ReadPages() {
        size_t read = 0;
        while (reader.Pending() && !Stopped()) {
            ParsedPage& page = reader.Take();
            pagesRead.push_back(page.path);
            // The anchors of a page not read to its end are not known: its fragments go unchecked.
            if (!page.error.empty())
                out.unreadable[page.path] = page.error;
            else
                anchorsOf[RealKey(page.path)].assign(page.refs.anchors.begin(), // copied, as above
                                                     page.refs.anchors.end());
            for (size_t i = 0; i < page.targets.size(); ++i)
                Reference(page.path, page.refs.refs[i], page.targets[i]);
            for (const PageRef& m : page.refs.hidingMarkup)
                out.markup[page.path].push_back({page.path, m.line, m.text, m.column});
            for (const PageRef& m : page.refs.missingMaps)
                out.anchors[page.path + m.text].push_back({page.path, m.line, m.text, m.column});
            if (options.progress && (++read % 64 == 0 || !reader.Pending()))
                options.progress(read, referenced.size());
        }
    }

    // What was gathered unsorted, into the sorted lists of the result: sorted first, so that
    // each insertion lands at the end of the tree.
    void Gathered() {
        std::sort(pagesRead.begin(), pagesRead.end());
        for (std::string& page : pagesRead)
            out.pages.emplace_hint(out.pages.end(), std::move(page));
        std::vector<std::pair<std::string, std::vector<Referrer>>> urls(
            std::make_move_iterator(external.begin()), std::make_move_iterator(external.end()));
        std::sort(urls.begin(), urls.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [url, from] : urls)
            out.external.emplace_hint(out.external.end(), std::move(url), std::move(from));
        pagesRead = {};
        external = {};
    }

    void CheckFragments() {
        for (const Fragment& f : fragments) {
            if (f.name.empty() || strcasecmp(f.name.c_str(), "top") == 0)
                continue; // "#" and "#top" go to the top of any page
            const std::string& page = fragmentPages[f.page];
            auto it = anchorsOf.find(RealKey(page)); // read once, under any of its paths
            // As a browser looks: the name as written first, then decoded.
            if (it != anchorsOf.end() && !HasAnchor(it->second, f.raw) &&
                !HasAnchor(it->second, f.name))
                out.anchors[page + "#" + f.name].push_back(
                    {fragmentPages[f.fromPage], f.line, f.text, f.column});
        }
    }

    // A well-known file in the root folder is no orphan.
    bool WellKnown(const std::string& path) const {
        return path.compare(0, root.size(), root) == 0 &&
               path.find('/', root.size()) == std::string::npos &&
               IsWellKnownName(path.substr(root.size()));
    }

    void FindOrphans() {
        // The referenced files by RealKey, each marked once the walk meets it.
        std::unordered_map<std::string, bool> reached;
        reached.reserve(referenced.size());
        for (const std::string& file : referenced)
            reached.emplace(RealKey(file), false);
        size_t met = 0;
        std::vector<std::string> links; // symbolic links on the walk that a reference reaches
        std::string folder, realFolder, key;
        std::error_code ec;
        auto walk = fs::recursive_directory_iterator(
            root, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && walk != fs::recursive_directory_iterator() && !Stopped();
             walk.increment(ec)) {
            std::string name = walk->path().filename().string();
            std::string path = walk->path().string();
            // Hidden entries, with all below hidden folders; and paths too long to name, as
            // the disk layer has them.
            if (name.rfind('.', 0) == 0 || path.size() >= disk::kPathMax) {
                if (walk->is_directory(ec))
                    walk.disable_recursion_pending();
                continue;
            }
            // The entries of one folder come together: its real path is looked up once.
            size_t slash = path.rfind('/');
            if (path.compare(0, slash, folder) != 0 || folder.size() != slash) {
                folder.assign(path, 0, slash);
                realFolder = RealFolder(folder);
            }
            key.assign(realFolder).append(path, slash);
            auto it = reached.find(key);
            if (it != reached.end() && !it->second) {
                it->second = true;
                ++met;
                if (walk->is_symlink(ec))
                    links.push_back(path);
            }
            if (it != reached.end() || !walk->is_regular_file(ec) || name == kSiteMapName ||
                WellKnown(path) || Ignored(path))
                continue;
            uint64_t size = walk->file_size(ec);
            // A page a move left to send readers on is meant to be reached only from outside.
            if (!ec && IsStubFile(path, size))
                continue;
            out.orphans.push_back({path, ec ? 0 : size, {}});
        }
        ClearLinkTargets(met == reached.size() ? links : ReferencedLinks());
        std::sort(out.orphans.begin(), out.orphans.end(),
                  [](const Orphan& a, const Orphan& b) { return a.path < b.path; });
    }

    // The referenced files that are symbolic links; asked of each, when some referenced file
    // lay outside the walk (below a hidden folder, say).
    std::vector<std::string> ReferencedLinks() const {
        std::vector<std::string> links;
        for (const std::string& file : referenced) {
            struct stat st {};
            if (::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                links.push_back(file);
        }
        return links;
    }

    // Reached through a symbolic link, the file it names is in use: no orphan.
    void ClearLinkTargets(const std::vector<std::string>& links) {
        if (links.empty())
            return;
        std::unordered_set<std::string> targets;
        for (const std::string& link : links) {
            char* real = ::realpath(link.c_str(), nullptr);
            if (real)
                targets.insert(real);
            std::free(real);
        }
        std::erase_if(out.orphans,
                      [&](const Orphan& o) { return targets.count(RealKey(o.path)) > 0; });
    }

    // Orphan pages are read too, so that a page reached only from orphans is marked as such.
    void MarkOrphansOfOrphans() {
        std::map<std::string, Orphan*> byKey;
        for (Orphan& o : out.orphans) {
            byKey[RealKey(o.path)] = &o;
            if (IsPage(o.path) || IsStyleSheet(o.path))
                reader.Add(o.path);
        }
        while (reader.Pending() && !Stopped()) {
            ParsedPage& read = reader.Take();
            const std::string& page = read.path;
            if (!read.error.empty())
                out.unreadable[page] = read.error;
            for (const RefTarget& t : read.targets) {
                if (t.kind != RefTarget::Local || t.local || Ignored(t.path))
                    continue;
                const Landing& l = LandOnce(t.path);
                auto it = l.found ? byKey.find(RealKey(l.path)) : byKey.end();
                if (it == byKey.end() || it->second->path == page)
                    continue;
                std::vector<std::string>& from = it->second->from;
                if (from.empty() || from.back() != page)
                    from.push_back(page);
            }
        }
    }
};

} // namespace

// A path as a glob that matches only itself.
std::string LiteralGlob(const std::string& path) {
    std::string glob;
    for (char c : path) {
        if (c == '*' || c == '?' || c == '[' || c == '\\')
            glob += '\\';
        glob += c;
    }
    return glob;
}

std::string BelowRoot(const std::string& path, const std::string& root) {
    return path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path;
}

SiteCheck CheckSite(const std::string& startFile, const std::string& root,
                    const CheckOptions& options) {
    disk::CacheScope cache;
    Checker c(root, options);
    // A start file named as the window's root file dialog takes it, below the root.
    c.Reach(startFile.empty() || startFile[0] == '/' ? startFile : root + startFile);
    c.ReadPages();
    c.Gathered();
    if (c.Stopped())
        return std::move(c.out);
    c.CheckFragments();
    c.FindOrphans();
    c.MarkOrphansOfOrphans();
    if (options.pages && !c.Stopped())
        options.pages->Sweep();
    return std::move(c.out);
}
