#pragma once

// Marks on the site tree's icons for what a check found: items whose target is broken, and
// items whose reference reaches its file only because case was ignored, and external items
// whose address is broken or moved for good. Their tooltips say why.

#include "check/sitecheck.h"

#include <QIcon>
#include <QString>

#include <map>
#include <string>

class WinVista;
class tre;

class TreeMarks {
public:
    enum Mark { Broken, CaseTrap, Moved };
    struct Marked {
        Mark mark;
        QString why;
        QIcon oldIcon;
        QString oldTip;
    };

    // Marks the items of the tree under `root` (the scan's root node) after a check of the
    // site in `siteRoot` (as spelled on disk); marks made before are taken off first.
    void Apply(WinVista& view, tre* root, const SiteCheck& check, const std::string& siteRoot);
    // Takes every mark off, giving the items their icons and tooltips back.
    void Clear(WinVista& view, tre* root);
    // Forgets the marks without touching the items (they are gone).
    void Forget() { m_marked.clear(); }

    // By node id.
    const std::map<int, Marked>& Items() const { return m_marked; }

private:
    QIcon MarkedIcon(const WinVista& view, int kind, Mark mark);
    void Put(WinVista& view, tre* node, Mark mark, const QString& why);

    std::map<int, Marked> m_marked;
    std::map<std::pair<int, int>, QIcon> m_icons; // by kind and mark
};
