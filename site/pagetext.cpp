#include "site/pagetext.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Pages up to this size are read into a buffer; larger ones are mapped.
constexpr size_t kMapFrom = size_t(1) << 20;

// A file that shrinks while it is mapped makes reading past its new end raise SIGBUS. The
// guard puts a page of zeros in place of the missing part instead, so the text simply ends
// there, as a zero byte ends any page. It keeps the mapped ranges in fixed slots that the
// signal handler can read without locks.
constexpr int kGuardSlots = 64;

struct GuardSlot {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
};

GuardSlot g_slots[kGuardSlots];
struct sigaction g_previous;
uintptr_t g_pageSize = 4096;

void OnBusError(int sig, siginfo_t* info, void* context) {
    uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (GuardSlot& slot : g_slots) {
        uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        if (begin && at >= begin && at < slot.end.load(std::memory_order_acquire)) {
            void* page = static_cast<char*>(info->si_addr) - (at & (g_pageSize - 1));
            if (::mmap(page, g_pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                       0) != MAP_FAILED)
                return; // the read is made again, and finds zeros
        }
    }
    // Not a page of ours: what would have happened without the guard.
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) {
            g_previous.sa_sigaction(sig, info, context);
            return;
        }
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
        return;
    }
    ::signal(sig, SIG_DFL); // the read is made again and ends the program as it would have
}

void InstallGuard() {
    static std::once_flag once;
    std::call_once(once, [] {
        long size = ::sysconf(_SC_PAGESIZE);
        if (size > 0)
            g_pageSize = uintptr_t(size);
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previous);
    });
}

int Guard(const void* mapping, size_t length) {
    InstallGuard();
    auto begin = reinterpret_cast<uintptr_t>(mapping);
    for (int i = 0; i < kGuardSlots; ++i) {
        uintptr_t free = 0;
        if (g_slots[i].begin.compare_exchange_strong(free, begin)) {
            g_slots[i].end.store(begin + length, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void Unguard(int slot) {
    g_slots[slot].end.store(0, std::memory_order_release);
    g_slots[slot].begin.store(0, std::memory_order_release);
}

} // namespace

std::unique_ptr<PageText> PageText::Load(disk::File& file, int64_t length, bool wholeFile) {
    std::unique_ptr<PageText> text(new (std::nothrow) PageText);
    if (text)
        text->m_bWholeFile = wholeFile;
    if (!text || length < 0 || uint64_t(length) >= std::numeric_limits<size_t>::max() / 2)
        return nullptr;
    size_t size = size_t(length);
    if (size >= kMapFrom) {
        void* mapping = file.Map(size);
        if (mapping) {
            text->m_nGuardSlot = Guard(mapping, size);
            if (text->m_nGuardSlot >= 0) {
                text->m_pMapping = mapping;
                text->m_nMapped = size;
                text->m_pData = static_cast<const char*>(mapping);
                text->EndAtFirstZero(size);
                return text;
            }
            disk::CurrentFileSystem().Unmap(mapping, size);
        }
    }
    // Small, or not to be mapped: read whole, one byte more for the zero that ends it.
    text->m_buffer.reset(new (std::nothrow) char[size + 1]);
    if (!text->m_buffer)
        return nullptr;
    size_t got = file.Read(text->m_buffer.get(), size);
    text->m_buffer[got] = '\0';
    text->m_pData = text->m_buffer.get();
    text->EndAtFirstZero(got);
    return text;
}

std::unique_ptr<PageText> PageText::FromString(const std::string& s) {
    std::unique_ptr<PageText> text(new PageText);
    text->m_buffer.reset(new char[std::max<size_t>(s.size(), 1)]); // no zero after the text
    std::memcpy(text->m_buffer.get(), s.data(), s.size());
    text->m_pData = text->m_buffer.get();
    text->EndAtFirstZero(s.size());
    return text;
}

void PageText::EndAtFirstZero(size_t length) {
    if (m_bWholeFile) {
        m_nSize = length;
        return;
    }
    const void* zero = std::memchr(m_pData, 0, length);
    m_nSize = zero ? size_t(static_cast<const char*>(zero) - m_pData) : length;
}

PageText::~PageText() {
    if (m_pMapping) {
        disk::CurrentFileSystem().Unmap(m_pMapping, m_nMapped);
        Unguard(m_nGuardSlot);
    }
}
