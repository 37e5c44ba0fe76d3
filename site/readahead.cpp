#include "site/readahead.h"

#include "site/disk.h"
#include "site/linkcursor.h"
#include "site/paths.h"
#include "site/resolve.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

namespace {

// Helpers need little stack: a small one keeps their reserved memory small.
constexpr size_t kHelperStack = size_t(256) << 10;
constexpr int kMostHelpers = 4;
// How long a helper waits without work before it gives the memory freed by the scan thread
// back to the system.
constexpr std::chrono::milliseconds kIdleBeforeTrim(3);

int SpareCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    return std::clamp(CPU_COUNT(&set) - 1, 0, kMostHelpers);
}

uint64_t HashOf(const std::string& onDisk) {
    return std::hash<std::string>()(onDisk);
}

// What a queued page costs: its two strings, twice for the key of its entry, and the rest.
size_t JobBytes(const std::string& onDisk, const std::string& dir) {
    return 2 * onDisk.size() + dir.size() + 160;
}

bool NamesPage(std::string_view name) {
    size_t dot = name.rfind('.');
    return dot != std::string_view::npos && name.substr(dot + 1, 3) == "htm";
}

// Gives the pages the C library's allocator holds free back to the system. Under the address
// sanitizer that allocator serves no one, and it is left alone: it may not even be set up.
void TrimFreedMemory() {
#if !defined(__SANITIZE_ADDRESS__)
    ::malloc_trim(0);
#endif
}

// The buffer of one large page, mapped apart from the heap: were it allocated, the allocator
// could keep its pages for the helper's later small requests, and the scan would hold them to
// its end.
class OwnBuffer {
public:
    OwnBuffer() = default;
    ~OwnBuffer() {
        if (m_pData)
            ::munmap(m_pData, m_nLength);
    }
    OwnBuffer(const OwnBuffer&) = delete;
    OwnBuffer& operator=(const OwnBuffer&) = delete;
    // Room for `length` bytes and a zero after them; null when none.
    char* Make(size_t length) {
        m_nLength = length + 1;
        void* p =
            ::mmap(nullptr, m_nLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_pData = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
        return m_pData;
    }

private:
    char* m_pData = nullptr;
    size_t m_nLength = 0;
};

} // namespace

// One helper thread, joined when it goes. It starts with every signal blocked: signals are
// for the scan thread to take.
class ReadAhead::Helper {
public:
    explicit Helper(ReadAhead& owner) {
        pthread_attr_t attr;
        if (::pthread_attr_init(&attr) != 0)
            return;
        ::pthread_attr_setstacksize(&attr, kHelperStack);
        sigset_t all, previous;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &previous);
        m_bStarted = ::pthread_create(&m_thread, &attr, &Helper::Run, &owner) == 0;
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        ::pthread_attr_destroy(&attr);
    }
    ~Helper() {
        if (m_bStarted)
            ::pthread_join(m_thread, nullptr);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    bool Started() const { return m_bStarted; }

private:
    static void* Run(void* owner) {
        ::pthread_setname_np(::pthread_self(), "tavisk-ahead"); // told apart in a profile
        static_cast<ReadAhead*>(owner)->Work();
        return nullptr;
    }
    pthread_t m_thread{};
    bool m_bStarted = false;
};

void ReadAhead::HashSet::Insert(uint64_t hash) {
    hash += hash == 0;
    if ((m_nCount + 1) * 4 > m_slots.size() * 3) {
        std::vector<uint64_t> old = std::move(m_slots);
        m_slots.assign(old.empty() ? 1024 : old.size() * 2, 0);
        m_nCount = 0;
        for (uint64_t h : old)
            if (h)
                Insert(h);
    }
    size_t mask = m_slots.size() - 1;
    size_t slot = size_t(hash) & mask;
    while (m_slots[slot] && m_slots[slot] != hash)
        slot = (slot + 1) & mask;
    if (!m_slots[slot]) {
        m_slots[slot] = hash;
        ++m_nCount;
    }
}

bool ReadAhead::HashSet::Contains(uint64_t hash) const {
    hash += hash == 0;
    if (m_slots.empty())
        return false;
    size_t mask = m_slots.size() - 1;
    for (size_t slot = size_t(hash) & mask; m_slots[slot]; slot = (slot + 1) & mask)
        if (m_slots[slot] == hash)
            return true;
    return false;
}

