#pragma once

// SHA-256 of a text, as 64 lower-case hex digits: how a repair's journal names a page's text
// before and after, so that what stands on disk later can be told apart.

#include <cstdint>
#include <string>
#include <string_view>

class Sha256 {
public:
    Sha256();
    void Add(std::string_view data);
    std::string HexDigest(); // ends the sum

private:
    void Block(const unsigned char* p);
    uint32_t m_h[8];
    unsigned char m_buf[64];
    size_t m_used = 0;
    uint64_t m_bytes = 0;
};

std::string Sha256Hex(std::string_view data);
