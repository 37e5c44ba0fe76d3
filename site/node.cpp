#include "site/node.h"

#include "site/linkedlist.h"
#include "site/nodepool.h"
#include "site/pagetext.h"
#include "site/paths.h"
#include "site/scanstate.h"
#include "site/treeindex.h"

#include <unordered_map>
#include <vector>

int32_t g_nNextNodeId = 1;

// Nodes are most of a big scan's memory: a member placed where padding follows it costs every
// node eight bytes.
static_assert(sizeof(void*) != 8 || sizeof(tre) <= 80, "a node grew");

namespace {

// The items of the nodes shown in a tree control. Never destroyed: a tree may outlive the
// statics at exit.
std::unordered_map<const tre*, TreeItemHandle>& ItemTable() {
    static auto* items = new std::unordered_map<const tre*, TreeItemHandle>;
    return *items;
}

// The base of the last node made from a base held by the store, which its siblings share: the
// next node given the same text of the store takes the stored value without looking it up.
struct BaseMemo {
    const char* given = nullptr;
    size_t generation = 0;
    NodeString stored;
};
BaseMemo g_baseMemo;

} // namespace

void* tre::operator new(size_t size) {
    return nodepool::Allocate(size);
}
void tre::operator delete(void* block, size_t size) noexcept {
    nodepool::Release(block, size);
}

tre::tre(tre** ppHead, const char* pszLink, const char* pszBase, int nLevel)
    : m_ppHead(ppHead), m_nLevel(nLevel) {
    Make(pszLink, pszBase, nullptr);
}

tre::tre(tre** ppHead, const char* pszLink, const char* pszBase, int nLevel,
         const TreeIndex& scanned)
    : m_ppHead(ppHead), m_nLevel(nLevel) {
    Make(pszLink, pszBase, &scanned);
}

void tre::Make(const char* pszLink, const char* pszBase, const TreeIndex* scanned) {
    nodestrings::NodeMade();
    ListAppend(this, m_ppHead);
    m_nId = g_nNextNodeId++;
    thread_local std::string link; // reused: a node costs no allocation for it
    link.assign(pszLink ? pszLink : "");
    ToForwardSlashes(link);
    ToLowerAscii(link);
    BaseMemo& memo = g_baseMemo;
    if (pszBase && pszBase == memo.given && memo.generation == NodeString::Generation()) {
        m_strBase = memo.stored;
    } else {
        std::string base = pszBase ? pszBase : "";
        ToLowerAscii(base);
        m_strBase = base;
        // Only a text of the store itself is remembered: it cannot change while the store
        // lives, where a caller's buffer could be given again with other contents.
        if (pszBase && m_strBase.c_str() == pszBase)
            memo = {pszBase, NodeString::Generation(), m_strBase};
    }
    // The reference is stored once resolved, so that its text as written (with a fragment,
    // say) never takes room in the store.
    Resolve(link);
    // Most references of a site name a target met before: its node answers for the disk.
    const tre* same = scanned ? scanned->Accepted(m_strPath) : nullptr;
    if (same && !same->m_bRepathed) {
        m_nKind = same->m_nKind;
        m_strDir = same->m_strDir;
        return;
    }
    Classify();
}

tre::~tre() {
    if (!ItemTable().empty())
        ItemTable().erase(this);
    // Children go first, depth first, without recursion: a chain may be thousands deep.
    std::vector<tre*> path;
    for (;;) {
        tre* parent = path.empty() ? this : path.back();
        tre* child = parent->m_pChild;
        if (!child) {
            if (path.empty())
                break;
            path.pop_back();
            delete parent;
        } else if (child->m_pChild) {
            path.push_back(child);
        } else {
            delete child;
        }
    }
    TheScanState().m_index.Forget(this);
    Unlink();
    nodestrings::NodeGone();
}

void tre::Unlink() {
    ListUnlink(this);
}

