#include "site/disk.h"

#include "site/paths.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <memory_resource>
#include <string_view>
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

void FileSystem::Close(int fd) {
    ::close(fd);
}

namespace {

FileSystem g_realFs;
FileSystem* g_fs = &g_realFs;

std::string g_lowerRoot;
std::string g_spelledRoot;

struct Listing {
    bool complete = false;
    std::vector<RawEntry> entries;
    std::unordered_map<std::string, size_t> exact;  // name -> entry
    std::unordered_map<std::string, size_t> folded; // lower-cased name -> first match in byte order
    std::vector<std::string> ordered;               // display order, hidden entries left out
    bool orderedReady = false;
};

struct MappedDir {
    std::string onDisk; // ends in "/", or empty for the current folder
    EntryType type;
};

bool IsDotName(const std::string& s) {
    return s == "." || s == "..";
}

// Hash for lookups by std::string or string_view without making a key first.
struct PathHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

struct PathEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

template <typename T>
using PathMap = std::pmr::unordered_map<std::pmr::string, T, PathHash, PathEqual>;

class Cache {
public:
    const MappedDir& MapDir(const std::string& dir);
    Listing& ListingOf(const std::string& onDiskDir);
    // Looks `name` up in the folder `parent`; sets the on-disk name and returns its type.
    EntryType Lookup(const MappedDir& parent, const std::string& name, std::string& onDiskName);
    // Type of a whole path, remembered: the scan asks again for every repeat.
    EntryType TypeOfPath(const std::string& path);

private:
    const MappedDir* Known(const std::string& dir);
    EntryType TypeOfEntry(const std::string& onDiskDir, RawEntry& entry);

    std::unordered_map<std::string, Listing> m_listings; // by on-disk folder
    // Keys live in an arena that goes as a whole with the cache.
    std::pmr::monotonic_buffer_resource m_arena{1 << 16};
    PathMap<MappedDir> m_dirs{&m_arena};  // by model folder
    PathMap<EntryType> m_types{&m_arena}; // by model path
    const MappedDir m_current{"", EntryType::Folder};
    const MappedDir m_top{"/", EntryType::Folder};
};

Cache* g_cache = nullptr;
int g_cacheDepth = 0;

// The folder above `dir` (which ends in "/"), and the last component of `dir`.
void SplitDir(const std::string& dir, std::string& parent, std::string& last) {
    size_t end = dir.size();
    while (end > 0 && dir[end - 1] == '/')
        --end;
    size_t slash = dir.rfind('/', end == 0 ? 0 : end - 1);
    if (end == 0) {
        parent.assign(dir.empty() ? 0 : 1, '/');
        last.clear();
    } else if (slash == std::string::npos) {
        parent.clear();
        last = dir.substr(0, end);
    } else {
        parent = dir.substr(0, slash + 1);
        last = dir.substr(slash + 1, end - slash - 1);
    }
}

const MappedDir* Cache::Known(const std::string& dir) {
    if (dir.empty())
        return &m_current;
    if (dir.find_first_not_of('/') == std::string::npos)
        return &m_top;
    auto it = m_dirs.find(dir);
    return it == m_dirs.end() ? nullptr : &it->second;
}

const MappedDir& Cache::MapDir(const std::string& dir) {
    if (const MappedDir* known = Known(dir))
        return *known;
    // Walk up to the nearest folder already mapped, then map downwards one component at a time.
    std::vector<std::string> chain;
    std::string cur = dir;
    const MappedDir* base = nullptr;
    for (;;) {
        if ((base = Known(cur)))
            break;
        if (!g_lowerRoot.empty() && cur == g_lowerRoot && g_spelledRoot != g_lowerRoot) {
            MappedDir spelled = MapDir(g_spelledRoot);
            base = &(m_dirs[std::pmr::string(cur, &m_arena)] = spelled);
            break;
        }
        chain.push_back(cur);
        std::string parent, last;
        SplitDir(cur, parent, last);
        cur = parent;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        std::string parent, last;
        SplitDir(*it, parent, last);
        MappedDir mapped;
        if (last.empty()) {
            mapped = *base;
        } else {
            std::string name;
            EntryType type = Lookup(*base, last, name);
            mapped.onDisk = base->onDisk + name + "/";
            mapped.type = type;
        }
        base = &(m_dirs[std::pmr::string(*it, &m_arena)] = std::move(mapped));
    }
    return *base;
}

Listing& Cache::ListingOf(const std::string& onDiskDir) {
    auto found = m_listings.find(onDiskDir);
    if (found != m_listings.end())
        return found->second;
    Listing& l = m_listings[onDiskDir];
    if (onDiskDir.size() < kPathMax)
        l.complete = g_fs->List(onDiskDir.empty() ? "." : onDiskDir, l.entries);
    l.exact.reserve(l.entries.size());
    for (size_t i = 0; i < l.entries.size(); ++i) {
        const std::string& name = l.entries[i].name;
        l.exact.emplace(name, i);
        std::string lower = name;
        ToLowerAscii(lower);
        auto [it, added] = l.folded.emplace(std::move(lower), i);
        if (!added && name < l.entries[it->second].name)
            it->second = i;
    }
    return l;
}

EntryType Cache::TypeOfEntry(const std::string& onDiskDir, RawEntry& entry) {
    if (entry.type == EntryType::Missing && !entry.statted) { // a link or an unknown type
        entry.type = g_fs->Stat(onDiskDir + entry.name);      // Missing: a dangling link
        entry.statted = true;
    }
    return entry.type;
}

EntryType Cache::Lookup(const MappedDir& parent, const std::string& name, std::string& onDiskName) {
    onDiskName = name;
    if (parent.type != EntryType::Folder)
        return EntryType::Missing;
    std::string full = parent.onDisk + name;
    if (full.size() >= kPathMax)
        return EntryType::Missing;
    if (IsDotName(name))
        return g_fs->Stat(full);
    Listing& l = ListingOf(parent.onDisk);
    auto it = l.exact.find(name);
    if (it == l.exact.end()) {
        std::string lower = name;
        ToLowerAscii(lower);
        it = l.folded.find(lower);
        if (it == l.folded.end())
            return l.complete ? EntryType::Missing : g_fs->Stat(full);
    }
    RawEntry& entry = l.entries[it->second];
    onDiskName = entry.name;
    if (parent.onDisk.size() + entry.name.size() >= kPathMax)
        return EntryType::Missing;
    return TypeOfEntry(parent.onDisk, entry);
}

void SplitPath(const std::string& path, std::string& dir, std::string& name) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        dir.clear();
        name = path;
    } else {
        dir = path.substr(0, slash + 1);
        name = path.substr(slash + 1);
    }
}

