#pragma once

class tre;

// A rectangle as the link map records it: left <= x < right, top <= y < bottom.
struct MapRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Contains(int x, int y) const { return left <= x && x < right && top <= y && y < bottom; }
    MapRect Normalized() const;
};

// One clickable box of the link map, in a list kept in drawing order.
class CHitRect {
public:
    // Appends the record to the list whose head `ppHead` addresses.
    explicit CHitRect(CHitRect** ppHead);
    ~CHitRect();
    CHitRect(const CHitRect&) = delete;
    CHitRect& operator=(const CHitRect&) = delete;

    CHitRect* m_pNext = nullptr;
    CHitRect* m_pPrev = nullptr;
    CHitRect** m_ppHead;
    MapRect m_rect;
    tre* m_pNode = nullptr;

private:
    CHitRect* m_pTail = nullptr; // kept on the head record: appending does not walk the list
    template <typename T> friend void ListAppend(T*, T**);
    template <typename T> friend void ListUnlink(T*);
};
