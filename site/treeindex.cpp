#include "site/treeindex.h"

#include "site/node.h"

void TreeIndex::Reset() {
    m_pRoot = nullptr;
    m_bIdsValid = false;
    m_byId.clear();
    m_accepted.clear();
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
        m_accepted.emplace(node->m_strPath, node);
}

void TreeIndex::Repath(tre* node, std::string newPath) {
    bool indexed = m_pRoot && node->m_bIndexed && node->m_bScanned;
    if (indexed) {
        auto [from, to] = m_accepted.equal_range(node->m_strPath);
        for (auto it = from; it != to; ++it) {
            if (it->second == node) {
                m_accepted.erase(it);
                break;
            }
        }
    }
    node->m_strPath = std::move(newPath);
    if (indexed)
        m_accepted.emplace(node->m_strPath, node);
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
    if (m_bIdsValid && slot >= 0 && slot < static_cast<long long>(m_byId.size()))
        m_byId[size_t(slot)] = nullptr;
    if (node->m_bScanned) {
        auto [from, to] = m_accepted.equal_range(node->m_strPath);
        for (auto it = from; it != to; ++it) {
            if (it->second == node) {
                m_accepted.erase(it);
                break;
            }
        }
    }
}

tre* TreeIndex::ById(int nId) const {
    long long slot = nId - m_nFirstId;
    if (slot < 0 || slot >= static_cast<long long>(m_byId.size()))
        return nullptr;
    return m_byId[size_t(slot)];
}

tre* TreeIndex::Accepted(const std::string& path) const {
    // Several accepted nodes share a path only after a page's path was lower-cased in place;
    // the walk meets the one made first.
    tre* best = nullptr;
    auto [from, to] = m_accepted.equal_range(path);
    for (auto it = from; it != to; ++it)
        if (!best || it->second->m_nId < best->m_nId)
            best = it->second;
    return best;
}
