/*
 * Keeps one copy of each distinct text and hands out a 32-bit handle for it. Assigning to a
 * NodeString goes through Intern, which hashes the text, probes the table and calls Add only for a
 * new value; reading goes from handle to chunk base to text without the table. Texts are not moved
 * or removed singly: the whole store goes when NodeGone brings the live count to zero, and the
 * generation then changes. Store, counters and chunk bases are process-wide and take no lock.
 */
#include "site/nodestring.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <vector>

// The store: texts laid end to end in chunks, each after its hash and its size, and an
// open-addressing table of their handles by hash. A text too long for a chunk of the usual
// size gets a chunk of its own.
class NodeStringStore {
public:
    uint32_t Intern(std::string_view s);
    bool Find(std::string_view s, uint32_t& handle) const;
    void Clear();
    size_t Count() const { return m_nCount; }
    size_t Bytes() const { return m_nChunkBytes + m_table.capacity() * sizeof(uint32_t); }

private:
    // The high 14 bits pick the chunk, the low 18 the unit: handle 262146 is chunk 1, unit 2, so
    // the text starts at byte 8, just past its header.
    static const char* TextOf(uint32_t h) {
        return NodeString::g_chunkBases[h >> NodeString::kUnitBits] +
               size_t(h & ((1u << NodeString::kUnitBits) - 1)) * 4;
    }
    static uint32_t HashOf(uint32_t h) { return reinterpret_cast<const uint32_t*>(TextOf(h))[-2]; }
    static bool Holds(uint32_t h, std::string_view s, uint32_t hash);
    uint32_t Add(std::string_view s, uint32_t hash);
    void Grow();

    std::vector<std::unique_ptr<char[]>> m_chunks; // chunk i + 1 of the handles
    size_t m_nUsedUnits = 0;                       // of the last chunk of the usual size
    size_t m_nCurrent = 0;                         // that chunk's number, 0 for none
    size_t m_nChunkBytes = 0;
    std::vector<uint32_t> m_table; // 0: free slot; size a power of two
    size_t m_nCount = 0;
};

namespace {

NodeStringStore g_store;
size_t g_nLiveNodes = 0;
size_t g_nGeneration = 0;

// Chunk 0: the empty value, with its hash and size (both 0) before it.
alignas(4) const char kEmptyChunk[12] = {};

uint32_t HashText(std::string_view s) {
    size_t full = std::hash<std::string_view>()(s);
    return uint32_t(full ^ (full >> 32));
}

} // namespace

// Entry 0 is set before any dynamic initialization, so a default NodeString in a static object can
// already be read.
const char* NodeString::g_chunkBases[NodeString::kMaxChunks] = {kEmptyChunk};

bool NodeStringStore::Holds(uint32_t h, std::string_view s, uint32_t hash) {
    const char* p = TextOf(h);
    const auto* head = reinterpret_cast<const uint32_t*>(p);
    return head[-2] == hash && head[-1] == s.size() && std::memcmp(p, s.data(), s.size()) == 0;
}

// Adds nothing, and leaves `handle` untouched when the text is not held.
bool NodeStringStore::Find(std::string_view s, uint32_t& handle) const {
    if (s.empty()) {
        handle = NodeString::kEmpty;
        return true;
    }
    if (m_table.empty())
        return false;
    uint32_t hash = HashText(s);
    size_t mask = m_table.size() - 1;
    for (size_t slot = hash & mask; m_table[slot]; slot = (slot + 1) & mask) {
        if (Holds(m_table[slot], s, hash)) {
            handle = m_table[slot];
            return true;
        }
    }
    return false;
}

uint32_t NodeStringStore::Intern(std::string_view s) {
    if (s.empty())
        return NodeString::kEmpty;
    uint32_t hash = HashText(s);
    // Keeps the table at most half full, so every probe meets a free slot and ends. With 1024
    // slots, the call made while 512 values are held grows it first.
    if ((m_nCount + 1) * 2 > m_table.size())
        Grow();
    size_t mask = m_table.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        uint32_t h = m_table[slot];
        if (!h) {
            // Add may throw, so the slot and the count change only once the record exists.
            h = Add(s, hash);
            m_table[slot] = h;
            ++m_nCount;
            return h;
        }
        if (Holds(h, s, hash))
            return h;
    }
}

