#pragma once

// Large buffers cost very different amounts depending on where the allocator takes them from:
// memory fresh from the kernel pays a page fault per 4 KiB page on first touch (on a virtual
// machine this alone can run at about 1 GB/s), memory reused from the heap pays nothing. glibc
// decides per size: below a threshold that adapts up to 32 MiB a block comes from the heap and is
// reused, above it every block is mapped fresh. A 33 MB screen copy and its 44 MB Base64 text
// fall on different sides of that line, so a baseline and a routine under test would be measured
// under different rules. Benchmarks therefore pick one rule for every buffer of a run:
//   Fresh: every large block is mapped fresh, as for the first capture of a session;
//   Warm:  every block comes from a heap that is never trimmed, which leaves the work itself.

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quillorn::bench {

enum class HeapRegime { Fresh = 0, Warm = 1 };

inline const char* HeapRegimeName(HeapRegime regime) {
    return regime == HeapRegime::Fresh ? "fresh pages" : "warm heap";
}

inline void SetHeapRegime(HeapRegime regime) {
#if defined(__GLIBC__)
    if (regime == HeapRegime::Fresh) {
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        mallopt(M_MMAP_THRESHOLD, 1024 * 1024);  // a fixed value also stops the adaptation
        mallopt(M_MMAP_MAX, 65536);
    } else {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
#else
    (void)regime;
#endif
}

}  // namespace quillorn::bench
