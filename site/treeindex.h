#pragma once

// Indexes over the tree of the current scan, so that the queries the scan repeats for every
// reference cost a lookup instead of a walk. Every answer equals the one the walk gives.

#include "site/nodestring.h"

#include <string>
#include <vector>

class tre;

class TreeIndex {
public:
    void Reset();
    // Starts indexing the tree whose root is `root`.
    void Start(tre* root);
    bool Covers(const tre* start) const;

    // A node just made under `parent`; indexed only when `parent` is.
    void AddNode(tre* parent, tre* node);
    void Accept(tre* node);
    // Gives the node the path `newPath`, and the index with it.
    void Repath(tre* node, const std::string& newPath);
    void Forget(tre* node);
    // The ids were given again; `preOrder` lists the whole tree in its new id order.
    void Renumbered(const std::vector<tre*>& preOrder);

    bool HasIds() const { return m_bIdsValid; }
    tre* ById(int nId) const;
    tre* Accepted(const std::string& path) const;
    tre* Accepted(const NodeString& path) const;

private:
    void Insert(tre* node);
    void Erase(tre* node);
    void Grow();

    tre* m_pRoot = nullptr;
    bool m_bIdsValid = false;
    long long m_nFirstId = 0;
    std::vector<tre*> m_byId;
    // The accepted nodes by path, open addressing: a path's value is held once by the node
    // store, so equal paths are equal pointers and a slot needs only the node.
    std::vector<tre*> m_accepted;
    size_t m_nAccepted = 0; // nodes in the table
    size_t m_nUsed = 0;     // slots not free: nodes and the marks of erased ones
};
