/*
 * Reads the allocator's own count of allocated bytes, with the source chosen at compile time: GCC
 * announces a sanitizer by macro, Clang through __has_feature.
 */
#include "support/HeapInUse.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RAVELSTOCK_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RAVELSTOCK_SANITIZER_HEAP 1
#endif
#endif

#ifdef RAVELSTOCK_SANITIZER_HEAP
#include <cstddef>
// The sanitizers' runtime (its header is not always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

qint64 heapInUse()
{
#ifdef RAVELSTOCK_SANITIZER_HEAP
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = mallinfo2();
    // Blocks mapped on their own are counted only in hblkhd, so large allocations would be missing
    // without it.
    return qint64(m.uordblks + m.hblkhd);
#endif
}