namespace {

// Pre-order over `start`, its following siblings and all their descendants; first match wins.
template <typename Match> tre* ChainWalk(tre* start, Match match) {
    std::vector<tre*> resume;
    for (tre* n = start; n;) {
        if (match(n))
            return n;
        if (n->m_pChild) {
            if (n->m_pNext)
                resume.push_back(n->m_pNext);
            n = n->m_pChild;
        } else if (n->m_pNext) {
            n = n->m_pNext;
        } else if (!resume.empty()) {
            n = resume.back();
            resume.pop_back();
        } else {
            n = nullptr;
        }
    }
    return nullptr;
}

// Post-order over `start` and its descendants.
template <typename Visit> void PostOrder(tre* start, Visit visit) {
    struct Frame {
        tre* node;
        tre* next;
    };
    std::vector<Frame> stack{{start, start->m_pChild}};
    while (!stack.empty()) {
        tre* child = stack.back().next;
        if (child) {
            stack.back().next = child->m_pNext;
            stack.push_back({child, child->m_pChild});
            continue;
        }
        tre* node = stack.back().node;
        stack.pop_back();
        if (!visit(node))
            return;
    }
}

} // namespace

tre* tre::FindById(int nId) {
    const TreeIndex& index = TheScanState().m_index;
    if (index.Covers(this) && index.HasIds())
        return index.ById(nId);
    return ChainWalk(this, [nId](tre* n) { return n->m_nId == nId; });
}

tre* tre::FindByPath(const std::string& strPath) {
    const TreeIndex& index = TheScanState().m_index;
    if (index.Covers(this))
        return index.Accepted(strPath);
    return ChainWalk(this, [&](tre* n) { return n->m_bScanned && n->m_strPath == strPath; });
}

tre* tre::FindByPath(const NodeString& strPath) {
    const TreeIndex& index = TheScanState().m_index;
    if (index.Covers(this))
        return index.Accepted(strPath);
    return ChainWalk(this, [&](tre* n) { return n->m_bScanned && n->m_strPath == strPath; });
}

tre* tre::FindNextById(int& nCursor) {
    if (nCursor == INT32_MAX)
        return nullptr;
    tre* found = FindById(nCursor + 1);
    if (found)
        nCursor = found->m_nId;
    return found;
}

tre* tre::FindFirstReference(const std::string& strPath) {
    // Only flagged nodes and their flagged children are searched, in pre-order.
    if (!m_bScanned)
        return nullptr;
    const TreeIndex& index = TheScanState().m_index;
    if (index.Covers(this))
        return index.Accepted(strPath);
    std::vector<tre*> stack{this};
    while (!stack.empty()) {
        tre* n = stack.back();
        stack.pop_back();
        if (n->m_strPath == strPath && n->m_nKind != KIND_REPEAT)
            return n;
        std::vector<tre*> flagged;
        for (tre* c = n->m_pChild; c; c = c->m_pNext)
            if (c->m_bScanned)
                flagged.push_back(c);
        stack.insert(stack.end(), flagged.rbegin(), flagged.rend());
    }
    return nullptr;
}

int tre::CollectReferrers(const std::string& strPath, tre** apOut, int& nCount, int nMax) {
    PostOrder(this, [&](tre* n) {
        if (nCount >= nMax)
            return false; // nothing more can be stored
        for (tre* c = n->m_pChild; c; c = c->m_pNext) {
            if (c->m_strPath == strPath) {
                apOut[nCount++] = n;
                break;
            }
        }
        return true;
    });
    return 1;
}

int tre::GetMaxLevel(int& nLevel) {
    PostOrder(this, [&](tre* n) {
        if (nLevel < n->m_nLevel)
            nLevel = n->m_nLevel;
        return true;
    });
    return 1;
}

TreeItemHandle tre::GetItem() const {
    const auto& items = ItemTable();
    if (items.empty())
        return nullptr;
    auto it = items.find(this);
    return it == items.end() ? nullptr : it->second;
}

void tre::SetItem(TreeItemHandle hItem) {
    if (hItem)
        ItemTable()[this] = hItem;
    else
        ItemTable().erase(this);
}

void tre::ForgetItems() {
    ItemTable().clear();
}

int tre::ExpandAll(TreeControl& control, int nAction) {
    PostOrder(this, [&](tre* n) {
        control.Expand(n->GetItem(), nAction);
        return true;
    });
    return 1;
}
