/*
 * Computes a SHA-256 sum over text that may arrive in pieces of any size. Add passes full 64-byte
 * blocks to Block and gathers the remainder in m_buf, so between calls m_used is 0 to 63.
 * HexDigest sends the padding through Add too, which alters the state: one object gives one
 * digest.
 */
#include "site/sha256.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `n` must be 1 to 31, since a shift by 32 is undefined.
constexpr uint32_t Rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

} // namespace

Sha256::Sha256()
    : m_h{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
      m_buf{} {}

void Sha256::Block(const unsigned char* p) {
    uint32_t w[64];
    // Joined high byte first whatever the machine's own byte order: 61 62 63 80 gives 0x61626380.
    for (size_t i = 0; i < 16; ++i, p += 4)
        w[i] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t v[8];
    std::memcpy(v, m_h, sizeof v);
    for (int i = 0; i < 64; ++i) {
        uint32_t s1 = Rotr(v[4], 6) ^ Rotr(v[4], 11) ^ Rotr(v[4], 25);
        uint32_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
        uint32_t t1 = v[7] + s1 + ch + kRound[i] + w[i];
        uint32_t s0 = Rotr(v[0], 2) ^ Rotr(v[0], 13) ^ Rotr(v[0], 22);
        uint32_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
        // Each word moves up one place, so v[4] holds the old v[3] when t1 is added. The sums
        // above need the old values and so come before the move.
        std::memmove(v + 1, v, 7 * sizeof v[0]);
        v[4] += t1;
        v[0] = t1 + s0 + maj;
    }
    for (int i = 0; i < 8; ++i)
        m_h[i] += v[i];
}

void Sha256::Add(std::string_view data) {
    m_bytes += data.size();
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    size_t n = data.size();
    while (n > 0) {
        // Input is hashed in place only while nothing is buffered; bytes already waiting in m_buf
        // must go first to keep the order.
        if (m_used == 0 && n >= 64) {
            Block(p);
            p += 64;
            n -= 64;
            continue;
        }
        size_t take = std::min(n, 64 - m_used);
        std::memcpy(m_buf + m_used, p, take);
        m_used += take;
        p += take;
        n -= take;
        if (m_used == 64) {
            Block(m_buf);
            m_used = 0;
        }
    }
}

std::string Sha256::HexDigest() {
    // Taken before the padding, because Add counts those bytes into m_bytes as well.
    uint64_t bits = m_bytes * 8;
    unsigned char pad[72] = {0x80};
    // Leaves eight bytes for the length at the end of a block: m_used 3 gives 53, and 3 + 53 + 8
    // is 64. From 56 on a second block is needed: m_used 56 gives 64, which with the length fills
    // all 72 bytes of `pad`.
    size_t padLen = (m_used < 56 ? 56 : 120) - m_used;
    for (int i = 0; i < 8; ++i)
        pad[padLen + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    Add({reinterpret_cast<const char*>(pad), padLen + 8});
    std::string out;
    const char* hex = "0123456789abcdef";
    for (uint32_t h : m_h)
        for (int s = 28; s >= 0; s -= 4)
            out += hex[(h >> s) & 15];
    return out;
}

std::string Sha256Hex(std::string_view data) {
    Sha256 sum;
    sum.Add(data);
    return sum.HexDigest();
}
