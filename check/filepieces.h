#pragma once

// A page or style sheet read piece by piece through the disk layer's file system, so that it
// is never held whole, and so that a file that cannot be opened or read is told from one
// that ends.

#include <cstddef>
#include <cstdint>
#include <string>

class FilePieces {
public:
    explicit FilePieces(const std::string& onDiskPath);
    ~FilePieces();
    FilePieces(const FilePieces&) = delete;
    FilePieces& operator=(const FilePieces&) = delete;

    // Fills up to `size` bytes of `buf`; 0 at the end of the file or after a failure.
    size_t Read(char* buf, size_t size);
    // Why the file could not be opened or read to its end; empty while all is well.
    const std::string& Error() const { return m_error; }
    // The bytes still to be read: the file's size until the first Read.
    int64_t Left() const { return m_left; }

private:
    int m_fd = -1;
    int64_t m_left = 0; // a file that grows while read is read to the size it had
    std::string m_error;
};