uint32_t NodeStringStore::Add(std::string_view s, uint32_t hash) {
    if (s.size() > UINT32_MAX || m_chunks.size() + 1 >= NodeString::kMaxChunks)
        throw std::bad_alloc();
    // Hash, size, the text and its zero, in units of 4 bytes.
    size_t units = (8 + s.size() + 1 + 3) / 4;
    constexpr size_t kChunkUnits = NodeString::kChunkBytes / 4;
    char* record = nullptr;
    size_t chunk = 0;
    size_t unit = 0;
    // Above 65536 units (256 KB) a text gets its own chunk; m_nCurrent stays, so later short texts
    // still fill the usual one.
    if (units > kChunkUnits / 4) {
        m_chunks.emplace_back(new char[units * 4]);
        m_nChunkBytes += units * 4;
        chunk = m_chunks.size();
        record = m_chunks.back().get();
    } else {
        if (!m_nCurrent || m_nUsedUnits + units > kChunkUnits) {
            m_chunks.emplace_back(new char[NodeString::kChunkBytes]);
            m_nChunkBytes += NodeString::kChunkBytes;
            m_nCurrent = m_chunks.size();
            m_nUsedUnits = 0;
        }
        chunk = m_nCurrent;
        unit = m_nUsedUnits;
        record = m_chunks[chunk - 1].get() + unit * 4;
        m_nUsedUnits += units;
    }
    NodeString::g_chunkBases[chunk] = m_chunks[chunk - 1].get();
    std::memcpy(record, &hash, 4);
    auto size = uint32_t(s.size());
    std::memcpy(record + 4, &size, 4);
    std::memcpy(record + 8, s.data(), s.size());
    record[8 + s.size()] = 0;
    // The 2 skips hash and size. A record has at least 3 units and ends within its chunk, so the
    // sum stays within 18 bits.
    return uint32_t(chunk << NodeString::kUnitBits) | uint32_t(unit + 2);
}

// Only slots move; handles stay valid. The stored hashes place them again, and no texts are
// compared because all are distinct.
void NodeStringStore::Grow() {
    std::vector<uint32_t> old = std::move(m_table);
    m_table.assign(old.empty() ? 1024 : old.size() * 2, 0);
    size_t mask = m_table.size() - 1;
    for (uint32_t h : old) {
        if (!h)
            continue;
        size_t slot = HashOf(h) & mask;
        while (m_table[slot])
            slot = (slot + 1) & mask;
        m_table[slot] = h;
    }
}

void NodeStringStore::Clear() {
    // Starts at 1: chunk 0 is static, so empty values stay readable after the store is freed.
    for (size_t i = 1; i <= m_chunks.size(); ++i)
        NodeString::g_chunkBases[i] = nullptr;
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_nUsedUnits = m_nCurrent = 0;
    m_nChunkBytes = 0;
    m_table.clear();
    m_table.shrink_to_fit();
    m_nCount = 0;
    // Tells holders of a remembered text pointer, such as the base memo of the nodes, that it is
    // no longer valid.
    ++g_nGeneration;
}

uint32_t NodeString::Intern(std::string_view s) {
    return g_store.Intern(s);
}

bool NodeString::Find(std::string_view s, NodeString& found) {
    return g_store.Find(s, found.m_h);
}

size_t NodeString::Generation() {
    return g_nGeneration;
}

size_t NodeString::StoredCount() {
    return g_store.Count();
}

size_t NodeString::StoredBytes() {
    return g_store.Bytes();
}

namespace nodestrings {

void NodeMade() {
    ++g_nLiveNodes;
}

// Must pair with one NodeMade per node. The dying node still has its strings here, but a
// NodeString's destruction does not touch the store.
void NodeGone() {
    if (--g_nLiveNodes == 0)
        g_store.Clear();
}

} // namespace nodestrings

namespace {
std::string Join(std::string_view a, std::string_view b) {
    std::string s;
    s.reserve(a.size() + b.size());
    s.append(a).append(b);
    return s;
}
} // namespace

std::string operator+(const NodeString& a, const NodeString& b) {
    return Join(a.view(), b.view());
}
std::string operator+(const NodeString& a, std::string_view b) {
    return Join(a.view(), b);
}
std::string operator+(const NodeString& a, const std::string& b) {
    return Join(a.view(), b);
}
std::string operator+(const NodeString& a, const char* b) {
    return Join(a.view(), b);
}
std::string operator+(const NodeString& a, char b) {
    return Join(a.view(), std::string_view(&b, 1));
}
std::string operator+(const std::string& a, const NodeString& b) {
    return Join(a, b.view());
}
std::string operator+(const char* a, const NodeString& b) {
    return Join(a, b.view());
}

std::ostream& operator<<(std::ostream& out, const NodeString& s) {
    return out << s.view();
}
