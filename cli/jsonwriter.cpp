/*
 * Prints JSON straight to a stream as the calls come in, keeping only a stack with one Level per
 * open container. Keys, values and opening brackets first pass through BeforeItem, which picks the
 * separator from the top Level. The caller must pair each Begin with its End and follow each Key
 * with a value.
 */
#include "cli/jsonwriter.h"

#include "cli/formats.h"

void JsonWriter::BeforeItem() {
    // The value belongs on its key's line, which already has its comma.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_levels.empty())
        return;
    Level& level = m_levels.back();
    if (level.any)
        m_out << ',';
    if (level.block)
        m_out << '\n' << std::string(2 * m_levels.size(), ' ');
    else if (level.any)
        m_out << ' ';
    level.any = true;
}

void JsonWriter::Open(char bracket, Layout layout) {
    BeforeItem();
    m_out << bracket;
    m_levels.push_back({layout == Block});
}

void JsonWriter::Close(char bracket) {
    Level level = m_levels.back();
    m_levels.pop_back();
    if (level.block && level.any)
        m_out << '\n' << std::string(2 * m_levels.size(), ' ');
    m_out << bracket;
}

void JsonWriter::Key(std::string_view key) {
    BeforeItem();
    m_out << JsonString(std::string(key)) << ": ";
    m_afterKey = true;
}

void JsonWriter::String(const std::string& bytes) {
    BeforeItem();
    m_out << JsonString(bytes);
}

void JsonWriter::Number(int64_t n) {
    BeforeItem();
    m_out << n;
}

void JsonWriter::Number(uint64_t n) {
    BeforeItem();
    m_out << n;
}

void JsonWriter::Bool(bool b) {
    BeforeItem();
    m_out << (b ? "true" : "false");
}

void JsonWriter::Null() {
    BeforeItem();
    m_out << "null";
}
