#pragma once

// Read-ahead for the scan: helper threads open, read and take the references out of the pages
// that the walk is likely to read next, while the scan thread makes nodes. Which pages those
// are is guessed from the references already taken out: each is resolved as a node would be,
// and an in-site ".htm*" path is read ahead, depth first the latest page's references first
// (breadth first the oldest first), each page once. Nothing is decided by the guess: the scan
// thread still checks every page as before and asks for it by its spelling on disk. A page
// that a helper is reading, it waits for: the helper began it earlier and ends it sooner. A
// page that no helper has begun, or whose read failed, the scan thread reads itself at once,
// so a walk that goes deeper faster than the helpers (a long chain of pages) costs about what
// it cost without them; the first pages named by a page it reads itself are handed to the
// helpers as soon as the references before them are out.
//
// What a helper hands over is the page as it was when the helper opened it: its size and its
// references from that one read, never a mix of two versions. Helpers touch no node and no
// scan state, only their own copies of the settings, the disk and this object under its lock.
// They read only regular files, never wait on opening one (a FIFO), and leave pages of
// kLargestAhead bytes or more to the scan thread, which maps them; a page up to kReusedBuffer
// is read into a buffer the helper keeps, a larger one into a mapping of its own, given back
// once its references are out. The pages read ahead and not yet taken are bounded by kHeldBytes,
// and so are those queued: past it the helpers wait and queue no more. Destroying the object
// stops the helpers and joins them.

#include "site/beneathroot.h"
#include "site/fileidentity.h"
#include "site/referencelist.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// One page read by a helper.
struct PageRead {
    int64_t length = 0; // the file's size when it was opened
    ReferenceList refs;
    // For a scan that keeps its pages: the file's identity while it was read, when it held
    // still (`kept`), and the most references taken out.
    bool kept = false;
    FileIdentity id;
    size_t most = 0;
};

class ReadAhead {
public:
    struct Settings {
        std::string root;       // the root folder in lower case, as references resolve
        std::string onDiskRoot; // the same as spelled on disk
        std::string startName;
        bool lookForFile = true;
        bool breadthFirst = false;
        size_t most = 0;       // most references kept of one page
        int helpers = -1;      // threads; -1: as many as the machine spares, up to a few
        bool identify = false; // each page's file identity taken too, for a scan that keeps them
    };
    static constexpr size_t kLargestAhead = size_t(16) << 20;
    static constexpr size_t kReusedBuffer = size_t(64) << 10;
    static constexpr size_t kHeldBytes = size_t(2) << 20;

    // Null when no helper could be started, or a test's file system is installed (helpers
    // read the real disk only).
    static std::unique_ptr<ReadAhead> Start(const Settings& settings);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The page under this spelling on disk as a helper read it ahead, waiting for one that is
    // reading it; null when none has begun it (or its read failed): the scan thread reads it
    // itself, and no helper reads it after.
    std::unique_ptr<PageRead> Take(const std::string& onDisk);
    // The references of a page the scan thread read itself, in its folder `dir`: the pages
    // they name are read ahead. Given the first references of a page and then all of them,
    // the pages named first are read first.
    void Follow(const ReferenceList& refs, const std::string& dir);
    // How many references of a page the scan thread reads itself it hands over first.
    static constexpr size_t kFirstRefs = 24;

private:
    explicit ReadAhead(const Settings& settings);
    struct Job {
        std::string onDisk; // empty: only the references of `follow` are to be resolved
        std::string dir;
        std::shared_ptr<const ReferenceList> follow; // apart, as most jobs have none
    };
    enum class State { Queued, Reading, Done };
    struct Entry {
        State state = State::Queued;
        int jobs = 0;     // queued: the jobs that name it
        size_t bytes = 0; // read: what it holds
        std::unique_ptr<PageRead> read;
    };
    static constexpr size_t kEntryOverhead = 160;
    static constexpr size_t kFirstPages = 4;

    class Helper;

    void Work();
    bool NextJob(Job& job);
    // Takes the next job off the queue; false when its page needs no reading from it.
    bool PopJob(Job& job);

    // A page left the Reading state; the lock is held.
    void EndedReading();
    void FollowJob(Job& job);
    void ReadJob(Job& job);
    // Appends the pages named by `refs` from reference `from` on, up to `most` of them, as
    // jobs in page order; returns the reference after the last one looked at.
    size_t PagesNamed(const ReferenceList& refs, const std::string& dir, size_t from, size_t most,
                      std::vector<Job>& jobs) const;
    // Lets go the jobs from `from` on whose pages are seen; returns what the others cost. Takes
    // the lock.
    size_t LetGoSeen(std::vector<Job>& jobs, size_t from) const;
    static constexpr size_t kSeenBatch = 64;
    // Queues the pages not seen yet; the lock is held.
    void Queue(std::vector<Job>& jobs);

    const Settings m_settings;
    // Helpers open pages through it, so that none outside the root is ever opened: a ".."
    // or a link that leads out fails here, and the scan thread, which reads no such page,
    // decides.
    BeneathRoot m_root;
    mutable std::mutex m_mutex;
    std::condition_variable m_workReady;
    std::condition_variable m_readDone; // a page left the Reading state
    bool m_bWaiting = false;            // the scan thread waits for one
    bool m_bStop = false;
    std::deque<Job> m_jobs;
    std::deque<Job> m_follows;
    std::unordered_map<std::string, Entry> m_entries; // pages queued, being read or read
    // Hashes of the pages read ahead or asked for, open addressing (0 marks a free slot): a
    // page costs about 12 bytes here for the whole scan, where a set's node cost 40. Two
    // pages of one hash only mean that the second is not read ahead.
    class HashSet {
    public:
        void Insert(uint64_t hash);
        bool Contains(uint64_t hash) const;

    private:
        std::vector<uint64_t> m_slots;
        size_t m_nCount = 0;
    };
    HashSet m_seen;
    size_t m_nQueued = 0; // bytes of the queued jobs
    size_t m_nDone = 0;   // bytes of the pages read and not yet taken
    int m_nIdle = 0;      // helpers waiting for work

    std::vector<std::unique_ptr<Helper>> m_helpers;
};
