#pragma once

// Read-ahead for the scan: helper threads open, read and take the references out of the pages
// that the walk is likely to read next, while the scan thread makes nodes. Which pages those
// are is guessed from the references already taken out: each is resolved as a node would be,
// and an in-site ".htm*" path is read ahead, depth first the latest page's references first
// (breadth first the oldest first), each page once. Nothing is decided by the guess: the scan
// thread still checks every page as before and asks for it by its spelling on disk; a page
// that no helper has read yet (one may be reading it), or whose read failed, is read by the
// scan thread as before, at once: it never waits for a helper, so a walk that goes deeper
// faster than the helpers (a long chain of pages) costs what it cost without them.
//
// What a helper hands over is the page as it was when the helper opened it: its size and its
// references from that one read, never a mix of two versions. Helpers touch no node and no
// scan state, only their own copies of the settings, the disk and this object under its lock.
// They read only regular files, never wait on opening one (a FIFO), and leave pages of
// kLargestAhead bytes or more to the scan thread, which maps them. The pages read ahead and
// not yet taken are bounded by kHeldBytes, and so are those queued: past it the helpers wait
// and queue no more. Destroying the object stops the helpers and joins them.

#include "site/referencelist.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// One page read by a helper.
struct PageRead {
    int64_t length = 0; // the file's size when it was opened
    ReferenceList refs;
};

class ReadAhead {
public:
    struct Settings {
        std::string root;       // the root folder in lower case, as references resolve
        std::string onDiskRoot; // the same as spelled on disk
        std::string startName;
        bool lookForFile = true;
        bool breadthFirst = false;
        size_t most = 0;  // most references kept of one page
        int helpers = -1; // threads; -1: as many as the machine spares, up to a few
    };
    static constexpr size_t kLargestAhead = size_t(1) << 20;
    static constexpr size_t kHeldBytes = size_t(1) << 20;

    // Null when no helper could be started, or a test's file system is installed (helpers
    // read the real disk only).
    static std::unique_ptr<ReadAhead> Start(const Settings& settings);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The page under this spelling on disk as a helper read it ahead; null when none has read
    // it yet: the scan thread reads it itself, never waiting, and no helper reads it after.
    std::unique_ptr<PageRead> Take(const std::string& onDisk);
    // The references of a page the scan thread read itself, in its folder `dir`: the pages
    // they name are read ahead.
    void Follow(const ReferenceList& refs, const std::string& dir);

private:
    explicit ReadAhead(const Settings& settings);
    struct Job {
        std::string onDisk; // empty: only the references of `follow` are to be resolved
        std::string dir;
        ReferenceList follow;
    };
    enum class State { Queued, Reading, Done, Dropped };
    struct Entry {
        State state = State::Queued;
        int jobs = 0;     // queued: the jobs that name it
        size_t bytes = 0; // read: what it holds
        std::unique_ptr<PageRead> read;
    };
    static constexpr size_t kEntryOverhead = 160;
    static constexpr size_t kFirstPages = 4;
    static constexpr size_t kFirstRefs = 24;

    class Helper;

    void Work();
    bool NextJob(Job& job);
    // Takes the next job off the queue; false when its page needs no reading from it.
    bool PopJob(Job& job);

    void FollowJob(Job& job);
    void ReadJob(Job& job);
    // Appends the pages named by `refs` from reference `from` on, up to `most` of them, as
    // jobs in page order; returns the reference after the last one looked at.
    size_t PagesNamed(const ReferenceList& refs, const std::string& dir, size_t from, size_t most,
                      std::vector<Job>& jobs) const;
    // Queues the pages not seen yet; the lock is held.
    void Queue(std::vector<Job>& jobs);

    const Settings m_settings;
    mutable std::mutex m_mutex;
    std::condition_variable m_workReady;
    bool m_bStop = false;
    std::deque<Job> m_jobs;
    std::deque<Job> m_follows;
    std::deque<Job> m_urgent;                         // pages the scan thread waits for
    std::unordered_map<std::string, Entry> m_entries; // pages queued, being read or read
    std::unordered_set<uint64_t> m_seen;              // hashes of the pages read ahead or asked for
    size_t m_nQueued = 0;                             // bytes of the queued jobs
    size_t m_nDone = 0;                               // bytes of the pages read and not yet taken
    int m_nIdle = 0;                                  // helpers waiting for work

    std::vector<std::unique_ptr<Helper>> m_helpers;
};
