/*
 * Records which branches of a site tree are open and opens them again in a newly built tree. Save
 * stores them as nested Steps keyed by node path, and Restore walks the new nodes and those Steps
 * side by side. Both keep their own stack, so a deep tree does not use up the call stack.
 */
#include "app/treestate.h"

#include "site/node.h"
#include "views/treeview.h"

#include <QScrollBar>
#include <QTreeWidgetItem>

#include <vector>

void TreeState::Save(const WinVista& view, tre* root, const tre* selected) {
    m_top = {};
    m_selectedPath = selected ? selected->m_strPath.str() : std::string();
    m_scroll = view.verticalScrollBar()->value();
    m_scrollSideways = view.horizontalScrollBar()->value();
    // Depth first without recursion; `chain` holds the paths from the top to the node.
    struct Pending {
        tre* node;
        size_t depth;
    };
    std::vector<Pending> stack{{root, 0}};
    std::vector<std::string> chain;
    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        if (!p.node)
            continue;
        // The sibling goes on before the child, so the child's whole branch is done before the
        // sibling is popped.
        stack.push_back({p.node->m_pNext, p.depth});
        // Cuts the chain back to the node's parents: coming from depth 2 to a node at depth 1,
        // only the top path stays.
        chain.resize(p.depth);
        chain.push_back(p.node->m_strPath.str());
        QTreeWidgetItem* item = WinVista::ItemOf(p.node);
        bool expanded = item && item->isExpanded() && p.node->m_pChild;
        if (expanded) {
            Step* step = &m_top;
            for (const std::string& path : chain) {
                // Siblings with the same path share one Step, so if one was open, Restore opens
                // both.
                std::unique_ptr<Step>& next = step->next[path];
                if (!next)
                    next = std::make_unique<Step>();
                step = next.get();
            }
            step->expanded = true;
            // What lies in a closed branch stays closed.
            stack.push_back({p.node->m_pChild, p.depth + 1});
        }
    }
}

tre* TreeState::Restore(WinVista& view, tre* root) const {
    struct Pending {
        tre* node;
        const Step* parent;
    };
    std::vector<Pending> stack{{root, &m_top}};
    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        if (!p.node)
            continue;
        stack.push_back({p.node->m_pNext, p.parent});
        auto it = p.parent->next.find(p.node->m_strPath.str());
        // No Step means the node was closed or not there before, so its branch is left alone.
        if (it == p.parent->next.end())
            continue;
        const Step& step = *it->second;
        QTreeWidgetItem* item = WinVista::ItemOf(p.node);
        if (step.expanded && item) {
            item->setExpanded(true);
            stack.push_back({p.node->m_pChild, &step});
        }
    }
    // The node of the selected path: where a page is first reached, as after any scan.
    tre* selected = m_selectedPath.empty() ? nullptr : root->FindByPath(m_selectedPath);
    if (selected)
        view.SelectNodeItem(selected);
    // Comes last, since opening branches and selecting can change the scroll range or position;
    // setValue clamps to the range.
    view.verticalScrollBar()->setValue(m_scroll);
    view.horizontalScrollBar()->setValue(m_scrollSideways);
    return selected;
}
