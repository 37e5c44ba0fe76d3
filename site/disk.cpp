#include "site/disk.h"

#include "site/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace disk {

// --- the real file system -------------------------------------------------------------------

EntryType FileSystem::Stat(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return EntryType::Missing;
    if (S_ISREG(st.st_mode))
        return EntryType::Regular;
    return S_ISDIR(st.st_mode) ? EntryType::Folder : EntryType::Special;
}

bool FileSystem::Identify(const std::string& path, uint64_t& device, uint64_t& inode) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    device = uint64_t(st.st_dev);
    inode = uint64_t(st.st_ino);
    return true;
}

bool FileSystem::List(const std::string& path, std::vector<RawEntry>& out) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir)
        return false;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir.get());
        if (!e)
            return errno == 0;
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        EntryType type = EntryType::Special;
        switch (e->d_type) {
        case DT_REG:
            type = EntryType::Regular;
            break;
        case DT_DIR:
            type = EntryType::Folder;
            break;
        case DT_LNK:
        case DT_UNKNOWN:
            type = EntryType::Missing;
            break; // not known: stat it when asked
        default:
            break;
        }
        out.push_back({std::move(name), type});
    }
}

int FileSystem::OpenRead(const std::string& path) {
    // O_NONBLOCK: opening a FIFO must never wait for a writer.
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

bool FileSystem::Describe(int fd, int64_t& size, bool& regular) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    regular = S_ISREG(st.st_mode);
    size = st.st_size;
    return true;
}

long FileSystem::Read(int fd, char* buf, size_t n) {
    for (;;) {
        ssize_t got = ::read(fd, buf, n);
        if (got >= 0 || errno != EINTR)
            return long(got);
    }
}

void* FileSystem::Map(int fd, size_t length) {
    void* mapping = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    ::madvise(mapping, length, MADV_SEQUENTIAL);
    return mapping;
}

void FileSystem::Unmap(void* mapping, size_t length) {
    ::munmap(mapping, length);
}

void FileSystem::Close(int fd) {
    ::close(fd);
}

namespace {

FileSystem g_realFs;
FileSystem* g_fs = &g_realFs;

std::string g_lowerRoot;
std::string g_spelledRoot;
std::string g_confineFolder; // the root folder as spelled, up to its last "/"

bool IsDotName(std::string_view s) {
    return s == "." || s == "..";
}

// One folder's entries, shared by every spelling that reaches the same folder on disk.
struct Listing {
    bool complete = false;
    std::vector<RawEntry> entries;
    // Entry numbers by name, open addressing: a slot holds an entry's number + 1, or 0 when
    // free. A folder of 100 000 files costs under a megabyte here.
    std::vector<uint32_t> exact;
    // Lower-cased name -> first match in byte order among the names with a capital letter; a
    // name without one is its own lower-cased form and is found in `exact`.
    std::unordered_map<std::string, size_t> folded;
    std::vector<std::string> ordered; // display order, hidden entries left out
    bool orderedReady = false;

    static constexpr size_t kNone = size_t(-1);
    void IndexNames();
    size_t FindExact(std::string_view name) const;
};

size_t NameHash(std::string_view name) {
    return std::hash<std::string_view>()(name);
}

void Listing::IndexNames() {
    if (entries.size() >= UINT32_MAX) { // cannot be numbered: what is beyond is asked for
        entries.resize(UINT32_MAX - 1);
        complete = false;
    }
    entries.shrink_to_fit();
    size_t size = 16;
    while (size < entries.size() * 2)
        size *= 2;
    exact.assign(size, 0);
    size_t mask = size - 1;
    for (size_t i = 0; i < entries.size(); ++i) {
        size_t slot = NameHash(entries[i].name) & mask;
        while (exact[slot] && entries[exact[slot] - 1].name != entries[i].name)
            slot = (slot + 1) & mask;
        if (!exact[slot]) // a name listed twice keeps its first entry
            exact[slot] = uint32_t(i + 1);
    }
}

size_t Listing::FindExact(std::string_view name) const {
    if (exact.empty())
        return kNone;
    size_t mask = exact.size() - 1;
    for (size_t slot = NameHash(name) & mask; exact[slot]; slot = (slot + 1) & mask)
        if (entries[exact[slot] - 1].name == name)
            return exact[slot] - 1;
    return kNone;
}

// One component of a mapped folder path, as a tree: a node holds its own component only, so a
// path of n components costs n nodes, not n prefixes. Only the components directly inside a
// folder get a node; what lies below a missing component or a file is missing too.
struct DirNode {
    const DirNode* parent = nullptr; // null for the two tops, "/" and the current folder
    std::string key;                 // the component as the model spells it
    std::string spelled;             // as on disk, when it differs from key
    EntryType type = EntryType::Missing;
    bool viaLink = false;    // reached through "." or ".." or an entry that may be a link
    int8_t inside = -1;      // real location within the root folder: -1 not yet known
    uint32_t onDiskSize = 0; // length of the on-disk spelling, trailing "/" included
    Listing* listing = nullptr;

