#pragma once

// The depth-first scan without recursion: the pages and folders being read are kept on an
// explicit stack, so a chain as deep as the link limit costs heap, not call stack. Reading a
// child page pushes it; its references are all taken up before its referrer goes on, which is
// the order the recursive reading gives.

#include "site/linkcursor.h"

#include <string>
#include <vector>

class tre;

class ScanWalk {
public:
    ScanWalk();
    ~ScanWalk();
    ScanWalk(const ScanWalk&) = delete;
    ScanWalk& operator=(const ScanWalk&) = delete;

    // The walk that is running, or null.
    static ScanWalk* Active();

    void PushPage(tre* node);
    void PushFolder(tre* node, std::vector<std::string> names);
    // Takes up references until every page and folder pushed has been read to its end.
    void Run();

private:
    struct Frame {
        tre* node;
        LinkCursor cursor;
        std::vector<std::string> names;
        size_t nextName = 0;
        bool isFolder;
    };
    void Pop();

    std::vector<Frame> m_stack;
    ScanWalk* m_pOuter;
};
