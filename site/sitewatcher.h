#pragma once

// Follows a site's folders as their files change: inotify on each folder given, and where the
// kernel gives no more watches (its fs.inotify.max_user_watches) or none at all, a poll of the
// folders left over every two seconds. Changes are gathered until none came for a moment and
// handed over as one; a file still open for writing holds them back a little longer.

#include "site/folderpoll.h"

#include <chrono>
#include <cstddef>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct WatchOptions {
    // The most folders given a kernel watch, the rest polled; 0: as many as the kernel gives.
    size_t maxWatches = 0;
    int gatherMs = 150; // quiet time that ends a batch of changes
    int pollMs = 2000;  // between two polls of the folders without a watch
    // The longest a batch is held back: by a file written to and not yet closed, or by
    // changes that keep coming.
    int writeWaitMs = 2000;
};

struct SiteChanges {
    std::vector<std::string> paths; // what changed, full paths, sorted, each once
    bool overflow = false;          // the kernel lost events: anything may have changed
};

class SiteWatcher {
public:
    explicit SiteWatcher(WatchOptions options = {});
    ~SiteWatcher();
    SiteWatcher(const SiteWatcher&) = delete;
    SiteWatcher& operator=(const SiteWatcher&) = delete;

    // Follows `folder` (as spelled on disk); one followed already is left as it is.
    void Watch(std::string folder);
    // Follows `folder` and every folder below it, hidden ones (a leading ".") left out.
    void WatchTree(const std::string& folder);
    // Changes to this path (a report the front end writes into the site, say) are not told.
    void Ignore(const std::string& path) { m_ignored.insert(path); }

    // Waits up to `timeoutMs` (-1: for ever) for changes and returns true with them once
    // `gatherMs` passed without another; false when the time ran out or Wake was called,
    // keeping what was gathered for the next call.
    bool Next(SiteChanges& changes, int timeoutMs = -1);
    // Makes a waiting or the next Next return false at once; safe in a signal handler.
    void Wake();

    size_t WatchedFolders() const { return m_paths.size(); }
    size_t PolledFolders() const { return m_poll.Size(); }
    // What the user must be told of how the folders are followed, once: the kernel's limit
    // reached and folders polled instead. Empty when there is nothing new to tell.
    std::string TakeNotice();

private:
    using Clock = std::chrono::steady_clock;
    void ReadEvents();
    void OnEvent(int wd, uint32_t mask, const std::string& name);
    void Unwatch(const std::string& folder);
    void Changed(const std::string& path);
    void PollNow();
    // Milliseconds until Next has something to do on its own, -1 when nothing is due.
    int DueInMs(Clock::time_point now) const;
    bool BatchReady(Clock::time_point now) const;

    WatchOptions m_options;
    int m_inotify = -1, m_wake = -1;
    std::string m_inotifyError;                   // why there is no inotify at all
    bool m_limitReached = false;                  // the kernel refused a watch for want of room
    size_t m_told = 0;                            // polled folders the last notice told of
    std::unordered_map<int, std::string> m_paths; // watch -> folder
    std::unordered_map<std::string, int> m_watches;
    FolderPoll m_poll;
    Clock::time_point m_nextPoll;
    bool m_pollRecent = false; // the last poll found a file changed a moment ago
    std::set<std::string> m_ignored;
    // What was gathered and not yet handed over.
    std::set<std::string> m_changed;
    bool m_overflow = false;
    Clock::time_point m_lastChange, m_firstChange;
    std::set<std::string> m_writing; // written to and not yet closed
    std::set<std::string> m_made;    // made since the batch began
};