    const std::string& Name() const { return spelled.empty() ? key : spelled; }
};

// A folder path mapped as far as the disk has folders: `node`, then the components from
// `restFrom` of the path, which name nothing.
struct DirRef {
    const DirNode* node; // null: below a root spelling that names nothing
    size_t restFrom;
};

bool NamesNothing(const DirRef& ref, const std::string& dir) {
    return !ref.node || ref.restFrom < dir.size();
}

struct ChildKey {
    const DirNode* parent;
    std::string_view name;
    bool operator==(const ChildKey& o) const { return parent == o.parent && name == o.name; }
};

struct ChildHash {
    size_t operator()(const ChildKey& k) const {
        return std::hash<std::string_view>()(k.name) ^
               (std::hash<const void*>()(k.parent) * 0x9e3779b97f4a7c15ULL);
    }
};

// Calls fn(component, end) for every non-empty component of `s` from `from`.
template <typename Fn> void ForEachComponent(std::string_view s, size_t from, Fn fn) {
    while (from < s.size()) {
        size_t slash = s.find('/', from);
        size_t end = slash == std::string_view::npos ? s.size() : slash;
        if (end > from && !fn(s.substr(from, end - from), end))
            return;
        from = end + 1;
    }
}

class Cache {
public:
    Cache();
    DirRef MapDir(const std::string& dir);
    std::string OnDisk(const DirNode* node) const;
    std::string OnDisk(const std::string& dir, const DirRef& ref) const;
    Listing& ListingOf(DirNode* node, const std::string& onDisk);
    // Looks `name` up in the folder `parent`; sets the on-disk name and returns its type.
    // `viaLink` is set when the entry may be a symbolic link.
    EntryType Lookup(const DirNode* parent, std::string_view name, std::string& onDiskName,
                     bool* viaLink = nullptr);
    EntryType TypeOfPath(const std::string& path);
    bool Inside(const DirNode* node);
    bool RealPathInside(const std::string& onDisk);

private:
    DirNode* Child(const DirNode* parent, std::string_view name);
    DirRef Descend(const DirNode* node, const std::string& dir, size_t from);

    std::deque<DirNode> m_nodes;
    std::unordered_map<ChildKey, DirNode*, ChildHash> m_children;
    // Types of entries that may be links, per folder spelling: a link's target is reached or
    // not depending on the whole path (the system follows only so many links in one path).
    std::unordered_map<ChildKey, EntryType, ChildHash> m_linkTypes;
    std::unordered_map<std::string, std::unique_ptr<Listing>> m_listings; // by folder identity
    DirNode* m_top;
    DirNode* m_current;
    bool m_bSpelledRoot = false;  // the root is reached by the user's spelling of it
    DirRef m_rootRef{nullptr, 0}; // that spelling, mapped
    // The last folder mapped, and the node reached after each of its components.
    struct Step {
        size_t end;
        const DirNode* node;
    };
    std::string m_lastDir;
    int m_lastStart = -1;
    std::vector<Step> m_steps;
    std::optional<std::string> m_realRoot;
    std::string m_typeDir, m_typeName, m_typeOnDiskName; // TypeOfPath's
};

// Each thread has its own cache: a check on a worker thread and the window's own look-ups
// never share one.
thread_local Cache* g_cache = nullptr;
thread_local int g_cacheDepth = 0;

Cache::Cache() {
    m_top = &m_nodes.emplace_back();
    m_top->type = EntryType::Folder;
    m_top->onDiskSize = 1;
    m_current = &m_nodes.emplace_back();
    m_current->type = EntryType::Folder;
    if (!g_lowerRoot.empty() && g_spelledRoot != g_lowerRoot) {
        m_rootRef = MapDir(g_spelledRoot);
        m_bSpelledRoot = true;
    }
}

std::string Cache::OnDisk(const DirNode* node) const {
    std::vector<const DirNode*> chain;
    for (const DirNode* n = node; n->parent; n = n->parent)
        chain.push_back(n);
    const DirNode* top = chain.empty() ? node : chain.back()->parent;
    std::string out = top == m_top ? "/" : "";
    out.reserve(node->onDiskSize);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        out += (*it)->Name();
        out += '/';
    }
    return out;
}