ReadAhead::ReadAhead(const Settings& settings) : m_settings(settings) {}

std::unique_ptr<ReadAhead> ReadAhead::Start(const Settings& settings) {
    int helpers = settings.helpers < 0 ? SpareCores() : std::min(settings.helpers, kMostHelpers);
    if (helpers <= 0 || !disk::UsingRealFileSystem())
        return nullptr;
    std::unique_ptr<ReadAhead> ahead(new ReadAhead(settings));
    std::string error;
    if (!ahead->m_root.Open(settings.onDiskRoot, error))
        return nullptr;
    for (int i = 0; i < helpers; ++i) {
        auto helper = std::make_unique<Helper>(*ahead);
        if (!helper->Started())
            break;
        ahead->m_helpers.push_back(std::move(helper));
    }
    if (ahead->m_helpers.empty())
        return nullptr;
    return ahead;
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_workReady.notify_all();
    m_helpers.clear(); // joins each
}

std::unique_ptr<PageRead> ReadAhead::Take(const std::string& onDisk) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto it = m_entries.find(onDisk);
    while (it != m_entries.end() && it->second.state == State::Reading) {
        m_bWaiting = true;
        m_readDone.wait(lock);
        m_bWaiting = false;
        it = m_entries.find(onDisk);
    }
    if (it == m_entries.end() || it->second.state != State::Done) {
        // Not begun: the scan thread reads it itself at once, and no helper reads it after.
        m_seen.Insert(HashOf(onDisk));
        if (it != m_entries.end())
            m_entries.erase(it);
        return nullptr;
    }
    std::unique_ptr<PageRead> read = std::move(it->second.read);
    bool wasFull = m_nDone >= kHeldBytes;
    m_nDone -= it->second.bytes;
    m_entries.erase(it);
    if (wasFull && m_nDone < kHeldBytes && m_nIdle > 0)
        m_workReady.notify_all();
    return read;
}

void ReadAhead::Follow(const ReferenceList& refs, const std::string& dir) {
    if (refs.Count() == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_follows.push_back({std::string(), dir, std::make_shared<const ReferenceList>(refs)});
        if (m_nIdle == 0)
            return; // a helper at work takes it up next
    }
    m_workReady.notify_one();
}

bool ReadAhead::PopJob(Job& job) {
    if (m_settings.breadthFirst) {
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
    } else {
        job = std::move(m_jobs.back());
        m_jobs.pop_back();
    }
    m_nQueued -= JobBytes(job.onDisk, job.dir);
    auto it = m_entries.find(job.onDisk);
    if (it == m_entries.end() || it->second.state != State::Queued)
        return false; // read from a copy nearer the top, or let go
    --it->second.jobs;
    it->second.state = State::Reading;
    m_seen.Insert(HashOf(job.onDisk));
    return true;
}

bool ReadAhead::NextJob(Job& job) {
    std::unique_lock<std::mutex> lock(m_mutex);
    bool trimmed = false; // the free memory went back since the last job
    for (;;) {
        if (m_bStop)
            return false;
        if (!m_follows.empty()) {
            job = std::move(m_follows.front());
            m_follows.pop_front();
            return true;
        }
        if (!m_jobs.empty() && m_nDone < kHeldBytes) {
            if (PopJob(job))
                return true;
            continue;
        }
        ++m_nIdle;
        if (!trimmed && m_workReady.wait_for(lock, kIdleBeforeTrim) == std::cv_status::timeout) {
            // Out of work for a while, maybe for good: the pages and references this helper
            // made, freed on the scan thread, go back to the system instead of staying with
            // the helper's allocator to the end of the scan.
            lock.unlock();
            TrimFreedMemory();
            lock.lock();
            trimmed = true;
        } else if (trimmed) {
            m_workReady.wait(lock);
        }
        --m_nIdle;
    }
}

void ReadAhead::Work() {
    Job job;
    while (NextJob(job)) {
        try {
            if (job.onDisk.empty())
                FollowJob(job);
            else
                ReadJob(job);
        } catch (...) { // no memory: what this job would have read, the scan thread reads
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_entries.find(job.onDisk);
            if (!job.onDisk.empty() && it != m_entries.end() && it->second.state != State::Done) {
                m_entries.erase(it);
                EndedReading();
            }
        }
    }
}

