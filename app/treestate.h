#pragma once

// What the user made of the site tree (the branches open, the node selected, how far it is
// scrolled), kept across a new scan of the same site: an open branch is known again by the
// paths from the tree's top down to it, the selected node by its path.

#include <map>
#include <memory>
#include <string>

class WinVista;
class tre;

class TreeState {
public:
    // Takes the state of `view` over the tree whose first node is `root`.
    void Save(const WinVista& view, tre* root, const tre* selected);
    // Gives it to the new tree: the branches still there opened, and the node of the path
    // selected before selected again. Returns that node, or null.
    tre* Restore(WinVista& view, tre* root) const;

private:
    struct Step {
        std::map<std::string, std::unique_ptr<Step>> next; // by the child's path
        bool expanded = false;
    };
    Step m_top;
    std::string m_selectedPath;
    int m_scroll = 0, m_scrollSideways = 0;
};
