#pragma once

// The disk layer: every existence test, page open and folder listing of the scan goes through it.
// The model holds its paths in lower case; here a path is mapped to its spelling on disk, one
// component at a time: the exact name if it exists, else the one entry whose name matches without
// regard to ASCII case, else (several match) the first of those in byte order.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace disk {

enum class EntryType { Missing, Regular, Folder, Special };

// A path of this many bytes or more cannot be named to the system: it does not exist.
constexpr size_t kPathMax = 4096;

struct RawEntry {
    std::string name;
    EntryType type; // Missing here means "not known from the listing" (a link, say): ask Stat
};

// What the disk layer needs of the operating system. Tests install their own to inject faults.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Type of what the path names, symbolic links followed.
    virtual EntryType Stat(const std::string& path);
    // Device and inode of what the path names, links followed; false on error. A folder
    // reached under several spellings is listed once.
    virtual bool Identify(const std::string& path, uint64_t& device, uint64_t& inode);
    // Appends the folder's entries ("." and ".." left out); false if the listing failed, at
    // once or part way.
    virtual bool List(const std::string& path, std::vector<RawEntry>& out);
    // Opens for reading without blocking on special files; returns a descriptor or -1.
    virtual int OpenRead(const std::string& path);
    // Size and type of an open file; false on error.
    virtual bool Describe(int fd, int64_t& size, bool& regular);
    // Reads up to n bytes; returns the count, 0 at the end, -1 on error.
    virtual long Read(int fd, char* buf, size_t n);
    // Maps the first `length` bytes read-only; null on error. Unmap gives them back.
    virtual void* Map(int fd, size_t length);
    virtual void Unmap(void* mapping, size_t length);
    virtual void Close(int fd);
};

FileSystem& CurrentFileSystem();
// Installs a file system for tests; nullptr puts the real one back.
void SetFileSystem(FileSystem* fs);
// True while no test has installed a file system of its own.
bool UsingRealFileSystem();

// While a CacheScope lives, folder listings and resolved spellings are kept and reused; the
// scan opens one so that every test after the first costs a few hash lookups. The cache holds
// one record per path component mapped and one listing per folder on disk, however many
// spellings reach it, so its size grows with the input, never with its square. Without a
// scope, each call looks at the disk afresh. The cache belongs to the thread that opened
// the scope.
class CacheScope {
public:
    CacheScope();
    ~CacheScope();
    CacheScope(const CacheScope&) = delete;
    CacheScope& operator=(const CacheScope&) = delete;
};

// The model keeps the root folder in lower case; the user's own spelling of it is used to
// reach the disk, so a root like /home/Alice/Site/ is found even beside a /home/alice/.
void SetRootSpelling(const std::string& lowerRoot, const std::string& spelledRoot);

std::string OnDiskPath(const std::string& path);
// A guess at the spelling on disk that needs no disk nor cache, for any thread: the root as
// the user spelled it, the rest of the path as it is. It names the file OnDiskPath names
// whenever the site's own names are in lower case.
std::string SpelledPath(const std::string& path);
EntryType TypeOf(const std::string& path);
bool Exists(const std::string& path);

// True unless the real location of what the path names (links, "." and ".." resolved) lies
// outside the root folder given to SetRootSpelling: the scan neither opens nor lists such a
// page or folder, whatever the reference that leads there.
bool WithinRoot(const std::string& path);

// The folder's entries in display order: ascending by name with ASCII letters compared as
// upper case, ties broken by the raw bytes; hidden entries (a leading ".") left out.
// Returns false when the folder could not be listed, or not to its end.
bool ListFolder(const std::string& path, std::vector<std::string>& names);

// Listing order of decision 2, exposed for tests.
bool ListingLess(const std::string& a, const std::string& b);

// How ReadRegularFile reads: a page is read as far as the size it had when opened, and keeps
// what came before a read error; the settings file is read to its end, and one read error makes
// the whole read fail rather than leave half a file to be written back.
struct ReadRules {
    bool toEnd = false;      // read on past the size found at opening, to the end
    bool keepOnError = true; // a read error ends the text there; else the read fails
    size_t spare = 0;        // room reserved past the file's size, for what the caller adds
};
enum class ReadResult { Read, Missing, Failed };

// The whole of a regular file named by its spelling on disk, through the current file system
// but without the cache, so that several threads may read at once. Anything but a regular file
// is refused, and opening never waits (a FIFO without a writer). Missing when nothing has that
// name; Failed when it is not a regular file, cannot be opened, or a read fails as the rules
// say. `text` is empty unless the result is Read.
ReadResult ReadRegularFile(const std::string& onDiskPath, std::string& text,
                           const ReadRules& rules = {});
// The same as a page is read; false unless Read.
bool ReadWholeFile(const std::string& onDiskPath, std::string& text);

// A page file open for reading. Only regular files are opened.
class File {
public:
    File() = default;
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool Open(const std::string& path);
    // Opens the regular file named by its spelling on disk, without the cache: any thread
    // may. Opening never waits (a FIFO without a writer is refused).
    bool OpenOnDisk(const std::string& onDiskPath);
    // Takes a descriptor opened elsewhere (beneath the root, say); false, and it is closed,
    // unless it is a regular file.
    bool Adopt(int fd);
    bool IsOpen() const { return m_fd >= 0; }
    int64_t Length() const { return m_nLength; }
    // Reads up to n bytes, fewer at the end of the file or on an error.
    size_t Read(char* buf, size_t n);
    // The first `length` bytes mapped read-only, through the current file system; null on
    // error. The mapping outlives Close and goes with disk::CurrentFileSystem().Unmap.
    void* Map(size_t length);
    void Close();

private:
    int m_fd = -1;
    int64_t m_nLength = 0;
};

} // namespace disk
