#include "site/atomicfile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr size_t kFlushAt = 1 << 16;
constexpr int kMaxLinks = 40; // as the kernel follows them

// Short, so that a target name of up to 255 bytes still leaves room for it.
constexpr const char* kTempName = ".tavisk-XXXXXX";

mode_t NewFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string FolderPart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The name a chain of symbolic links ends at, for a link whose file does not exist yet.
// Returns 0 or the error.
int FollowLinks(std::string& path) {
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        std::string target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            return errno;
        target.resize(size_t(n));
        path = !target.empty() && target[0] == '/' ? target : FolderPart(path) + target;
    }
    return ELOOP;
}

bool IsDescriptorPath(const std::string& path) {
    for (const char* prefix : {"/proc/self/fd/", "/proc/thread-self/fd/", "/dev/fd/"})
        if (path.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// The file a path names, every symbolic link on the way followed. Returns 0 or the error.
int RealPath(std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return errno;
    path = resolved;
    std::free(resolved);
    return 0;
}

// A new file of a name of our own in `dir`, never following a link; -1 with errno on failure.
int MakeTemp(int dir, std::string& name) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int tries = 0; tries < 100; ++tries) {
        name = kTempName;
        name.resize(name.size() - 6);
        for (int i = 0; i < 6; ++i)
            name += letters[random() % 62];
        int fd =
            ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

bool NamesOpenDescriptor(const std::string& path) {
    std::string at = path;
    for (int i = 0; i <= kMaxLinks; ++i) {
        if (IsDescriptorPath(at))
            return true;
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return false;
        std::string target(PATH_MAX, '\0');
        ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n <= 0)
            return false;
        target.resize(size_t(n));
        at = target[0] == '/' ? target : FolderPart(at) + target;
    }
    return false;
}

AtomicFile::~AtomicFile() {
    Discard();
}

bool AtomicFile::Create(const std::string& path, std::string& error) {
    Discard();
    m_nError = 0;
    m_bDirect = false;
    m_strTarget = path;
    struct stat old;
    bool exists = ::stat(m_strTarget.c_str(), &old) == 0;
    if (exists && !S_ISDIR(old.st_mode) &&
        (!S_ISREG(old.st_mode) || NamesOpenDescriptor(m_strTarget)))
        return OpenDirect(m_strTarget, S_ISSOCK(old.st_mode), error);
    int fail = !exists ? errno : S_ISDIR(old.st_mode) ? EISDIR : RealPath(m_strTarget);
    if (fail == ENOENT)
        fail = FollowLinks(m_strTarget);
    if (fail) {
        error = std::strerror(fail);
        return false;
    }
    // The folder is opened once: the temporary file is made in it and renamed in it, so a
    // folder swapped for a link meanwhile cannot send either elsewhere.
    std::string folder = FolderPart(m_strTarget);
    m_dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_fd = m_dirFd < 0 ? -1 : MakeTemp(m_dirFd, m_strTemp);
    if (m_fd < 0) {
        error = std::strerror(errno);
        Discard();
        return false;
    }
    // Keep the mode, owner and group of the file being replaced; a new one gets the usual mode.
    if (exists && ::fchown(m_fd, old.st_uid, old.st_gid) != 0 &&
        ::fchown(m_fd, uid_t(-1), old.st_gid) != 0)
        errno = 0; // not ours to give away: the file becomes the writer's, as a new one does
    ::fchmod(m_fd, exists ? (old.st_mode & 07777) : NewFileMode());
    return true;
}

bool AtomicFile::OpenDirect(const std::string& path, bool socket, std::string& error) {
    m_bDirect = true;
    if (socket) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path.size() >= sizeof addr.sun_path) {
            error = std::strerror(ENAMETOOLONG);
            return false;
        }
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            int e = errno;
            ::close(m_fd);
            m_fd = -1;
            errno = e;
        }
    } else {
        // Without waiting: a FIFO that nobody reads fails with ENXIO instead of hanging.
        // A regular file behind /dev/stdout is appended to, after what the process printed.
        m_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (m_fd >= 0)
            ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    }
    if (m_fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

void AtomicFile::Write(std::string_view data) {
    if (m_fd < 0)
        return;
    if (!m_bText && m_buffer.size() + data.size() >= kFlushAt) {
        // Large text goes out as it is, not copied into the buffer first.
        if (Flush())
            WriteOut(data);
        return;
    }
    if (!m_bText) {
        m_buffer.append(data);
    } else {
        for (char c : data) {
            if (c == '\n')
                m_buffer += '\r';
            m_buffer += c;
        }
    }
    if (m_buffer.size() >= kFlushAt)
        Flush();
}

namespace {

// While it lives, SIGPIPE is held back from the calling thread, and one that a write raised is
// taken: a reader that goes away fails the write with EPIPE instead of ending the program.
class PipeSignalHold {
public:
    PipeSignalHold() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        m_bHeld = ::sigpending(&pending) == 0 && !sigismember(&pending, SIGPIPE) &&
                  ::pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old) == 0;
    }
    ~PipeSignalHold() {
        if (!m_bHeld)
            return;
        timespec none{};
        while (::sigtimedwait(&m_pipe, nullptr, &none) == SIGPIPE) {
        }
        ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    PipeSignalHold(const PipeSignalHold&) = delete;
    PipeSignalHold& operator=(const PipeSignalHold&) = delete;

private:
    sigset_t m_pipe, m_old;
    bool m_bHeld = false;
};

} // namespace

bool AtomicFile::WriteOut(std::string_view data) {
    std::optional<PipeSignalHold> hold;
    if (m_bDirect)
        hold.emplace();
    size_t done = 0;
    while (m_nError == 0 && done < data.size()) {
        ssize_t n = ::write(m_fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            m_nError = n < 0 ? errno : EIO;
        else
            done += size_t(n);
    }
    return m_nError == 0;
}

bool AtomicFile::Flush() {
    bool ok = WriteOut(m_buffer);
    m_buffer.clear();
    return ok;
}

bool AtomicFile::Commit(std::string& error) {
    if (m_fd < 0) {
        error = std::strerror(EBADF);
        return false;
    }
    // A device or pipe has nothing to sync; only the temporary file must reach the disk.
    bool ok = Flush() && (m_bDirect || ::fsync(m_fd) == 0);
    if (!ok && m_nError == 0)
        m_nError = errno;
    if (::close(m_fd) != 0 && ok && !m_bDirect) {
        ok = false;
        m_nError = errno;
    }
    m_fd = -1;
    std::string name = m_strTarget.substr(m_strTarget.rfind('/') + 1);
    if (ok && !m_bDirect && ::renameat(m_dirFd, m_strTemp.c_str(), m_dirFd, name.c_str()) != 0) {
        ok = false;
        m_nError = errno;
    }
    if (ok && !m_bDirect)
        ::fsync(m_dirFd); // the new name reaches the disk with its folder
    if (!ok) {
        error = std::strerror(m_nError);
        Discard();
        return false;
    }
    m_strTemp.clear();
    CloseFolder();
    return true;
}

void AtomicFile::CloseFolder() {
    if (m_dirFd >= 0)
        ::close(m_dirFd);
    m_dirFd = -1;
}

void AtomicFile::Discard() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_strTemp.empty() && m_dirFd >= 0)
        ::unlinkat(m_dirFd, m_strTemp.c_str(), 0);
    m_strTemp.clear();
    m_buffer.clear();
    CloseFolder();
}
