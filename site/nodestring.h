#pragma once

// The strings of the site nodes (folder, base, path, name, reference), each held once per
// distinct value in a store shared by every node, so that the thousands of nodes found in one
// folder or pointing at one target cost one copy of its text. A NodeString is a 32-bit handle
// of its text in the store; it reads like a const std::string and is assigned like one. The
// store lives while any node does and is freed with the last one, so a value is only ever
// held by a node.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

class NodeString {
public:
    NodeString() = default;
    explicit NodeString(std::string_view s) : m_h(Intern(s)) {}

    NodeString& operator=(std::string_view s) {
        m_h = Intern(s);
        return *this;
    }
    NodeString& operator=(const std::string& s) { return *this = std::string_view(s); }
    NodeString& operator=(const char* s) { return *this = std::string_view(s); }

    // The members of std::string that the nodes' readers use, under the same names, so that
    // a node's strings read as they did when they were std::string.
    // NOLINTBEGIN(readability-identifier-naming)
    NodeString& assign(size_t count, char c) { return *this = std::string(count, c); }

    std::string_view view() const { return {Text(), size()}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); }
    operator std::string() const { return str(); }

    const char* c_str() const { return Text(); }
    const char* data() const { return Text(); }
    size_t size() const { return reinterpret_cast<const uint32_t*>(Text())[-1]; }
    size_t length() const { return size(); }
    bool empty() const { return m_h == kEmpty; }
    char operator[](size_t i) const { return Text()[i]; }
    char front() const { return Text()[0]; }
    char back() const { return Text()[size() - 1]; }
    const char* begin() const { return Text(); }
    const char* end() const { return Text() + size(); }

    size_t find(std::string_view s, size_t pos = 0) const { return view().find(s, pos); }
    size_t find(char c, size_t pos = 0) const { return view().find(c, pos); }
    size_t rfind(std::string_view s, size_t pos = std::string::npos) const {
        return view().rfind(s, pos);
    }
    size_t rfind(char c, size_t pos = std::string::npos) const { return view().rfind(c, pos); }
    size_t find_last_of(std::string_view s, size_t pos = std::string::npos) const {
        return view().find_last_of(s, pos);
    }
    size_t find_first_of(std::string_view s, size_t pos = 0) const {
        return view().find_first_of(s, pos);
    }
    int compare(std::string_view s) const { return view().compare(s); }
    int compare(size_t pos, size_t count, std::string_view s) const {
        return view().compare(pos, count, s);
    }
    std::string substr(size_t pos = 0, size_t count = std::string::npos) const {
        return std::string(view().substr(pos, count));
    }
    bool starts_with(std::string_view s) const { return view().starts_with(s); }
    bool ends_with(std::string_view s) const { return view().ends_with(s); }
    // NOLINTEND(readability-identifier-naming)

    // Every equal value is held once, so equal texts have equal pointers.
    friend bool operator==(const NodeString& a, const NodeString& b) { return a.m_h == b.m_h; }
    friend bool operator==(const NodeString& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const NodeString& a, const std::string& b) { return a.view() == b; }
    friend bool operator==(const NodeString& a, const char* b) { return a.view() == b; }

    // The hash the store keeps with the value.
    uint32_t Hash() const { return reinterpret_cast<const uint32_t*>(Text())[-2]; }
    // The value equal to `s` if some node holds it; false if none does.
    static bool Find(std::string_view s, NodeString& found);

    // Counts the times the store was freed: a text of the store stays where it is, and
    // unchanged, while this count does.
    static size_t Generation();

    // Values held by the live nodes, and the bytes the store takes for them.
    static size_t StoredCount();
    static size_t StoredBytes();

    // The handle: the store's chunk, then the text's place in it in units of 4 bytes.
    static constexpr int kUnitBits = 18;
    static constexpr size_t kChunkBytes = size_t(4) << kUnitBits;
    static constexpr size_t kMaxChunks = size_t(1) << (32 - kUnitBits);

private:
    friend class NodeStringStore;
    static uint32_t Intern(std::string_view s);
    // The empty value: in chunk 0, which is the store's own, after its hash and size.
    static constexpr uint32_t kEmpty = 2;
    static const char* g_chunkBases[kMaxChunks];
    // The text, zero-terminated, with its size in the four bytes before it and its hash in
    // the four before those.
    const char* Text() const {
        return g_chunkBases[m_h >> kUnitBits] + size_t(m_h & ((1u << kUnitBits) - 1)) * 4;
    }
    uint32_t m_h = kEmpty;
};

std::string operator+(const NodeString& a, const NodeString& b);
std::string operator+(const NodeString& a, std::string_view b);
std::string operator+(const NodeString& a, const std::string& b);
std::string operator+(const NodeString& a, const char* b);
std::string operator+(const NodeString& a, char b);
std::string operator+(const std::string& a, const NodeString& b);
std::string operator+(const char* a, const NodeString& b);
std::ostream& operator<<(std::ostream& out, const NodeString& s);

namespace nodestrings {
// A node was made or destroyed: the store is freed when the last node goes.
void NodeMade();
void NodeGone();
} // namespace nodestrings
