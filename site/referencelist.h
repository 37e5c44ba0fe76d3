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

// References follow one another in a page's order, and those next to each other often begin
// alike (the same folder, the same page with another anchor): each is held as the length it
// shares with the one before and the rest of its text, about half of what the texts would
// take. They are read in order: At(i) after At(i - 1) costs one step, any other At decodes
// from the first.
class ReferenceList {
public:
    void Add(std::string_view text);
    // Appends the reference found at pValue (see TakeLinkValue), cleaned and lower-cased.
    void AddFound(const char* pValue, const char* pEnd, const char* pTextEnd);
    size_t Count() const { return m_nCount; }
    // Reference i; the text lasts until the next call on this list.
    std::string_view At(size_t i) const;
    // Keeps only the references from `first` on, in buffers of just their size: what a page
    // deep in the walk's stack holds is what it has left to take up.
    void DropFirst(size_t first);
    // Gives back the room the list grew into: what a page read holds is just its references.
    void ShrinkToFit() { m_chars.shrink_to_fit(); }
    // Bytes held, for the read-ahead's budget.
    size_t Bytes() const { return m_chars.capacity() + m_last.capacity() + m_read.capacity(); }

private:
    void Append(std::string_view text);

    std::string m_chars; // per reference: shared length, rest's length (varints), the rest
    size_t m_nCount = 0;
    std::string m_last; // the text of the last reference added, which the next one shares
    // Where reading stands: the text of reference m_nReadIndex (none while it is SIZE_MAX),
    // and the offset in m_chars of the one after it.
    mutable std::string m_read;
    mutable size_t m_nReadIndex = SIZE_MAX;
    mutable size_t m_nReadNext = 0;
};

// The references of the `size` bytes at `text` (no zero among them) that yield a node, in page
// order, at most `most` of them.
void ExtractReferences(const char* text, size_t size, size_t most, ReferenceList& out);
// The same, going on with `cursor` over the text that ends at `textEnd`, until `out` holds
// `most`.
class LinkCursor;
void ExtractReferences(LinkCursor& cursor, const char* textEnd, size_t most, ReferenceList& out);