void ReadAhead::EndedReading() {
    if (m_bWaiting)
        m_readDone.notify_all();
}

void ReadAhead::FollowJob(Job& job) {
    std::vector<Job> named;
    PagesNamed(*job.follow, job.dir, 0, SIZE_MAX, named);
    std::lock_guard<std::mutex> lock(m_mutex);
    Queue(named);
}

void ReadAhead::ReadJob(Job& job) {
    // The first pages named are queued as soon as the references before them are out: the
    // walk goes on to the first of them once it has this page, often at once, and its helper
    // need not wait for the rest of this one. The others follow; the first are queued again
    // with them, above them, as the walk will meet them first.
    std::unique_ptr<PageRead> read;
    std::vector<Job> first;
    size_t next = 0;
    disk::File file;
    thread_local std::vector<char> reused; // one per helper, for the pages of usual size
    OwnBuffer own;                         // a large page's, given back with its text
    char* buffer = nullptr;
    size_t length = 0;
    const std::string& root = m_root.Root();
    bool below = job.onDisk.compare(0, root.size(), root) == 0;
    FileIdentity before;
    bool identified =
        below && m_settings.identify && IdentifyFile(job.onDisk, before) && IdentitySettled(before);
    if (below &&
        file.Adopt(m_root.OpenInside(job.onDisk.substr(root.size()),
                                     O_RDONLY | O_NONBLOCK | O_NOCTTY)) &&
        file.Length() >= 0 &&
        uint64_t(file.Length()) < kLargestAhead) { // a larger page is mapped by the scan thread
        length = size_t(file.Length());
        if (length < kReusedBuffer && reused.size() < length + 1)
            reused.resize(length + 1);
        // No room for a large page: it is not read here, and the scan thread reads it.
        buffer = length < kReusedBuffer ? reused.data() : own.Make(length);
    }
    if (buffer) {
        size_t got = file.Read(buffer, length);
        file.Close();
        const void* zero = std::memchr(buffer, 0, got);
        size_t size = zero ? size_t(static_cast<const char*>(zero) - buffer) : got;
        read = std::make_unique<PageRead>();
        read->length = int64_t(length);
        LinkCursor cursor(buffer, size);
        const char* end = buffer + size;
        ExtractReferences(cursor, end, std::min(kFirstRefs, m_settings.most), read->refs);
        next = PagesNamed(read->refs, job.dir, 0, kFirstPages, first);
        if (!first.empty()) {
            std::vector<Job> copy = first;
            std::lock_guard<std::mutex> lock(m_mutex);
            Queue(copy);
        }
        ExtractReferences(cursor, end, m_settings.most, read->refs);
        // In lists just their size, more of the pages read fit in what the helpers may hold.
        read->refs.ShrinkToFit();
        FileIdentity after;
        read->kept = identified && IdentifyFile(job.onDisk, after) && after == before;
        read->id = before;
        read->most = m_settings.most;
    }
    file.Close();
    ReferenceList rest;
    if (read && next < read->refs.Count())
        rest = read->refs; // the page may be taken and gone before the rest are resolved
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(job.onDisk);
        if (it != m_entries.end()) {
            if (read && it->second.state == State::Reading) {
                Entry& entry = it->second;
                entry.bytes =
                    read->refs.Bytes() + sizeof(PageRead) + 2 * job.onDisk.size() + kEntryOverhead;
                m_nDone += entry.bytes;
                entry.read = std::move(read);
                entry.state = State::Done;
            } else {
                m_entries.erase(it); // not read
            }
        }
        EndedReading();
    }
    if (rest.Count() == 0)
        return;
    std::vector<Job> named;
    PagesNamed(rest, job.dir, next, SIZE_MAX, named);
    if (!m_settings.breadthFirst)
        named.insert(named.begin(), first.begin(), first.end());
    std::lock_guard<std::mutex> lock(m_mutex);
    Queue(named);
}

