#include "site/sitewatcher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                           IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                           IN_EXCL_UNLINK;

bool Hidden(const std::string& name) {
    return !name.empty() && name[0] == '.';
}

bool Below(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

std::string WithoutSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// The folders right below `folder`, hidden ones left out; symbolic links are not followed,
// so a loop of links is not walked for ever.
std::vector<std::string> Subfolders(const std::string& folder) {
    std::vector<std::string> found;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return found;
    while (const dirent* e = ::readdir(dir.get())) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || Hidden(name))
            continue;
        bool isDir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::fstatat(::dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISDIR(st.st_mode);
        }
        if (isDir)
            found.push_back(folder == "/" ? "/" + name : folder + "/" + name);
    }
    return found;
}

} // namespace

SiteWatcher::SiteWatcher(WatchOptions options) : m_options(options) {
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0)
        m_inotifyError = std::strerror(errno);
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_nextPoll = Clock::now() + std::chrono::milliseconds(m_options.pollMs);
}

SiteWatcher::~SiteWatcher() {
    if (m_inotify >= 0)
        ::close(m_inotify);
    if (m_wake >= 0)
        ::close(m_wake);
}

void SiteWatcher::Watch(std::string folder) {
    folder = WithoutSlash(std::move(folder));
    if (m_watches.count(folder))
        return;
    bool room = m_options.maxWatches == 0 || m_paths.size() < m_options.maxWatches;
    if (m_inotify >= 0 && room && !m_limitReached) {
        int wd = ::inotify_add_watch(m_inotify, folder.c_str(), kMask);
        if (wd >= 0) {
            // A folder reached under two names has one watch: its events come under the first.
            if (m_paths.emplace(wd, folder).second)
                m_watches.emplace(folder, wd);
            return;
        }
        if (errno != ENOSPC)
            return; // gone, or not a folder we may read: there is nothing to follow
        m_limitReached = true;
    } else if (m_inotify >= 0 && !room) {
        m_limitReached = true;
    }
    m_poll.Add(folder);
}

void SiteWatcher::WatchTree(const std::string& folder) {
    std::vector<std::string> todo{WithoutSlash(folder)};
    while (!todo.empty()) {
        std::string next = std::move(todo.back());
        todo.pop_back();
        Watch(next);
        for (std::string& sub : Subfolders(next))
            todo.push_back(std::move(sub));
    }
}

void SiteWatcher::Unwatch(const std::string& folder) {
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (it->first == folder || Below(it->first, folder)) {
            ::inotify_rm_watch(m_inotify, it->second);
            m_paths.erase(it->second);
            it = m_watches.erase(it);
        } else {
            ++it;
        }
    }
    m_poll.RemoveTree(folder);
}

void SiteWatcher::Wake() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wake, &one, sizeof one);
}

std::string SiteWatcher::TakeNotice() {
    size_t polled = m_poll.Size();
    if (polled == 0 || polled == m_told)
        return {};
    m_told = polled;
    std::string count = std::to_string(polled) + (polled == 1 ? " folder" : " folders");
    int ms = m_options.pollMs;
    std::string every =
        ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
    if (m_inotify < 0)
        return "changes can not be watched (" + m_inotifyError + "): " + count +
               " looked at every " + every + " instead";
    return "the system's limit on watched folders is reached (fs.inotify.max_user_watches): " +
           count + " looked at every " + every + " instead";
}

void SiteWatcher::Changed(const std::string& path) {
    if (m_ignored.count(path))
        return;
    Clock::time_point now = Clock::now();
    if (m_changed.empty() && !m_overflow)
        m_firstChange = now;
    m_lastChange = now;
    m_changed.insert(path);
}

void SiteWatcher::OnEvent(int wd, uint32_t mask, const std::string& name) {
    if (mask & IN_Q_OVERFLOW) {
        if (m_changed.empty() && !m_overflow)
            m_firstChange = Clock::now();
        m_overflow = true;
        m_lastChange = Clock::now();
        return;
    }
    auto it = m_paths.find(wd);
    if (it == m_paths.end())
        return;
    std::string folder = it->second;
    if (mask & IN_IGNORED) { // the folder went, or its watch was taken off
        m_watches.erase(folder);
        m_paths.erase(it);
        return;
    }
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        Changed(folder);
        return;
    }
    if (name.empty() || Hidden(name))
        return; // editors' swap files, our own temporary files
    std::string path = folder == "/" ? "/" + name : folder + "/" + name;
    bool isDir = (mask & IN_ISDIR) != 0;
    if (isDir && (mask & (IN_MOVED_FROM | IN_DELETE)))
        Unwatch(path);
    if (isDir && (mask & (IN_CREATE | IN_MOVED_TO)))
        WatchTree(path); // before anything is written into it
    if (mask & IN_MODIFY)
        m_writing.insert(path);
    if (mask & (IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM))
        m_writing.erase(path);
    // A file made and gone again within one batch (an editor's or a tool's temporary file,
    // renamed over a page) changed nothing. Only a name that is new is made: one moved in
    // may replace a file that was there.
    if (mask & IN_CREATE)
        m_made.insert(path);
    if (mask & IN_MOVED_TO)
        m_made.erase(path);
    if ((mask & (IN_DELETE | IN_MOVED_FROM)) && m_made.erase(path)) {
        m_changed.erase(path);
        return;
    }
    Changed(path);
}

