/*
 * Reads files back whole and builds deep folder chains through descriptors.
 */
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void MakeFolderChain(const std::string& root, const std::string& name, size_t levels,
                     const char* page) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (size_t i = 0; i < levels && fd >= 0; ++i) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        // The new folder becomes the base for the next level; its parent is already closed, so
        // long chains do not use up descriptors.
        fd = next;
        ASSERT_GE(fd, 0);
        if (page) {
            int made = ::openat(fd, page, O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(made, 0);
            ::close(made);
        }
    }
    // Also catches a root that could not be opened, where the loop never ran.
    ASSERT_GE(fd, 0);
    ::close(fd);
}