std::string Cache::OnDisk(const std::string& dir, const DirRef& ref) const {
    std::string out = ref.node ? OnDisk(ref.node) : OnDisk(g_spelledRoot, m_rootRef);
    ForEachComponent(dir, ref.restFrom, [&](std::string_view c, size_t) {
        out.append(c);
        out += '/';
        return true;
    });
    return out;
}

DirNode* Cache::Child(const DirNode* parent, std::string_view name) {
    auto found = m_children.find({parent, name});
    if (found != m_children.end())
        return found->second;
    DirNode& node = m_nodes.emplace_back();
    node.parent = parent;
    node.key.assign(name);
    std::string onDiskName;
    node.type = Lookup(parent, name, onDiskName, &node.viaLink);
    if (onDiskName != node.key)
        node.spelled = std::move(onDiskName);
    size_t size = parent->onDiskSize + node.Name().size() + 1;
    node.onDiskSize = uint32_t(std::min<size_t>(size, UINT32_MAX));
    m_children.emplace(ChildKey{parent, node.key}, &node);
    return &node;
}

DirRef Cache::Descend(const DirNode* node, const std::string& dir, size_t from) {
    size_t restFrom = dir.size();
    ForEachComponent(dir, from, [&](std::string_view c, size_t end) {
        if (node->type != EntryType::Folder) {
            restFrom = end - c.size();
            return false;
        }
        node = Child(node, c);
        m_steps.push_back({end, node});
        return true;
    });
    return {node, restFrom};
}

DirRef Cache::MapDir(const std::string& dir) {
    // Where the walk starts: the user's spelling of the root, "/" or the current folder.
    int start = 2;
    size_t from = 0;
    const DirNode* node = m_current;
    if (m_bSpelledRoot && dir.compare(0, g_lowerRoot.size(), g_lowerRoot) == 0) {
        if (NamesNothing(m_rootRef, g_spelledRoot))
            return {nullptr, g_lowerRoot.size()};
        start = 0;
        from = g_lowerRoot.size();
        node = m_rootRef.node;
    } else if (!dir.empty() && dir[0] == '/') {
        start = 1;
        node = m_top;
    }
    // Consecutive calls mostly share a long leading part with the last: walk on from there.
    if (start == m_lastStart && !m_steps.empty()) {
        size_t common = 0, n = std::min(dir.size(), m_lastDir.size());
        while (common < n && dir[common] == m_lastDir[common])
            ++common;
        auto step = std::upper_bound(m_steps.begin(), m_steps.end(), common,
                                     [](size_t c, const Step& s) { return c < s.end; });
        while (step != m_steps.begin()) {
            --step;
            if (step->end == dir.size() || dir[step->end] == '/')
                break;
        }
        m_steps.erase(step + 1, m_steps.end());
        node = step->node;
        from = step->end;
    } else {
        m_steps.clear();
        m_steps.push_back({from, node});
    }
    m_lastStart = start;
    m_lastDir = dir;
    return Descend(node, dir, from);
}

