#include "site/preorder.h"

#include "site/node.h"
#include "site/treeindex.h"

#include <vector>

void GiveIdsInPreOrder(tre& root, TreeIndex& index) {
    std::vector<tre*> order;
    std::vector<tre*> stack{&root};
    std::vector<tre*> children;
    while (!stack.empty()) {
        tre* n = stack.back();
        stack.pop_back();
        order.push_back(n);
        children.clear();
        for (tre* c = n->m_pChild; c; c = c->m_pNext)
            children.push_back(c);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    // Made consecutively, so the root holds the lowest id of the range.
    int32_t id = root.m_nId;
    for (tre* n : order)
        n->m_nId = id++;
    index.Renumbered(order);
}
