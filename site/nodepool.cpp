#include "site/nodepool.h"

#include <new>
#include <sys/mman.h>
#include <vector>

namespace nodepool {
namespace {

constexpr size_t kChunkBytes = size_t(2) << 20; // one large page

struct FreeBlock {
    FreeBlock* next;
};

struct Pool {
    size_t blockSize = 0;
    FreeBlock* free = nullptr;
    char* cursor = nullptr;
    char* end = nullptr;
};

#if !defined(__SANITIZE_ADDRESS__)
Pool g_pool;

void* NewChunk() {
    void* chunk =
        ::mmap(nullptr, kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (chunk == MAP_FAILED)
        return nullptr;
#ifdef MADV_HUGEPAGE
    ::madvise(chunk, kChunkBytes, MADV_HUGEPAGE);
#endif
    return chunk;
}
#endif

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer every node gets its own allocation, so a use after free is caught.
void* Allocate(size_t size) {
    return ::operator new(size);
}
void Release(void* block, size_t) noexcept {
    ::operator delete(block);
}
#else
void* Allocate(size_t size) {
    Pool& p = g_pool;
    // A node needs the alignment of a pointer only; rounding it up to that of any type
    // would cost a tenth of its size.
    if (p.blockSize == 0)
        p.blockSize = (size + alignof(void*) - 1) / alignof(void*) * alignof(void*);
    if (size > p.blockSize)
        return ::operator new(size);
    if (p.free) {
        FreeBlock* block = p.free;
        p.free = block->next;
        return block;
    }
    if (p.cursor == p.end) {
        // Chunks are kept for the life of the process and reused by later scans.
        char* chunk = static_cast<char*>(NewChunk());
        if (!chunk)
            return ::operator new(size);
        p.cursor = chunk;
        p.end = chunk + kChunkBytes / p.blockSize * p.blockSize;
    }
    void* block = p.cursor;
    p.cursor += p.blockSize;
    return block;
}

void Release(void* block, size_t size) noexcept {
    if (!block)
        return;
    if (size > g_pool.blockSize) {
        ::operator delete(block);
        return;
    }
    auto* b = static_cast<FreeBlock*>(block);
    b->next = g_pool.free;
    g_pool.free = b;
}
#endif

} // namespace nodepool
