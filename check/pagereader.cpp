#include "check/pagereader.h"

#include "check/cssrefs.h"
#include "check/filepieces.h"
#include "check/mappedpage.h"
#include "check/pagecache.h"
#include "check/xmlrefs.h"
#include "site/paths.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <optional>
#include <sched.h>
#include <system_error>

namespace {

// What follows the last "." of the file name, or nothing.
std::string_view Extension(std::string_view path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

} // namespace

bool IsPage(const std::string& path) {
    std::string_view ext = Extension(path);
    return EqualsIgnoreAsciiCase(ext, "htm") || EqualsIgnoreAsciiCase(ext, "html") ||
           EqualsIgnoreAsciiCase(ext, "xhtml") || EqualsIgnoreAsciiCase(ext, "shtml");
}

bool IsStyleSheet(const std::string& path) {
    return EqualsIgnoreAsciiCase(Extension(path), "css");
}

bool IsSvg(const std::string& path) {
    return EqualsIgnoreAsciiCase(Extension(path), "svg");
}

PageReader::PageReader(std::string root, unsigned threads, std::vector<SiteUrl> siteUrls)
    : m_root(std::move(root)), m_siteUrls(std::move(siteUrls)) {
    xmlInitParser(); // once, before parsers run on several threads
    // A helper that cannot be started (no room for its stack) is done without: Take reads
    // what no helper does.
    try {
        for (unsigned i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
    }
}

PageReader::~PageReader() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_work.notify_all();
    for (std::thread& t : m_threads)
        t.join();
    if (m_cache && m_taken > m_first) // the page taken last
        m_spent.push_back(std::move(m_slots.front().page));
    GiveBack(m_spent);
}

// One helper for each core this process may run on, besides the caller's, up to 16 threads
// in all: past that the checker's own thread is the limit.
unsigned PageReader::DefaultThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    unsigned cores = ::sched_getaffinity(0, sizeof set, &set) == 0
                         ? unsigned(CPU_COUNT(&set))
                         : std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, 16u) - 1;
}

void PageReader::Add(const std::string& onDiskPath) {
    {
        std::lock_guard lock(m_mutex);
        m_slots.push_back({{onDiskPath, {}, {}, {}}});
        ++m_added;
        if (!WakeWanted())
            return;
    }
    m_work.notify_one();
}

size_t PageReader::Claimable() const {
    if (m_claimed >= m_added)
        return 0;
    if (m_claimed == m_taken) // the page the checker needs next
        return 1;
    size_t end = std::min(m_added, m_taken + kAhead);
    return m_heldBytes < kAheadBytes && end > m_claimed ? end - m_claimed : 0;
}

// A sleeping helper is woken for a batch of pages, not for each one: waking costs a system
// call, and the pages of a short backlog are read by the helpers awake or by the checker.
bool PageReader::WakeWanted() const {
    return m_idle > 0 && (Claimable() >= kWakeBatch || SpentToFree());
}

namespace {

// The references of a page or style sheet; what a failed read left is kept, and `error`
// says why it stopped.
PageRefs ReadRefs(const std::string& path, std::string& error) {
    try {
        FilePieces file(path);
        PageRefs refs;
        if (IsStyleSheet(path)) {
            CssSource source = [&file](char* buf, size_t size) { return file.Read(buf, size); };
            for (CssRef& r : CssRefsFrom(source))
                refs.refs.push_back({std::move(r.text), r.line, {}, false, false, r.column});
        } else {
            thread_local std::vector<char> buf(1 << 16);
            // The parser stops quietly when it runs out of memory: its last error tells.
            xmlResetLastError();
            // A large page is read where it is mapped, never copied whole; the size the file
            // had when opened tells, so that a smaller page is not opened a second time.
            std::optional<MappedPage> mapped;
            if (file.Left() >= int64_t(MappedPage::kMapFrom))
                mapped.emplace(path);
            if (mapped && mapped->Mapped()) {
                refs = IsXmlPage(path) ? CollectXmlRefs(mapped->Text(), error)
                                       : CollectPageRefs(mapped->Text());
            } else {
                PageParser parser;
                while (size_t got = file.Read(buf.data(), buf.size()))
                    parser.Feed({buf.data(), got});
                refs = parser.Finish(IsXmlPage(path) ? &error : nullptr);
            }
            const xmlError* last = xmlGetLastError();
            if (last && last->code == XML_ERR_NO_MEMORY)
                throw std::bad_alloc();
        }
        if (error.empty())
            error = file.Error();
        return refs;
    } catch (const std::bad_alloc&) {
        error = "not enough memory to read it";
        return {};
    } catch (const std::exception&) {
        // Whatever else goes wrong in taking one page apart stays with that page.
        error = "its text could not be taken apart";
        return {};
    }
}

// About what a parsed page holds in memory: enough to bound the pages read ahead.
size_t HeldBytes(const ParsedPage& page) {
    auto heap = [](const std::string& s) { return s.capacity() > 15 ? s.capacity() + 16 : 0; };
    size_t bytes = sizeof(ParsedPage) + page.refs.anchors.size() * 64 +
                   page.refs.refs.capacity() * sizeof(PageRef) +
                   page.targets.capacity() * sizeof(RefTarget);
    for (const PageRef& r : page.refs.refs)
        bytes += heap(r.text) + heap(r.base);
    for (const RefTarget& t : page.targets)
        bytes += heap(t.path) + heap(t.url) + heap(t.fragment) + heap(t.rawFragment);
    return bytes;
}

} // namespace

