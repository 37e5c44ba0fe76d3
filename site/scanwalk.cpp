#include "site/scanwalk.h"

#include "site/node.h"
#include "site/scanstate.h"

#include <cstring>

namespace {
ScanWalk* g_pActive = nullptr;
}

ScanWalk::ScanWalk() : m_pOuter(g_pActive) {
    g_pActive = this;
}

ScanWalk::~ScanWalk() {
    while (!m_stack.empty())
        Pop();
    g_pActive = m_pOuter;
}

ScanWalk* ScanWalk::Active() {
    return g_pActive;
}

void ScanWalk::PushPage(tre* node) {
    size_t length = node->m_pText ? std::strlen(node->m_pText) : 0;
    m_stack.push_back({node, LinkCursor(node->m_pText, length), {}, 0, false});
}

void ScanWalk::PushFolder(tre* node, std::vector<std::string> names) {
    m_stack.push_back({node, LinkCursor(nullptr, 0), std::move(names), 0, true});
}

void ScanWalk::Pop() {
    // Nothing reads a page's text once its references are taken up.
    tre* node = m_stack.back().node;
    if (!m_stack.back().isFolder) {
        node->m_pText = nullptr;
        node->m_hBuffer.reset();
    }
    m_stack.pop_back();
}

void ScanWalk::Run() {
    const ScanState& scan = TheScanState();
    while (!m_stack.empty()) {
        // A refused link stays refused: nothing further can be made in this scan.
        if (scan.m_nLinkCount > scan.m_nMaxLink) {
            while (!m_stack.empty())
                Pop();
            break;
        }
        Frame& top = m_stack.back();
        tre* node = top.node;
        if (top.isFolder) {
            if (top.nextName >= top.names.size()) {
                Pop();
                continue;
            }
            std::string name = std::move(top.names[top.nextName++]);
            node->AddChild(name); // may push the child
            continue;
        }
        LinkMatch match;
        if (!top.cursor.Next(match)) {
            Pop();
            continue;
        }
        node->TakeLinkValue(match.pValue, match.pEnd, *match.rule); // may push the child
    }
}
