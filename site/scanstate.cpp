#include "site/scanstate.h"

#include "site/node.h"

std::string ScanState::m_strCurLink;
std::string ScanState::m_strLinkCount;

ScanState& TheScanState() {
    static ScanState state;
    return state;
}

int ScanState::TakeLink(int n) {
    if (m_nLinkCount > m_nMaxLink)
        return 0;
    m_nLinkCount += n;
    return 1;
}

void ScanState::DestroyTree() {
    m_index.Reset();
    while (m_pRoot) {
        tre* next = m_pRoot->m_pNext;
        delete m_pRoot; // takes itself out of the root list
        m_pRoot = next;
    }
}
