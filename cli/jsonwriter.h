#pragma once

// A small writer of the JSON that tavisk-scan prints. A container is written either as a block,
// one member to a line, indented two spaces a level, or inline, its members separated by ", ";
// an empty container is "[]" or "{}" either way. The writer keeps track of the commas.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter {
public:
    enum Layout { Block, Inline };

    explicit JsonWriter(std::ostream& out) : m_out(out) {}

    void BeginObject(Layout layout) { Open('{', layout); }
    void EndObject() { Close('}'); }
    void BeginArray(Layout layout) { Open('[', layout); }
    void EndArray() { Close(']'); }

    // The key of the next member of the current object.
    void Key(std::string_view key);
    // Any bytes: written as a JSON string, what is no UTF-8 escaped as JsonString does.
    void String(const std::string& bytes);
    void Number(int64_t n);
    void Number(uint64_t n);
    void Number(int n) { Number(int64_t(n)); }
    void Bool(bool b);
    void Null();

private:
    struct Level {
        bool block;
        bool any = false;
    };
    void Open(char bracket, Layout layout);
    void Close(char bracket);
    // What goes before a value or a key: the comma, and the line break of a block.
    void BeforeItem();

    std::ostream& m_out;
    std::vector<Level> m_levels;
    bool m_afterKey = false;
};