Listing& Cache::ListingOf(DirNode* node, const std::string& onDisk) {
    if (node->listing)
        return *node->listing;
    // The same folder reached under another spelling ("a/../a/", a link) shares one listing.
    std::string key;
    uint64_t device = 0, inode = 0;
    if (onDisk.size() < kPathMax && g_fs->Identify(onDisk.empty() ? "." : onDisk, device, inode)) {
        key.assign(1, '\0');
        key.append(reinterpret_cast<const char*>(&device), sizeof device);
        key.append(reinterpret_cast<const char*>(&inode), sizeof inode);
    } else {
        key = onDisk;
    }
    std::unique_ptr<Listing>& slot = m_listings[key];
    if (!slot) {
        slot = std::make_unique<Listing>();
        Listing& l = *slot;
        if (onDisk.size() < kPathMax)
            l.complete = g_fs->List(onDisk.empty() ? "." : onDisk, l.entries);
        l.IndexNames();
        for (size_t i = 0; i < l.entries.size(); ++i) {
            const std::string& name = l.entries[i].name;
            if (std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
                continue;
            std::string lower = name;
            ToLowerAscii(lower);
            auto [it, added] = l.folded.emplace(std::move(lower), i);
            if (!added && name < l.entries[it->second].name)
                it->second = i;
        }
    }
    node->listing = slot.get();
    return *slot;
}

EntryType Cache::Lookup(const DirNode* parent, std::string_view name, std::string& onDiskName,
                        bool* viaLink) {
    onDiskName.assign(name);
    if (viaLink)
        *viaLink = true;
    if (parent->type != EntryType::Folder)
        return EntryType::Missing;
    if (parent->onDiskSize + name.size() >= kPathMax)
        return EntryType::Missing;
    std::string dirOnDisk; // built only when the system must be asked
    auto onDisk = [&]() -> const std::string& {
        if (dirOnDisk.empty())
            dirOnDisk = OnDisk(parent);
        return dirOnDisk;
    };
    if (IsDotName(name))
        return g_fs->Stat(onDisk() + onDiskName);
    Listing& l =
        parent->listing ? *parent->listing : ListingOf(const_cast<DirNode*>(parent), onDisk());
    size_t index = l.FindExact(name);
    if (index == Listing::kNone) {
        std::string lower(name);
        ToLowerAscii(lower);
        // The first in byte order of the names that match without regard to case: the one
        // without capitals, or the first of those with.
        size_t plain = l.FindExact(lower);
        auto folded = l.folded.find(lower);
        if (plain == Listing::kNone && folded == l.folded.end())
            return l.complete ? EntryType::Missing : g_fs->Stat(onDisk() + onDiskName);
        if (folded == l.folded.end())
            index = plain;
        else if (plain == Listing::kNone)
            index = folded->second;
        else
            index = std::min(plain, folded->second, [&](size_t a, size_t b) {
                return l.entries[a].name < l.entries[b].name;
            });
    }
    const RawEntry& entry = l.entries[index];
    onDiskName = entry.name;
    if (parent->onDiskSize + entry.name.size() >= kPathMax)
        return EntryType::Missing;
    if (entry.type != EntryType::Missing) {
        if (viaLink)
            *viaLink = false;
        return entry.type;
    }
    // A link or an unknown type: asked once for this spelling of the folder.
    auto [known, added] = m_linkTypes.emplace(ChildKey{parent, entry.name}, EntryType::Missing);
    if (added)
        known->second = g_fs->Stat(onDisk() + entry.name); // Missing: a dangling link
    return known->second;
}

void SplitPath(const std::string& path, std::string& dir, std::string& name) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        dir.clear();
        name = path;
    } else {
        dir.assign(path, 0, slash + 1);
        name.assign(path, slash + 1);
    }
}

EntryType Cache::TypeOfPath(const std::string& path) {
    // Asked for every reference: the buffers are the cache's, kept from one call to the next.
    std::string& dir = m_typeDir;
    std::string& name = m_typeName;
    SplitPath(path, dir, name);
    DirRef d = MapDir(dir);
    if (NamesNothing(d, dir))
        return EntryType::Missing;
    if (name.empty()) {
        bool nameable = d.node->onDiskSize < kPathMax;
        return d.node->type == EntryType::Folder && nameable ? EntryType::Folder
                                                             : EntryType::Missing;
    }
    return Lookup(d.node, name, m_typeOnDiskName);
}

