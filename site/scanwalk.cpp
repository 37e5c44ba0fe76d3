#include "site/scanwalk.h"

#include "site/linkrules.h"
#include "site/node.h"
#include "site/pagetext.h"
#include "site/scanstate.h"

#include <cstring>

namespace {
ScanWalk* g_pActive = nullptr;

void ReadNow(tre* node) {
    if (node->m_nKind == KIND_FOLDER)
        node->ExploreFolder();
    else
        node->ReadPage();
}
} // namespace

ScanWalk::ScanWalk(ScanOrder order) : m_order(order), m_pOuter(g_pActive) {
    g_pActive = this;
}

ScanWalk::~ScanWalk() {
    PopAll();
    g_pActive = m_pOuter;
}

ScanWalk* ScanWalk::Active() {
    return g_pActive;
}

void ScanWalk::Read(tre* node) {
    ScanWalk* walk = Active();
    if (walk && walk->m_order == ScanOrder::ShortestPaths)
        walk->m_waiting.push_back(node);
    else
        ReadNow(node);
}

void ScanWalk::PushPage(tre* node, std::unique_ptr<PageText> text) {
    ShowDepth(node);
    const char* data = text ? text->Data() : nullptr;
    size_t length = text ? text->Size() : 0;
    m_stack.push_back({node, std::move(text), LinkCursor(data, length), {}, 0, false});
}

void ScanWalk::PushFolder(tre* node, std::vector<std::string> names) {
    ShowDepth(node);
    m_stack.push_back({node, nullptr, LinkCursor(nullptr, 0), std::move(names), 0, true});
}

void ScanWalk::ShowDepth(const tre* node) {
    // Only in shortest-path order does the depth of the references being made rise steadily.
    ScanReporter* reporter = TheScanState().m_pScanDlg;
    if (m_order != ScanOrder::ShortestPaths || !reporter || node->m_nLevel + 1 == m_nShownDepth)
        return;
    m_nShownDepth = node->m_nLevel + 1;
    reporter->SetDepth(m_nShownDepth);
}

void ScanWalk::Pop() {
    // Nothing reads a page's text once its references are taken up: it goes with its frame.
    m_stack.pop_back();
}

void ScanWalk::PopAll() {
    while (!m_stack.empty())
        Pop();
    m_waiting.clear();
}

bool ScanWalk::ReadNextWaiting() {
    while (m_stack.empty() && !m_waiting.empty()) {
        tre* node = m_waiting.front();
        m_waiting.pop_front();
        ReadNow(node); // pushes a frame unless the node yields nothing to take up
    }
    return !m_stack.empty();
}

void ScanWalk::Run() {
    const ScanState& scan = TheScanState();
    while (!m_stack.empty() || ReadNextWaiting()) {
        // A refused link stays refused: nothing further can be made in this scan. Depth first
        // that is known as soon as the counter passes the limit; in shortest-path order the
        // pages already accepted are still read until one offers a reference.
        bool spent = scan.m_nLinkCount > scan.m_nMaxLink;
        if (spent && m_order == ScanOrder::DepthFirst)
            break;
        Frame& top = m_stack.back();
        tre* node = top.node;
        if (top.isFolder) {
            if (top.nextName >= top.names.size()) {
                Pop();
                continue;
            }
            if (spent)
                break;
            std::string name = std::move(top.names[top.nextName++]);
            node->AddChild(name); // may push or queue the child
            continue;
        }
        LinkMatch match;
        if (!top.cursor.Next(match)) {
            Pop();
            continue;
        }
        if (spent && YieldsReference(*match.rule))
            break;
        // May push or queue the child, which moves the frames: the text's end is taken first.
        const char* textEnd = top.text ? top.text->Data() + top.text->Size() : nullptr;
        node->TakeLinkValue(match.pValue, match.pEnd, textEnd, *match.rule);
    }
    PopAll();
}
