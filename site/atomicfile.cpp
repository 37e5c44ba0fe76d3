#include "site/atomicfile.h"

#include "site/disk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kFlushAt = 1 << 16;

mode_t NewFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

AtomicFile::~AtomicFile() {
    Discard();
}

bool AtomicFile::Create(const std::string& path, std::string& error) {
    Discard();
    m_nError = 0;
    m_strTarget = disk::OnDiskPath(path);
    if (disk::TypeOf(path) == disk::EntryType::Folder) {
        error = std::strerror(EISDIR);
        return false;
    }
    size_t slash = m_strTarget.rfind('/');
    std::string folder = slash == std::string::npos ? "" : m_strTarget.substr(0, slash + 1);
    std::string name = m_strTarget.substr(folder.size());
    m_strTemp = folder + "." + name + ".tmp-XXXXXX";
    m_fd = ::mkstemp(m_strTemp.data());
    if (m_fd < 0) {
        error = std::strerror(errno);
        m_strTemp.clear();
        return false;
    }
    // Keep the mode of the file being replaced; a new one gets the usual mode.
    struct stat old;
    ::fchmod(m_fd, ::stat(m_strTarget.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode());
    return true;
}

void AtomicFile::Write(std::string_view data) {
    if (m_fd < 0)
        return;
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

bool AtomicFile::Flush() {
    size_t done = 0;
    while (m_nError == 0 && done < m_buffer.size()) {
        ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            m_nError = n < 0 ? errno : EIO;
        else
            done += size_t(n);
    }
    m_buffer.clear();
    return m_nError == 0;
}

bool AtomicFile::Commit(std::string& error) {
    if (m_fd < 0) {
        error = std::strerror(EBADF);
        return false;
    }
    bool ok = Flush() && ::fsync(m_fd) == 0;
    if (!ok && m_nError == 0)
        m_nError = errno;
    if (::close(m_fd) != 0 && ok) {
        ok = false;
        m_nError = errno;
    }
    m_fd = -1;
    if (ok && ::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0) {
        ok = false;
        m_nError = errno;
    }
    if (!ok) {
        error = std::strerror(m_nError);
        Discard();
        return false;
    }
    m_strTemp.clear();
    return true;
}

void AtomicFile::Discard() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_strTemp.empty())
        ::unlink(m_strTemp.c_str());
    m_strTemp.clear();
    m_buffer.clear();
}
