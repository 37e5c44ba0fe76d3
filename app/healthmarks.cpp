/*
 * Puts the findings of a site check onto the tree's icons and tooltips, and takes them off again.
 * Apply turns the findings into tables keyed by lower-case path and walks the tree once: broken
 * and moved targets are marked on the way, case traps are gathered and marked after the walk. Put
 * saves an item's former icon and tooltip in m_marked under the node's id, and Clear gives them
 * back from there, so Clear has to run while the tree still holds those nodes.
 */
#include "app/healthmarks.h"

#include "app/healthrows.h"

#include "site/node.h"
#include "site/nodekind.h"
#include "site/paths.h"
#include "views/treeview.h"

#include <QPainter>
#include <QTreeWidgetItem>

#include <unordered_map>
#include <vector>

namespace {

// Works on a copy, since ToLowerAscii changes its argument and the check's strings are const.
std::string Lower(std::string s) {
    ToLowerAscii(s);
    return s;
}

QString Below(const std::string& path, const std::string& root) {
    return ShownText(BelowRoot(path, root));
}

// Names at most five referrers as page:line to keep a tooltip short: of eight, five are listed and
// " and 3 more" follows.
QString ReferrerList(const std::vector<Referrer>& from, const std::string& root) {
    constexpr size_t kShown = 5;
    QStringList places;
    for (size_t i = 0; i < from.size() && i < kShown; ++i)
        places << QString("%1:%2").arg(Below(from[i].page, root)).arg(from[i].line);
    QString list = places.join(", ");
    if (from.size() > kShown)
        list += QString(" and %1 more").arg(from.size() - kShown);
    return list;
}

// The marks of the fetched external addresses, by address in the model's lower case: what
// each answered and where it leads.
std::unordered_map<std::string, std::pair<TreeMarks::Mark, QString>>
ExternalMarks(const SiteCheck& check, const std::string& siteRoot) {
    std::unordered_map<std::string, std::pair<TreeMarks::Mark, QString>> marks;
    // An address without a recorded answer gives a default ExternalAnswer, so callers need no test
    // of their own.
    auto answer = [&check](const std::string& url) {
        auto it = check.externalAnswers.find(url);
        return it == check.externalAnswers.end() ? ExternalAnswer{} : it->second;
    };
    for (const auto& [url, from] : check.externalBroken) {
        ExternalAnswer a = answer(url);
        QString at = a.finalUrl.empty() ? QString() : ", at " + ShownText(a.finalUrl);
        marks[Lower(url)] = {TreeMarks::Broken,
                             "Broken: " + ShownText(url) + " answers " + ShownText(a.status) + at +
                                 " (referred to from " + ReferrerList(from, siteRoot) + ")"};
    }
    // Runs after the broken ones and assigns by key, so an address in both lists ends up as Moved.
    for (const auto& [url, from] : check.redirected)
        marks[Lower(url)] = {TreeMarks::Moved, "Moved for good: " + ShownText(url) +
                                                   " now answers at " +
                                                   ShownText(answer(url).finalUrl)};
    return marks;
}

// A case trap as the tree holds it: the target's path, the referring page and the reference,
// all in the model's lower case.
struct Trap {
    std::string page, text;
    QString why;
};

} // namespace

QIcon TreeMarks::MarkedIcon(const WinVista& view, int kind, Mark mark) {
    // Each pair of kind and mark is painted once; later calls get the icon from m_icons.
    auto key = std::make_pair(kind, int(mark));
    auto it = m_icons.find(key);
    if (it != m_icons.end())
        return it->second;
    QPixmap overlay(mark == Broken  ? ":/res/mark_broken.png"
                    : mark == Moved ? ":/res/mark_moved.png"
                                    : ":/res/mark_case.png");
    // Painting on the copy detaches it, so the view's own picture stays unmarked. The overlay sits
    // in the lower right corner: 8 pixels square on a base of 16, it is drawn at 8, 8.
    auto marked = [&](const QPixmap& base) {
        QPixmap out = base;
        QPainter p(&out);
        p.drawPixmap(out.width() - overlay.width(), out.height() - overlay.height(), overlay);
        return out;
    };
    QIcon icon;
    // The image list holds two pictures per kind: the one at kind + kNodeKindCount for the normal
    // state, the one at kind for the selected state. A kind out of range gets an empty icon, which
    // is cached as well.
    if (kind >= 0 && kind < kNodeKindCount) {
        icon.addPixmap(marked(view.m_pImageList[size_t(kind) + kNodeKindCount]), QIcon::Normal);
        icon.addPixmap(marked(view.m_pImageList[size_t(kind)]), QIcon::Selected);
    }
    return m_icons[key] = icon;
}

