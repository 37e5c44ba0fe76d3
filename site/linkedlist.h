#pragma once

// The doubly linked lists of nodes and of link-map boxes: a record is appended at the end of
// the list whose head pointer it is given and takes itself out when destroyed. The first
// record also remembers the last, so appending does not walk the list.
// T has the members m_pNext, m_pPrev, m_ppHead and m_pTail.

template <typename T> void ListAppend(T* self, T** ppHead) {
    self->m_ppHead = ppHead;
    T* first = *ppHead;
    if (!first) {
        *ppHead = self;
        self->m_pTail = self;
        return;
    }
    T* last = first->m_pTail;
    if (!last || last->m_pNext || last->m_ppHead != ppHead) // no usable tail: walk
        for (last = first; last->m_pNext; last = last->m_pNext) {
        }
    last->m_pNext = self;
    self->m_pPrev = last;
    first->m_pTail = self;
}

template <typename T> void ListUnlink(T* self) {
    T* first = self->m_pPrev ? *self->m_ppHead : self;
    if (self->m_pPrev)
        self->m_pPrev->m_pNext = self->m_pNext;
    if (self->m_pNext)
        self->m_pNext->m_pPrev = self->m_pPrev;
    if (!self->m_pPrev) {
        *self->m_ppHead = self->m_pNext;
        if (self->m_pNext)
            self->m_pNext->m_pTail = self->m_pTail;
    } else if (!self->m_pNext && first) {
        first->m_pTail = self->m_pPrev;
    }
}
