#include "site/preorder.h"

#include "site/node.h"
#include "site/treeindex.h"

#include <vector>

void GiveIdsInPreOrder(tre& root, TreeIndex& index) {
    std::vector<tre*> order;
    ForEachInPreOrder(root, [&](tre& n, tre*) { order.push_back(&n); });
    // Made consecutively, so the root holds the lowest id of the range.
    int32_t id = root.m_nId;
    for (tre* n : order)
        n->m_nId = id++;
    index.Renumbered(order);
}
