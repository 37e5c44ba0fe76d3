#pragma once

// One site node: the start page or one reference met while pages and folders are read.

#include "site/nodekind.h"
#include "site/nodestring.h"

#include <cstdint>
#include <memory>
#include <string>

struct LinkRule;
struct ResolveRules;
class ReferenceList;
class TreeIndex;
class PageText;

// Handle of a node's item in the tree control; opaque to the core.
using TreeItemHandle = void*;

// What ExpandAll asks of the tree control that shows the nodes.
class TreeControl {
public:
    virtual ~TreeControl() = default;
    virtual void Expand(TreeItemHandle hItem, int nAction) = 0;
};

// Process-wide node counter: starts at 1 and is never reset.
extern int32_t g_nNextNodeId;

class tre {
public:
    tre(tre** ppHead, const char* pszLink, const char* pszBase, int nLevel);
    // A node the scan makes for a reference: when `scanned` holds an accepted node of the same
    // path, the new node takes its kind and folder instead of asking the disk again, as one
    // scan gives one path one answer.
    tre(tre** ppHead, const char* pszLink, const char* pszBase, int nLevel,
        const TreeIndex& scanned);
    ~tre();
    tre(const tre&) = delete;
    tre& operator=(const tre&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size) noexcept;

    static constexpr const char* kClassName = "tre";
    const char* GetRuntimeClass() const { return kClassName; }

    // Tree queries, started on the first node of a list (normally the root).
    tre* FindById(int nId);
    tre* FindByPath(const std::string& strPath);
    tre* FindByPath(const NodeString& strPath);
    tre* FindNextById(int& nCursor);
    tre* FindFirstReference(const std::string& strPath);
    int CollectReferrers(const std::string& strPath, tre** apOut, int& nCount, int nMax);
    int GetMaxLevel(int& nLevel);
    int ExpandAll(TreeControl& control, int nAction);

    // Resolution and classification, run by the constructor.
    void ResolvePath();
    void Classify();

    // Scanning: reading this node's page or folder and taking up its references.
    void ReadPage();
    void ExploreFolder();
    // Takes up the references of the page's text; the text goes once they are taken out.
    void ExtractLinks(std::unique_ptr<PageText> text);
    // Takes up references already taken out of this node's page.
    void TakeReferences(ReferenceList refs);
    // Takes up what a scan before kept of the page, if its file is unchanged; false if none.
    bool TakeKeptPage(const std::string& onDisk);
    // `pTextEnd`: the end of the page's text, or null to stop at the first zero.
    void TakeLinkValue(const char* pValue, const char* pEnd, const char* pTextEnd,
                       const LinkRule& rule);
    void AddChild(const std::string& strText);

    // The link target written into the site map for this node.
    std::string GetMapHref(int bAbsolute) const;

    tre* m_pNext = nullptr;
    tre* m_pPrev = nullptr;
    tre** m_ppHead = nullptr;
    tre* m_pChild = nullptr;
    // The node's item in the tree control, or null. Only the nodes a window shows have one,
    // so it is kept apart from the node: a scan of millions of nodes pays nothing for it.
    TreeItemHandle GetItem() const;
    void SetItem(TreeItemHandle hItem);
    // Every node loses its item: the control has deleted them all.
    static void ForgetItems();
    // The strings are held once per distinct value (see NodeString): a node costs a pointer
    // for each.
    NodeString m_strLink;
    NodeString m_strBase;
    NodeString m_strName;
    NodeString m_strDir;
    NodeString m_strPath;
    int32_t m_nId = 0;
    int32_t m_nLevel = 0;
    NodeKind m_nKind = KIND_OTHER;
    int32_t m_nSize = 0;
    bool m_bScanned = false;

private:
    // Set on the nodes of the scan's tree, which TreeIndex covers. It sits beside m_bScanned,
    // in bytes that the alignment of m_pTail leaves free, as does m_bRepathed: a node takes 80
    // bytes.
    bool m_bIndexed = false;
    // Set once the node's path was changed after it was classified (TreeIndex::Repath): its
    // kind then tells nothing of another node of its new path.
    bool m_bRepathed = false;
    // Last node of the list this node heads; kept on the first node only, so that appending
    // does not walk the list.
    tre* m_pTail = nullptr;
    void Unlink();
    // ResolvePath on the reference `link`, which becomes m_strLink.
    void Resolve(std::string_view link);
    // The same under `rules`, without the memory of the last references resolved.
    void ResolveFresh(std::string_view link, const ResolveRules& rules);
    // What both constructors do: the reference resolved, the node classified.
    void Make(const char* pszLink, const char* pszBase, const TreeIndex* scanned);
    friend class TreeIndex;
    template <typename T> friend void ListAppend(T*, T**);
    template <typename T> friend void ListUnlink(T*);
};
