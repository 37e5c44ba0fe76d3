#pragma once

// The tree's pre-order: a node, then its children's subtrees in list order. The walk over it,
// and ids given again in it for a tree that was not made in it.

#include <vector>

class TreeIndex;
class tre;

// Calls fn(node, parent) for `top` (parent null) and every node below it, in pre-order. Only
// the ancestors of the node visited are held, never the siblings still to come, so a page of
// a hundred thousand references costs nothing here. `Node` is tre or const tre.
template <typename Node, typename Fn> void ForEachInPreOrder(Node& top, Fn fn) {
    fn(top, static_cast<Node*>(nullptr));
    std::vector<Node*> ancestors{&top};
    Node* n = top.m_pChild;
    while (n) {
        fn(*n, ancestors.back());
        if (n->m_pChild) {
            ancestors.push_back(n);
            n = n->m_pChild;
            continue;
        }
        // Up to the nearest node that has a next sibling, below `top`.
        while (!n->m_pNext && ancestors.size() > 1) {
            n = ancestors.back();
            ancestors.pop_back();
        }
        n = n->m_pNext;
    }
}

// Gives the ids the tree already holds, the consecutive range from the root's, again in
// pre-order. The process-wide counter is
// left as it is. `index` covers the tree and learns the new ids.
void GiveIdsInPreOrder(tre& root, TreeIndex& index);
