#pragma once

// Ids in the tree's pre-order for a tree that was not made in it.

class TreeIndex;
class tre;

// Gives the ids the tree already holds, the consecutive range from the root's, again in
// pre-order: a node, then its children's subtrees in list order. The process-wide counter is
// left as it is. `index` covers the tree and learns the new ids.
void GiveIdsInPreOrder(tre& root, TreeIndex& index);
