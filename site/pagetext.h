#pragma once

// The text of one page while its references are taken up. A large page is mapped read-only
// from its file, so that it costs no private memory whatever its size; a small one is read
// into a buffer. The text is searched as written: the keyword search ignores ASCII case.

#include "site/disk.h"

#include <cstddef>
#include <memory>
#include <string>

class PageText {
public:
    // The open file's `length` bytes, through the disk layer. Null when no memory for the
    // text could be had.
    // With `wholeFile`, a zero byte is text like any other and the page ends with the file.
    static std::unique_ptr<PageText> Load(disk::File& file, int64_t length, bool wholeFile = false);
    // A copy of `text` in a buffer of exactly its size, with no zero after it, as a mapped
    // page may be.
    static std::unique_ptr<PageText> FromString(const std::string& text);

    ~PageText();
    PageText(const PageText&) = delete;
    PageText& operator=(const PageText&) = delete;

    const char* Data() const { return m_pData; }
    // The page ends at its first zero byte, if it has one.
    size_t Size() const { return m_nSize; }

private:
    PageText() = default;
    void EndAtFirstZero(size_t length);
    bool m_bWholeFile = false;

    const char* m_pData = nullptr;
    size_t m_nSize = 0;
    std::unique_ptr<char[]> m_buffer; // a small page, or one that could not be mapped
    void* m_pMapping = nullptr;
    size_t m_nMapped = 0;
    int m_nGuardSlot = -1;
};