bool Cache::RealPathInside(const std::string& onDisk) {
    if (!m_realRoot) {
        std::string folder = g_confineFolder.empty() ? "." : g_confineFolder;
        std::unique_ptr<char, void (*)(void*)> real(::realpath(folder.c_str(), nullptr), std::free);
        m_realRoot = real ? std::string(real.get()) : std::string();
    }
    if (m_realRoot->empty())
        return true; // no root folder to keep to
    std::unique_ptr<char, void (*)(void*)> real(
        ::realpath(onDisk.empty() ? "." : onDisk.c_str(), nullptr), std::free);
    if (!real)
        return false;
    std::string_view r(real.get());
    const std::string& root = *m_realRoot;
    if (root == "/")
        return true;
    return r.compare(0, root.size(), root) == 0 &&
           (r.size() == root.size() || r[root.size()] == '/');
}

bool Cache::Inside(const DirNode* node) {
    // Inside the root: the root itself, or a plain entry of a folder inside it; anything
    // reached through "..", "." or a link is asked of the system.
    std::vector<DirNode*> chain;
    for (DirNode* n = const_cast<DirNode*>(node); n->inside < 0;
         n = const_cast<DirNode*>(n->parent)) {
        chain.push_back(n);
        if (!n->parent)
            break;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        DirNode* n = *it;
        if (n->parent && n->parent->inside == 1 && !n->viaLink && n->type == EntryType::Folder)
            n->inside = 1;
        else
            n->inside = RealPathInside(OnDisk(n)) ? 1 : 0;
    }
    return node->inside == 1;
}

// Runs `fn` with the live cache, or with one made for this call alone.
template <typename Fn> auto WithCache(Fn fn) {
    if (g_cache)
        return fn(*g_cache);
    Cache once;
    return fn(once);
}

} // namespace

FileSystem& CurrentFileSystem() {
    return *g_fs;
}
void SetFileSystem(FileSystem* fs) {
    g_fs = fs ? fs : &g_realFs;
}
bool UsingRealFileSystem() {
    return g_fs == &g_realFs;
}

CacheScope::CacheScope() {
    if (g_cacheDepth++ == 0)
        g_cache = new Cache;
}

CacheScope::~CacheScope() {
    if (--g_cacheDepth == 0) {
        delete g_cache;
        g_cache = nullptr;
    }
}

void SetRootSpelling(const std::string& lowerRoot, const std::string& spelledRoot) {
    bool usable = !lowerRoot.empty() && lowerRoot.back() == '/' &&
                  EqualsIgnoreAsciiCase(lowerRoot, spelledRoot);
    g_lowerRoot = usable ? lowerRoot : std::string();
    g_spelledRoot = usable ? spelledRoot : std::string();
    g_confineFolder = spelledRoot.substr(0, spelledRoot.rfind('/') + 1);
}

std::string OnDiskPath(const std::string& path) {
    return WithCache([&](Cache& c) {
        std::string dir, name;
        SplitPath(path, dir, name);
        DirRef d = c.MapDir(dir);
        std::string onDisk = c.OnDisk(dir, d);
        if (NamesNothing(d, dir))
            return onDisk + name;
        std::string onDiskName;
        c.Lookup(d.node, name, onDiskName);
        return onDisk + onDiskName;
    });
}

std::string SpelledPath(const std::string& path) {
    if (g_lowerRoot.empty() || path.compare(0, g_lowerRoot.size(), g_lowerRoot) != 0)
        return path;
    return g_spelledRoot + path.substr(g_lowerRoot.size());
}

EntryType TypeOf(const std::string& path) {
    return WithCache([&](Cache& c) { return c.TypeOfPath(path); });
}

bool Exists(const std::string& path) {
    return TypeOf(path) != EntryType::Missing;
}

bool WithinRoot(const std::string& path) {
    return WithCache([&](Cache& c) {
        std::string dir, name;
        SplitPath(path, dir, name);
        DirRef d = c.MapDir(dir);
        if (NamesNothing(d, dir))
            return true; // names nothing: there is nothing to read
        if (name.empty())
            return c.Inside(d.node);
        std::string onDiskName;
        bool viaLink = true;
        EntryType type = c.Lookup(d.node, name, onDiskName, &viaLink);
        if (type == EntryType::Missing)
            return true;
        if (!viaLink && c.Inside(d.node))
            return true;
        return c.RealPathInside(c.OnDisk(d.node) + onDiskName);
    });
}

