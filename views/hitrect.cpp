/*
 * Puts a rectangle's edges in order and ties a record's place in its list to the record's
 * lifetime.
 */
#include "views/hitrect.h"

#include "site/linkedlist.h"

#include <algorithm>

MapRect MapRect::Normalized() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right),
            std::max(top, bottom)};
}

CHitRect::CHitRect(CHitRect** ppHead) : m_ppHead(ppHead) {
    ListAppend(this, ppHead);
}

CHitRect::~CHitRect() {
    ListUnlink(this);
}