void SiteWatcher::ReadEvents() {
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
        ssize_t got = ::read(m_inotify, buf, sizeof buf);
        if (got <= 0)
            return; // EAGAIN: all read
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            OnEvent(e->wd, e->mask, e->len ? std::string(e->name) : std::string());
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
}

void SiteWatcher::PollNow() {
    FolderPoll::Found found;
    m_poll.Poll(found);
    for (const std::string& path : found.changed) {
        size_t slash = path.rfind('/');
        if (!Hidden(path.substr(slash + 1)))
            Changed(path);
    }
    for (const std::string& folder : found.folders)
        if (!Hidden(folder.substr(folder.rfind('/') + 1)))
            WatchTree(folder);
    m_pollRecent = found.recent;
    // A file seen changing a moment ago is looked at again soon, until it holds still.
    int wait = found.recent ? m_options.gatherMs : m_options.pollMs;
    m_nextPoll = Clock::now() + std::chrono::milliseconds(wait);
}

bool SiteWatcher::BatchReady(Clock::time_point now) const {
    if (m_changed.empty() && !m_overflow)
        return false;
    // Never held back longer than this: a file written to without end (a log kept in the
    // site's folder) must not keep every other change from being told.
    if (now - m_firstChange >= std::chrono::milliseconds(m_options.writeWaitMs))
        return true;
    return now - m_lastChange >= std::chrono::milliseconds(m_options.gatherMs) &&
           m_writing.empty() && !m_pollRecent;
}

int SiteWatcher::DueInMs(Clock::time_point now) const {
    using std::chrono::milliseconds;
    auto ms = [now](Clock::time_point t) {
        return int(std::max<int64_t>(0, std::chrono::ceil<milliseconds>(t - now).count()));
    };
    int due = -1;
    if (!m_poll.Empty())
        due = ms(m_nextPoll);
    if (!m_changed.empty() || m_overflow) {
        // A file still written to is told of by its close, a file polled by the next poll;
        // past the longest wait the batch goes anyway.
        Clock::time_point end = m_firstChange + milliseconds(m_options.writeWaitMs);
        if (m_writing.empty() && !m_pollRecent)
            end = std::min(end, m_lastChange + milliseconds(m_options.gatherMs));
        int gather = ms(end);
        due = due < 0 ? gather : std::min(due, gather);
    }
    return due;
}

bool SiteWatcher::Next(SiteChanges& changes, int timeoutMs) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    bool looked = false;
    for (;;) {
        Clock::time_point now = Clock::now();
        if (!m_poll.Empty() && now >= m_nextPoll) {
            PollNow();
            continue;
        }
        if (BatchReady(now)) {
            changes.paths.assign(m_changed.begin(), m_changed.end());
            changes.overflow = m_overflow;
            m_changed.clear();
            m_writing.clear();
            m_made.clear();
            m_overflow = false;
            return true;
        }
        int wait = DueInMs(now);
        if (timeoutMs >= 0) {
            int left = int(std::max<int64_t>(
                0, std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count()));
            // With no time left the kernel's events are still read once, so that a caller
            // that only asks (a window's timer) gets them.
            if (left == 0 && looked)
                return false;
            looked = left == 0;
            wait = wait < 0 ? left : std::min(wait, left);
        }
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_inotify, POLLIN, 0}};
        int n = ::poll(fds, m_inotify >= 0 ? 2 : 1, wait);
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0 && (fds[0].revents & POLLIN)) {
            uint64_t count = 0;
            [[maybe_unused]] ssize_t got = ::read(m_wake, &count, sizeof count);
            return false;
        }
        if (n > 0 && (fds[1].revents & POLLIN))
            ReadEvents();
    }
}
