#pragma once

// A large page's stored bytes mapped read-only from its file, so that reading it costs no
// private memory whatever its size; a smaller page, or one that cannot be mapped, is left to
// be read in pieces. A file that shrinks while mapped reads as zeros past its new end.

#include <memory>
#include <string>
#include <string_view>

class PageText;

class MappedPage {
public:
    // Maps the regular file `onDiskPath` when it holds at least kMapFrom bytes.
    explicit MappedPage(const std::string& onDiskPath);
    ~MappedPage();
    MappedPage(const MappedPage&) = delete;
    MappedPage& operator=(const MappedPage&) = delete;

    static constexpr size_t kMapFrom = size_t(4) << 20;

    bool Mapped() const { return m_text != nullptr; }
    // The file's bytes, to the size it had when opened; empty unless mapped.
    std::string_view Text() const;

private:
    std::unique_ptr<PageText> m_text;
};
