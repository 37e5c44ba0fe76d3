#pragma once

// What the walk keeps of a page once it has been read: its references, each cleaned and in
// lower case as a node is made of it, in the order of the page. The text itself goes as soon
// as they are taken out, so that the pages along the walk's stack cost only their references.
// A folder's entry names are kept the same way.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ReferenceList {
public:
    void Add(std::string_view text);
    // Appends the reference found at pValue (see TakeLinkValue), cleaned and lower-cased.
    void AddFound(const char* pValue, const char* pEnd, const char* pTextEnd);
    size_t Count() const { return m_ends.size(); }
    std::string_view At(size_t i) const;
    // Keeps only the references from `first` on, in buffers of just their size: what a page
    // deep in the walk's stack holds is what it has left to take up.
    void DropFirst(size_t first);
    // Bytes held, for the read-ahead's budget.
    size_t Bytes() const { return m_chars.capacity() + m_ends.capacity() * sizeof(size_t); }

private:
    std::string m_chars;
    std::vector<size_t> m_ends; // end of each reference in m_chars
};

// The references of the `size` bytes at `text` (no zero among them) that yield a node, in page
// order, at most `most` of them.
void ExtractReferences(const char* text, size_t size, size_t most, ReferenceList& out);
// The same, going on with `cursor` over the text that ends at `textEnd`, until `out` holds
// `most`.
class LinkCursor;
void ExtractReferences(LinkCursor& cursor, const char* textEnd, size_t most, ReferenceList& out);
