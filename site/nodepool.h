#pragma once

// Storage for site nodes: fixed-size blocks carved from large chunks and recycled through a
// free list, so that a scan of tens of thousands of references does not pay the general
// allocator for every node, and the chunks can use large pages.

#include <cstddef>

namespace nodepool {

void* Allocate(size_t size);
void Release(void* block, size_t size) noexcept;

} // namespace nodepool