size_t ReadAhead::PagesNamed(const ReferenceList& refs, const std::string& dir, size_t from,
                             size_t most, std::vector<Job>& jobs) const {
    const std::string& root = m_settings.root;
    ResolveRules rules{root, m_settings.lookForFile, m_settings.startName};
    thread_local ResolvedReference resolved;
    thread_local std::string link;
    thread_local std::string path;
    size_t found = 0;
    // Jobs past what the queue holds would be let go as soon as queued: the naming stops once
    // the pages not seen yet fill it, so a page of thousands of references costs no list of
    // them all. Which are seen is asked under the lock a batch at a time, and only of a page
    // that names a whole batch.
    size_t queuedBytes = 0;
    size_t unsure = jobs.size();
    size_t i = from;
    for (; i < refs.Count() && found < most; ++i) {
        std::string_view ref = refs.At(i);
        // Most references name no page of the site: a picture, another site, an anchor. The
        // name they end in tells, without resolving them.
        std::string_view named = ref.substr(0, ref.find('#'));
        std::string_view last = named.substr(named.find_last_of("/\\") + 1);
        if (named.empty() || named.find("://") != std::string_view::npos ||
            (!last.empty() && !NamesPage(last)))
            continue;
        link.assign(ref);
        ToForwardSlashes(link);
        ToLowerAscii(link);
        ResolveReference(link, dir, rules, resolved);
        if (resolved.anchor || !NamesPage(resolved.Name()))
            continue;
        path.assign(resolved.dir);
        path += resolved.Name();
        if (path.compare(0, root.size(), root) != 0 ||
            path.find("sitemap.html") != std::string::npos)
            continue; // not in the site, or never read
        std::string onDisk = m_settings.onDiskRoot;
        onDisk.append(path, root.size());
        if (onDisk.size() >= disk::kPathMax)
            continue;
        jobs.push_back({std::move(onDisk), resolved.dir, {}});
        ++found;
        if (jobs.size() - unsure == kSeenBatch) {
            queuedBytes += LetGoSeen(jobs, unsure);
            unsure = jobs.size();
            if (queuedBytes > kHeldBytes)
                return i + 1;
        }
    }
    return i; // Queue lets go of the seen pages of the last batch
}

size_t ReadAhead::LetGoSeen(std::vector<Job>& jobs, size_t from) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto seen = [this](const Job& job) { return m_seen.Contains(HashOf(job.onDisk)); };
    jobs.erase(std::remove_if(jobs.begin() + ptrdiff_t(from), jobs.end(), seen), jobs.end());
    size_t bytes = 0;
    for (size_t i = from; i < jobs.size(); ++i)
        bytes += JobBytes(jobs[i].onDisk, jobs[i].dir);
    return bytes;
}

void ReadAhead::Queue(std::vector<Job>& jobs) {
    if (jobs.empty() || m_bStop)
        return;
    // Depth first the last queued is read first: the page's first reference goes on top. A
    // page queued before and not yet read is queued again, nearer the top, as the walk would
    // come to it first from here.
    if (!m_settings.breadthFirst)
        std::reverse(jobs.begin(), jobs.end());
    size_t added = 0;
    for (Job& job : jobs) {
        if (m_seen.Contains(HashOf(job.onDisk)))
            continue; // read or being read ahead, or taken by the walk
        auto [it, made] = m_entries.try_emplace(job.onDisk);
        if (!made && (it->second.state != State::Queued || m_settings.breadthFirst))
            continue;
        ++it->second.jobs;
        m_nQueued += JobBytes(job.onDisk, job.dir);
        m_jobs.push_back(std::move(job));
        ++added;
    }
    // Past the budget the jobs to be read last are let go: the scan thread reads those pages
    // itself and offers their references again.
    while (m_nQueued > kHeldBytes && !m_jobs.empty()) {
        Job dropped = std::move(m_settings.breadthFirst ? m_jobs.back() : m_jobs.front());
        if (m_settings.breadthFirst)
            m_jobs.pop_back();
        else
            m_jobs.pop_front();
        m_nQueued -= JobBytes(dropped.onDisk, dropped.dir);
        auto it = m_entries.find(dropped.onDisk);
        if (it != m_entries.end() && it->second.state == State::Queued && --it->second.jobs == 0)
            m_entries.erase(it);
    }
    if (added == 1)
        m_workReady.notify_one();
    else if (added > 1)
        m_workReady.notify_all();
}
