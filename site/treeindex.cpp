/*
 * Finds the nodes of one tree by path and by id. Accepted nodes sit in a hash table with linear
 * probing, keyed by path, while a vector holds nodes by their id's distance from the root's. Start
 * comes before any node is added, and an accepted node's path must change through Repath, because
 * its slot depends on the path's hash.
 */
#include "site/treeindex.h"

#include "site/node.h"

namespace {
// An erased node's slot: the probe goes on past it.
char g_erasedMark;
tre* const kErased = reinterpret_cast<tre*>(&g_erasedMark);
} // namespace

void TreeIndex::Reset() {
    m_pRoot = nullptr;
    m_bIdsValid = false;
    m_byId.clear();
    m_accepted.clear();
    m_accepted.shrink_to_fit();
    m_nAccepted = m_nUsed = 0;
}

// Rebuilds the table without erased marks, at a power of two so that the mask can replace a
// modulo. With 512 accepted nodes it takes 2048 slots; with 300 it stays at 1024 and only the
// marks go.
void TreeIndex::Grow() {
    std::vector<tre*> old = std::move(m_accepted);
    size_t size = 1024;
    while (size < m_nAccepted * 3)
        size *= 2;
    m_accepted.assign(size, nullptr);
    m_nUsed = m_nAccepted;
    size_t mask = size - 1;
    for (tre* n : old) {
        if (!n || n == kErased)
            continue;
        size_t slot = n->m_strPath.Hash() & mask;
        while (m_accepted[slot])
            slot = (slot + 1) & mask;
        m_accepted[slot] = n;
    }
}

void TreeIndex::Insert(tre* node) {
    // Erased marks count as used, so at least half the slots stay null. Each probe loop relies on
    // meeting a null to end. An empty table also grows here.
    if ((m_nUsed + 1) * 2 > m_accepted.size())
        Grow();
    size_t mask = m_accepted.size() - 1;
    size_t slot = node->m_strPath.Hash() & mask;
    while (m_accepted[slot] && m_accepted[slot] != kErased)
        slot = (slot + 1) & mask;
    // A reused erased slot was already counted in m_nUsed.
    if (!m_accepted[slot])
        ++m_nUsed;
    m_accepted[slot] = node;
    ++m_nAccepted;
}

void TreeIndex::Erase(tre* node) {
    if (m_accepted.empty())
        return;
    size_t mask = m_accepted.size() - 1;
    for (size_t slot = node->m_strPath.Hash() & mask; m_accepted[slot]; slot = (slot + 1) & mask) {
        if (m_accepted[slot] == node) {
            // A null here would cut the probe run and hide nodes placed further along it.
            m_accepted[slot] = kErased;
            --m_nAccepted;
            return;
        }
    }
}

void TreeIndex::Start(tre* root) {
    Reset();
    m_pRoot = root;
    m_bIdsValid = true;
    m_nFirstId = root->m_nId;
    m_byId.push_back(root);
    root->m_bIndexed = true;
}

bool TreeIndex::Covers(const tre* start) const {
    // A root with siblings is not covered, since the index knows only one tree.
    return m_pRoot && start == m_pRoot && !start->m_pNext && !start->m_pPrev;
}

void TreeIndex::AddNode(tre* parent, tre* node) {
    if (!m_pRoot || !parent->m_bIndexed)
        return;
    node->m_bIndexed = true;
    // Ids are consecutive within one scan; anything else falls back to the walk.
    if (node->m_nId != m_nFirstId + static_cast<long long>(m_byId.size()))
        m_bIdsValid = false;
    if (m_bIdsValid)
        m_byId.push_back(node);
}

void TreeIndex::Accept(tre* node) {
    if (m_pRoot && node->m_bIndexed)
        Insert(node);
}

void TreeIndex::Repath(tre* node, const std::string& newPath) {
    bool indexed = m_pRoot && node->m_bIndexed && node->m_bScanned;
    // Must precede the path change: Erase looks for the node from its old path's hash.
    if (indexed)
        Erase(node);
    node->m_strPath = newPath;
    node->m_bRepathed = true;
    if (indexed)
        Insert(node);
}

void TreeIndex::Renumbered(const std::vector<tre*>& preOrder) {
    if (!m_pRoot || preOrder.empty() || preOrder.front() != m_pRoot)
        return;
    m_byId = preOrder;
    m_nFirstId = m_pRoot->m_nId;
    m_bIdsValid = true;
}

void TreeIndex::Forget(tre* node) {
    // The root is never forgotten alone: DestroyTree resets the index before it deletes it.
    if (!m_pRoot || !node->m_bIndexed)
        return;
    long long slot = node->m_nId - m_nFirstId;
    // The slot is nulled rather than removed, so later ids keep their positions.
    if (m_bIdsValid && slot >= 0 && slot < static_cast<long long>(m_byId.size()))
        m_byId[size_t(slot)] = nullptr;
    if (node->m_bScanned)
        Erase(node);
}

tre* TreeIndex::ById(int nId) const {
    // With a first id of 50, id 53 is at position 3.
    long long slot = nId - m_nFirstId;
    if (slot < 0 || slot >= static_cast<long long>(m_byId.size()))
        return nullptr;
    return m_byId[size_t(slot)];
}

tre* TreeIndex::Accepted(const std::string& path) const {
    NodeString held;
    return NodeString::Find(path, held) ? Accepted(held) : nullptr;
}

tre* TreeIndex::Accepted(const NodeString& path) const {
    // Several accepted nodes share a path only after a page's path was lower-cased in place;
    // the walk meets the one made first.
    if (m_accepted.empty())
        return nullptr;
    tre* best = nullptr;
    size_t mask = m_accepted.size() - 1;
    for (size_t slot = path.Hash() & mask; tre* n = m_accepted[slot]; slot = (slot + 1) & mask)
        if (n != kErased && n->m_strPath == path && (!best || n->m_nId < best->m_nId))
            best = n;
    return best;
}
