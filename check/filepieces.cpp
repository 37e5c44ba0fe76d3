/*
 * Opens one regular file, hands out its bytes in order and closes it at the first read that yields
 * none; an open descriptor marks that more may come.
 */
#include "check/filepieces.h"

#include "site/disk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

FilePieces::FilePieces(const std::string& onDiskPath) {
    disk::FileSystem& fs = disk::CurrentFileSystem();
    // Cleared so that a path too long to try gets the fallback text, not a stale reason.
    errno = 0;
    int fd = onDiskPath.size() < disk::kPathMax ? fs.OpenRead(onDiskPath) : -1;
    if (fd < 0) {
        m_error = errno ? std::strerror(errno) : "it can not be opened";
        return;
    }
    int64_t size = 0;
    bool regular = false;
    if (!fs.Describe(fd, size, regular) || !regular) {
        m_error = "it is not a regular file";
        fs.Close(fd);
        return;
    }
    m_fd = fd;
    m_left = size;
}

FilePieces::~FilePieces() {
    if (m_fd >= 0)
        disk::CurrentFileSystem().Close(m_fd);
}

size_t FilePieces::Read(char* buf, size_t size) {
    // A zero-byte request must not reach the code below, which would take its 0 for the end and
    // close the file.
    if (m_fd < 0 || size == 0)
        return 0;
    errno = 0;
    // With 10 bytes left and a 4096-byte buffer, 10 are asked for.
    long got = m_left > 0 ? disk::CurrentFileSystem().Read(
                                m_fd, buf, size_t(std::min<int64_t>(m_left, int64_t(size))))
                          : 0;
    if (got > 0) {
        m_left -= got;
        return size_t(got);
    }
    if (got < 0)
        m_error = errno ? std::strerror(errno) : "a read failed";
    disk::CurrentFileSystem().Close(m_fd);
    // Keeps the destructor from closing it again.
    m_fd = -1;
    return 0;
}