void PageReader::Read(ParsedPage& page) const {
    if (m_cache)
        m_cache->Read(page, [this](ParsedPage& p) { ReadFresh(p); });
    else
        ReadFresh(page);
}

// Resolving is done here too: it is the larger part of the work after parsing.
void PageReader::ReadFresh(ParsedPage& page) const {
    page.refs = ReadRefs(page.path, page.error);
    page.targets.reserve(page.refs.refs.size());
    for (const PageRef& r : page.refs.refs)
        page.targets.push_back(BrowserTargetOf(page.path, r, m_root, m_siteUrls));
}

void PageReader::ReadNext(std::unique_lock<std::mutex>& lock) {
    size_t index = m_claimed++;
    Slot& slot = m_slots[index - m_first];
    lock.unlock();
    Read(slot.page); // the slot is this thread's alone until it is done
    size_t bytes = HeldBytes(slot.page);
    lock.lock();
    slot.done = true;
    slot.bytes = bytes;
    m_heldBytes += bytes;
    if (m_awaited == index)
        m_done.notify_one();
}

bool PageReader::SpentToFree() const {
    return m_spent.size() >= kSpentBatch || m_spentBytes >= kSpentBytes;
}

void PageReader::FreeSpent(std::unique_lock<std::mutex>& lock) {
    std::vector<ParsedPage> spent;
    spent.swap(m_spent);
    m_spentBytes = 0;
    lock.unlock();
    GiveBack(spent);
    spent.clear();
    lock.lock();
}

// Pages done with go back to the cache, when there is one, to be kept for the next check.
void PageReader::GiveBack(std::vector<ParsedPage>& spent) const {
    if (m_cache)
        for (ParsedPage& page : spent)
            m_cache->GiveBack(std::move(page));
}

void PageReader::Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_work.wait(lock, [this] { return m_stopping || Claimable() || SpentToFree(); });
        --m_idle;
        if (m_stopping)
            return;
        if (SpentToFree())
            FreeSpent(lock);
        else
            ReadNext(lock);
    }
}

ParsedPage& PageReader::Take() {
    std::unique_lock lock(m_mutex);
    if (m_taken > 0) {
        // The page taken last is done with: its slot goes, and the page is freed by a helper.
        m_spent.push_back(std::move(m_slots.front().page));
        m_spentBytes += m_slots.front().bytes;
        m_slots.pop_front();
        ++m_first;
        // With no helper, or none free to take them while they pile up, they go here.
        if (m_threads.empty() || m_spentBytes >= 2 * kSpentBytes)
            FreeSpent(lock);
    }
    Slot& slot = m_slots[m_taken - m_first];
    // Rather than wait for the page a helper is reading, read the next ones meanwhile.
    while (!slot.done) {
        if (Claimable()) {
            ReadNext(lock);
            continue;
        }
        m_awaited = m_taken;
        m_done.wait(lock, [&] { return slot.done || Claimable(); });
        m_awaited = kNone;
    }
    m_heldBytes -= slot.bytes;
    ++m_taken;
    bool wake = WakeWanted();
    lock.unlock();
    if (wake)
        m_work.notify_one();
    return slot.page;
}
