#pragma once

// The scan without recursion: the pages and folders being read are kept on an explicit stack,
// so a chain as deep as the link limit costs heap, not call stack.
//
// Depth first, a child page is read as soon as it is accepted: it is pushed, and its references
// are all taken up before its referrer goes on, which is the order the recursive reading gives.
// In shortest-path order an accepted page or folder waits in a queue instead and is read when
// its turn comes, so the nodes are made level by level and the one accepted for a path is its
// occurrence nearest to the start page.
//
// A frame keeps only its page's references, taken out when the page was read (ReferenceList), not
// the page's text: a deep walk costs the references along its stack. A walk may have helper
// threads read ahead the pages it is likely to read next (ReadAhead); they go with the walk.

#include "site/referencelist.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class ReadAhead;
class tre;

enum class ScanOrder { DepthFirst, ShortestPaths };

class ScanWalk {
public:
    explicit ScanWalk(ScanOrder order = ScanOrder::DepthFirst);
    ~ScanWalk();
    ScanWalk(const ScanWalk&) = delete;
    ScanWalk& operator=(const ScanWalk&) = delete;

    // The walk that is running, or null.
    static ScanWalk* Active();

    // Reads an accepted page or folder: at once depth first, in its turn in shortest-path order.
    static void Read(tre* node);
    // The read-ahead of the walk that is running, or null.
    static ReadAhead* ActiveReadAhead();

    // Starts helper threads that read pages ahead for this walk, where the machine has cores
    // to spare; they are stopped and joined when the walk ends, however it ends.
    void StartReadAhead();

    void PushPage(tre* node, ReferenceList refs);
    void PushFolder(tre* node, ReferenceList names);
    // Takes up references until every page and folder pushed or waiting has been read to its
    // end, or the link budget is spent.
    void Run();

private:
    struct Frame {
        tre* node;
        ReferenceList items; // the page's references, or the folder's entry names
        size_t next = 0;
    };
    // A frame's list of at least this many bytes is made smaller when that can save much.
    static constexpr size_t kWorthCompacting = size_t(16) << 10;
    void Pop();
    void PopAll();
    // Reads the next waiting node, which pushes its frame; false when none waits.
    bool ReadNextWaiting();
    void ShowDepth(const tre* node);

    ScanOrder m_order;
    std::vector<Frame> m_stack;
    std::deque<tre*> m_waiting;
    int m_nShownDepth = -1;
    ScanWalk* m_pOuter;
    std::unique_ptr<ReadAhead> m_readAhead;
    std::string m_strItem; // the text of the item being taken up
};