EntryType Cache::TypeOfPath(const std::string& path) {
    auto known = m_types.find(path);
    if (known != m_types.end())
        return known->second;
    std::string dir, name;
    SplitPath(path, dir, name);
    const MappedDir& d = MapDir(dir);
    EntryType type;
    if (name.empty()) {
        bool nameable = d.onDisk.size() < kPathMax;
        type = d.type == EntryType::Folder && nameable ? EntryType::Folder : EntryType::Missing;
    } else {
        std::string onDiskName;
        type = Lookup(d, name, onDiskName);
    }
    m_types.emplace(std::pmr::string(path, &m_arena), type);
    return type;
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
}

std::string OnDiskPath(const std::string& path) {
    return WithCache([&](Cache& c) {
        std::string dir, name;
        SplitPath(path, dir, name);
        const MappedDir& d = c.MapDir(dir);
        std::string onDiskName;
        c.Lookup(d, name, onDiskName);
        return d.onDisk + onDiskName;
    });
}

EntryType TypeOf(const std::string& path) {
    return WithCache([&](Cache& c) { return c.TypeOfPath(path); });
}

bool Exists(const std::string& path) {
    return TypeOf(path) != EntryType::Missing;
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
        const MappedDir& d = c.MapDir(dir);
        if (d.type != EntryType::Folder)
            return false;
        Listing& l = c.ListingOf(d.onDisk);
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
// open.
int OpenRegular(const std::string& onDisk, int64_t& size) {
    int fd = onDisk.size() < kPathMax ? g_fs->OpenRead(onDisk) : -1;
    if (fd < 0)
        return -1;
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
    int64_t size = 0;
    int fd = OpenRegular(OnDiskPath(path), size);
    if (fd < 0)
        return false;
    m_fd = fd;
    m_nLength = size;
    return true;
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

bool ReadFileInChunks(const std::string& onDiskPath, ChunkSink& sink) {
    int64_t size = 0;
    int fd = OpenRegular(onDiskPath, size);
    if (fd < 0)
        return false;
    thread_local std::vector<char> buf(1 << 16);
    for (int64_t left = size; left > 0;) {
        long got = g_fs->Read(fd, buf.data(), size_t(std::min<int64_t>(left, buf.size())));
        if (got <= 0)
            break;
        sink.Take(buf.data(), size_t(got));
        left -= got;
    }
    g_fs->Close(fd);
    return true;
}

bool ReadWholeFile(const std::string& onDiskPath, std::string& text) {
    struct Append : ChunkSink {
        std::string& text;
        explicit Append(std::string& t) : text(t) {}
        void Take(const char* data, size_t size) override { text.append(data, size); }
    } append(text);
    text.clear();
    return ReadFileInChunks(onDiskPath, append);
}

void File::Close() {
    if (m_fd >= 0)
        g_fs->Close(m_fd);
    m_fd = -1;
    m_nLength = 0;
}

} // namespace disk
