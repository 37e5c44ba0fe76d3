/*
 * Reads a page below the site root, or replaces it whole. A replacement opens the page's folder
 * and the old file, makes a randomly named temporary file beside it, fills that with the new text
 * and the old file's metadata, syncs it and renames it over the page. The old file stays open
 * meanwhile, as the source of the metadata. The temporary name goes to the caller's note before
 * the file exists, and RemoveTemp can later take that name to clear what was left.
 */
#include "check/pagereplace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kTempPrefix = ".tavisk-";
constexpr const char* kAccessList = "system.posix_acl_access";

std::string Fail(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Six letters out of 62 give about 56.8 billion names. The generator is seeded once per thread, so
// threads share no state here.
std::string TempName() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = kTempPrefix;
    for (int i = 0; i < 6; ++i)
        name += letters[random() % 62];
    return name;
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        text.remove_prefix(size_t(n));
    }
    return true;
}

// The names of the extended attributes of `fd`; none where the file system keeps none.
bool AttributeNames(int fd, std::vector<std::string>& names, std::string& error) {
    for (;;) {
        ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0 && (errno == ENOTSUP || errno == ENOSYS))
            return true;
        std::string list(size_t(size > 0 ? size : 0), '\0');
        if (size >= 0)
            size = ::flistxattr(fd, list.data(), list.size());
        if (size < 0 && errno == ERANGE)
            continue; // it grew meanwhile
        if (size < 0) {
            error = Fail("its extended attributes can not be listed");
            return false;
        }
        // The names come packed, each ended by a zero byte: "user.a" and "user.b" fill 14 bytes,
        // and `at` goes 0, 7, 14.
        for (size_t at = 0; at < size_t(size);) {
            size_t end = list.find('\0', at);
            names.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        return true;
    }
}

bool CopyAttribute(int from, int to, const std::string& name, std::string& error) {
    for (;;) {
        ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
        std::string value(size_t(size > 0 ? size : 0), '\0');
        if (size >= 0)
            size = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (size < 0 && errno == ERANGE)
            continue;
        if (size < 0 || ::fsetxattr(to, name.c_str(), value.data(), size_t(size), 0) != 0) {
            error = Fail("its extended attribute " + name + " can not be kept");
            return false;
        }
        return true;
    }
}

