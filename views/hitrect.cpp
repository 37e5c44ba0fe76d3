#include "views/hitrect.h"

#include <algorithm>

MapRect MapRect::Normalized() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right),
            std::max(top, bottom)};
}

CHitRect::CHitRect(CHitRect** ppHead) : m_ppHead(ppHead) {
    CHitRect* head = *ppHead;
    if (!head) {
        *ppHead = this;
        m_pTail = this;
        return;
    }
    CHitRect* last = head->m_pTail;
    if (!last || last->m_pNext)
        for (last = head; last->m_pNext; last = last->m_pNext) {
        }
    last->m_pNext = this;
    m_pPrev = last;
    head->m_pTail = this;
}

CHitRect::~CHitRect() {
    CHitRect* head = *m_ppHead;
    if (m_pPrev)
        m_pPrev->m_pNext = m_pNext;
    if (m_pNext)
        m_pNext->m_pPrev = m_pPrev;
    if (!m_pPrev) {
        *m_ppHead = m_pNext;
        if (m_pNext)
            m_pNext->m_pTail = m_pTail;
    } else if (!m_pNext && head) {
        head->m_pTail = m_pPrev;
    }
}