bool ListingLess(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 32);
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b; // equal but for case: raw bytes decide
}

bool ListFolder(const std::string& path, std::vector<std::string>& names) {
    return WithCache([&](Cache& c) {
        std::string dir = path;
        if (dir.empty() || dir.back() != '/')
            dir += '/';
        DirRef d = c.MapDir(dir);
        if (NamesNothing(d, dir) || d.node->type != EntryType::Folder)
            return false;
        Listing& l = c.ListingOf(const_cast<DirNode*>(d.node), c.OnDisk(d.node));
        if (!l.orderedReady) {
            for (const RawEntry& e : l.entries)
                if (e.name.empty() || e.name[0] != '.')
                    l.ordered.push_back(e.name);
            std::sort(l.ordered.begin(), l.ordered.end(), ListingLess);
            l.orderedReady = true;
        }
        names = l.ordered;
        return l.complete;
    });
}

// --- page files ------------------------------------------------------------------------------

namespace {

// Opens a regular file named by its spelling on disk; -1 for anything else, which is not kept
// open, with `missing` set when nothing has that name.
int OpenRegular(const std::string& onDisk, int64_t& size, bool* missing = nullptr) {
    if (onDisk.size() >= kPathMax)
        return -1;
    int fd = g_fs->OpenRead(onDisk);
    if (fd < 0) {
        if (missing)
            *missing = errno == ENOENT;
        return -1;
    }
    bool regular = false;
    if (!g_fs->Describe(fd, size, regular) || !regular) {
        g_fs->Close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool File::Open(const std::string& path) {
    Close();
    if (TypeOf(path) != EntryType::Regular)
        return false;
    return OpenOnDisk(OnDiskPath(path));
}

bool File::OpenOnDisk(const std::string& onDiskPath) {
    Close();
    int64_t size = 0;
    int fd = OpenRegular(onDiskPath, size);
    if (fd < 0)
        return false;
    m_fd = fd;
    m_nLength = size;
    return true;
}

bool File::Adopt(int fd) {
    Close();
    if (fd < 0)
        return false;
    int64_t size = 0;
    bool regular = false;
    if (!g_fs->Describe(fd, size, regular) || !regular) {
        g_fs->Close(fd);
        return false;
    }
    m_fd = fd;
    m_nLength = size;
    return true;
}

void* File::Map(size_t length) {
    return m_fd >= 0 && length > 0 ? g_fs->Map(m_fd, length) : nullptr;
}

size_t File::Read(char* buf, size_t n) {
    size_t done = 0;
    while (m_fd >= 0 && done < n) {
        long got = g_fs->Read(m_fd, buf + done, n - done);
        if (got <= 0)
            break;
        done += size_t(got);
    }
    return done;
}

ReadResult ReadRegularFile(const std::string& onDiskPath, std::string& text,
                           const ReadRules& rules) {
    text.clear();
    int64_t size = 0;
    bool missing = false;
    int fd = OpenRegular(onDiskPath, size, &missing);
    if (fd < 0)
        return missing ? ReadResult::Missing : ReadResult::Failed;
    if (size > 0)
        text.reserve(size_t(size) + rules.spare);
    thread_local std::vector<char> buf(1 << 16);
    bool failed = false;
    for (int64_t left = size; rules.toEnd || left > 0;) {
        size_t want = rules.toEnd ? buf.size() : size_t(std::min(left, int64_t(buf.size())));
        long got = g_fs->Read(fd, buf.data(), want);
        if (got <= 0) {
            failed = got < 0 && !rules.keepOnError;
            break;
        }
        text.append(buf.data(), size_t(got));
        left -= got;
    }
    g_fs->Close(fd);
    if (failed) {
        text.clear();
        return ReadResult::Failed;
    }
    return ReadResult::Read;
}

bool ReadWholeFile(const std::string& onDiskPath, std::string& text) {
    return ReadRegularFile(onDiskPath, text) == ReadResult::Read;
}

void File::Close() {
    if (m_fd >= 0)
        g_fs->Close(m_fd);
    m_fd = -1;
    m_nLength = 0;
}

} // namespace disk