// Owner and group first (a change of owner may clear the set-id bits), then the mode, then
// the attributes, the access list among them (which sets the group bits from its mask).
bool CopyMetadata(int from, int to, const struct stat& st, std::string& error) {
    // Without privilege a file cannot be given to another owner; the page is then refused rather
    // than rewritten under a new one.
    if (::fchown(to, st.st_uid, st.st_gid) != 0) {
        error = Fail("its owner and group can not be kept");
        return false;
    }
    // The mask drops the file type and keeps the set-id, sticky and permission bits: 0100644
    // becomes 0644.
    if (::fchmod(to, st.st_mode & 07777) != 0) {
        error = Fail("its mode can not be kept");
        return false;
    }
    std::vector<std::string> names;
    if (!AttributeNames(from, names, error))
        return false;
    bool hasList = false;
    for (const std::string& name : names) {
        hasList = hasList || name == kAccessList;
        if (!CopyAttribute(from, to, name, error))
            return false;
    }
    // A folder's default list gave the new file one that the old did not have.
    if (!hasList && ::fremovexattr(to, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP) {
        error = Fail("its access list can not be kept");
        return false;
    }
    return true;
}

// The temporary file, made without following anything; told to `note` first.
int MakeTemp(int folder, const std::string& folderRel, const TempNote& note, std::string& name) {
    // Only a name already taken is worth another try; O_EXCL reports it as EEXIST, even for a
    // dangling link. Any other failure goes back at once with its errno. Each try notes its name
    // first, so a noted name may be one that this call never made.
    for (int tries = 0; tries < 100; ++tries) {
        name = TempName();
        if (note)
            note(folderRel, name);
        int fd = ::openat(folder, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The text and the metadata into the temporary file `fd`, synced and closed.
bool FillTemp(int old, int fd, const struct stat& st, const TextPieces& text, std::string& error) {
    OwnedFd out(fd);
    for (std::string_view piece : text)
        if (!WriteAll(fd, piece)) {
            error = std::strerror(errno);
            return false;
        }
    if (!CopyMetadata(old, fd, st, error))
        return false;
    // The sync comes before the caller's rename, or a power loss could leave the page's name on a
    // file without its text. The result of close counts too, as some file systems report a failed
    // write only there.
    if (::fsync(fd) != 0 || ::close(out.Release()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

bool ReadBeneath(const BeneathRoot& root, const std::string& rel, std::string& text,
                 std::string& error) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the type check below then
    // turns it away.
    OwnedFd fd(root.OpenAt(rel, O_RDONLY | O_NONBLOCK | O_NOCTTY));
    struct stat st;
    if (!fd || ::fstat(fd.Get(), &st) != 0) {
        error = errno == ELOOP ? "it is reached through a symbolic link" : std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "it is not a regular file";
        return false;
    }
    // Cleared only now, so a page that cannot be opened leaves the caller's text as it was; a
    // failed read leaves the part read so far.
    text.clear();
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd.Get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        text.append(buf, size_t(n));
    }
}

bool ReplaceBeneath(const BeneathRoot& root, const std::string& rel, std::string_view text,
                    const TempNote& note, std::string& error, bool syncFolder) {
    return ReplaceBeneath(root, rel, TextPieces{text}, note, error, syncFolder);
}

bool ReplaceBeneath(const BeneathRoot& root, const std::string& rel, const TextPieces& text,
                    const TempNote& note, std::string& error, bool syncFolder) {
    std::string name;
    // The old file, the temporary file and the rename all go through this one handle and a bare
    // name, so a folder renamed meanwhile cannot part them.
    OwnedFd folder(root.OpenParent(rel, name));
    OwnedFd old(folder ? ::openat(folder.Get(), name.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                       : -1);
    struct stat st;
    if (!old || ::fstat(old.Get(), &st) != 0) {
        error = errno == ELOOP ? "it is reached through a symbolic link" : std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "it is not a regular file";
        return false;
    }
    // For "a/b/c.html" this is "a/b"; for "c.html" it is empty, which RemoveTemp takes as the root
    // itself.
    std::string folderRel = rel.find('/') == std::string::npos ? "" : rel.substr(0, rel.rfind('/'));
    std::string temp;
    OwnedFd out(MakeTemp(folder.Get(), folderRel, note, temp));
    if (!out) {
        error = Fail("no temporary file can be made beside it");
        return false;
    }
    // FillTemp sets its own error, so an empty one below means that the rename failed; `error` has
    // to be empty on entry for that. The message is made before unlinkat, which may change errno.
    if (!FillTemp(old.Get(), out.Release(), st, text, error) ||
        ::renameat(folder.Get(), temp.c_str(), folder.Get(), name.c_str()) != 0) {
        if (error.empty())
            error = Fail("it can not be replaced");
        ::unlinkat(folder.Get(), temp.c_str(), 0);
        return false;
    }
    // The new name reaches the disk with the folder.
    if (syncFolder && ::fsync(folder.Get()) != 0) {
        error = Fail("its folder can not be synced");
        return false;
    }
    return true;
}

void SyncFolderOf(const BeneathRoot& root, const std::string& rel) {
    std::string name;
    OwnedFd folder(root.OpenParent(rel, name));
    if (folder)
        ::fsync(folder.Get());
}

void RemoveTemp(const BeneathRoot& root, const std::string& folder, const std::string& name) {
    // Only a bare name that starts with the prefix is removed, so a wrong name cannot delete an
    // ordinary page or step into another folder.
    if (name.rfind(kTempPrefix, 0) != 0 || name.find('/') != std::string::npos)
        return;
    if (folder.empty()) {
        ::unlinkat(root.Fd(), name.c_str(), 0);
        return;
    }
    OwnedFd dir(root.OpenAt(folder, O_RDONLY | O_DIRECTORY));
    if (dir)
        ::unlinkat(dir.Get(), name.c_str(), 0);
}
