#include "cli/outputguard.h"

#include "site/atomicfile.h"
#include "site/disk.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owns a file descriptor.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Whether the regular file at `path` begins with `ours`; false when it cannot be read.
bool BeginsWith(const std::string& path, std::string_view ours) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::string start(ours.size(), '\0');
    size_t got = 0;
    while (got < start.size()) {
        ssize_t n = ::read(fd.Get(), start.data() + got, start.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    return got == ours.size() && start == ours;
}

} // namespace

bool ReplacesForeignOutput(const std::string& path, std::string_view ours) {
    std::string onDisk = disk::OnDiskPath(path);
    struct stat st {};
    if (::stat(onDisk.c_str(), &st) != 0)
        return false; // nothing there to keep
    if (!S_ISREG(st.st_mode) || NamesOpenDescriptor(onDisk))
        return false; // written directly, nothing replaced
    return !BeginsWith(onDisk, ours);
}