void TreeMarks::Put(WinVista& view, tre* node, Mark mark, const QString& why) {
    auto* item = WinVista::ItemOf(node);
    // The first mark on a node wins. Saving a second time would record the marked icon as the old
    // one, and Clear could not restore the item.
    if (!item || m_marked.count(node->m_nId))
        return;
    // Has to come before the two setters below, which replace what is saved here.
    m_marked[node->m_nId] = {mark, why, item->icon(0), item->toolTip(0)};
    item->setIcon(0, MarkedIcon(view, node->m_nKind, mark));
    item->setToolTip(0, why);
}

void TreeMarks::Apply(WinVista& view, tre* root, const SiteCheck& check,
                      const std::string& siteRoot) {
    // Without this, nodes marked by an earlier check would be skipped by Put and keep their old
    // reason.
    Clear(view, root);
    std::unordered_map<std::string, QString> broken;
    for (const auto& [target, from] : check.broken)
        broken[Lower(target)] = "Broken: " + Below(target, siteRoot) +
                                " does not exist (referred to from " +
                                ReferrerList(from, siteRoot) + ")";
    // One target can be misspelled by several pages, or in several ways by one page; each
    // reference is a trap of its own.
    std::unordered_map<std::string, std::vector<Trap>> traps;
    for (const auto& [asked, found] : check.caseOnly)
        for (const Referrer& r : found.second)
            traps[Lower(asked)].push_back(
                {Lower(r.page), Lower(r.text),
                 "Case trap: written " + ShownText(r.text) + ", on disk " +
                     Below(found.first, siteRoot) +
                     "; it works on Windows and breaks on most web servers"});
    // A trap's item is the child of its page whose reference reads as written; where the
    // scan holds the reference otherwise, every child of that page with that target.
    struct Candidate {
        tre* node;
        bool exact;
    };
    // Grouped by trap and page node, as the choice between exact and other children can be made
    // only once the page's children have been seen. The Trap pointers stay valid because traps is
    // not changed from here on.
    std::map<std::pair<const Trap*, int>, std::vector<Candidate>> candidates;
    struct Visit {
        tre* node;
        const tre* parent;
    };
    const auto external = ExternalMarks(check, siteRoot);
    // A stack of its own replaces recursion, so long sibling chains do not deepen the call stack.
    // A sibling inherits the parent, a child gets the current node as its parent, and null links
    // are dropped when popped.
    std::vector<Visit> stack{{root, nullptr}};
    while (!stack.empty()) {
        Visit v = stack.back();
        stack.pop_back();
        if (!v.node)
            continue;
        stack.push_back({v.node->m_pNext, v.parent});
        stack.push_back({v.node->m_pChild, v.node});
        // The children are already on the stack, so the continue ends the work on this node alone.
        if (auto b = broken.find(v.node->m_strPath); b != broken.end()) {
            Put(view, v.node, Broken, b->second);
            continue;
        }
        // An address named again is marked as its first mention is.
        if (v.node->m_nKind == KIND_EXTERNAL || v.node->m_nKind == KIND_REPEAT) {
            if (auto e = external.find(v.node->m_strPath); e != external.end()) {
                Put(view, v.node, e->second.first, e->second.second);
                continue;
            }
        }
        // A trap is told by its referring page, which is the parent; the root has none and is
        // passed over.
        auto t = traps.find(v.node->m_strPath);
        if (t == traps.end() || !v.parent)
            continue;
        for (const Trap& trap : t->second)
            if (trap.page == v.parent->m_strPath)
                candidates[{&trap, v.parent->m_nId}].push_back(
                    {v.node, v.node->m_strLink == trap.text});
    }
    // If one of three children reads as the trap does, that one is marked; if none does, all three
    // are.
    for (const auto& [key, nodes] : candidates) {
        bool anyExact = false;
        for (const Candidate& c : nodes)
            anyExact = anyExact || c.exact;
        for (const Candidate& c : nodes)
            if (c.exact || !anyExact)
                Put(view, c.node, CaseTrap, key.first->why);
    }
}

void TreeMarks::Clear(WinVista&, tre* root) {
    for (const auto& [id, marked] : m_marked) {
        // Nodes are looked up by id, so no pointer into a replaced tree is kept. With a null root
        // the records are dropped without a search.
        tre* node = root ? root->FindById(id) : nullptr;
        if (auto* item = WinVista::ItemOf(node)) {
            item->setIcon(0, marked.oldIcon);
            item->setToolTip(0, marked.oldTip);
        }
    }
    m_marked.clear();
}
