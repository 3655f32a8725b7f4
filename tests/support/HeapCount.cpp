#include "HeapCount.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <malloc.h>
#include <unistd.h>

// glibc's own allocators, which ours pass every request to.
extern "C" {
void *__libc_malloc(size_t size);
void __libc_free(void *p);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VST_HEAP_COUNTS 0
#else
#define VST_HEAP_COUNTS 1
#endif

namespace {

// Plain thread-locals of the executable, in its static block: reaching them
// allocates nothing (glibc's allocator itself runs before any dynamic block).
__attribute__((tls_model("initial-exec"))) thread_local long long threadLive = 0;
__attribute__((tls_model("initial-exec"))) thread_local long long threadPeak = 0;

inline void added(void *p)
{
    if (!p)
        return;
    threadLive += static_cast<long long>(malloc_usable_size(p));
    if (threadLive > threadPeak)
        threadPeak = threadLive;
}

inline void removed(void *p)
{
    if (p)
        threadLive -= static_cast<long long>(malloc_usable_size(p));
}

} // namespace

#if VST_HEAP_COUNTS
extern "C" {

void *malloc(size_t size) noexcept
{
    void *p = __libc_malloc(size);
    added(p);
    return p;
}

void free(void *p) noexcept
{
    removed(p);
    __libc_free(p);
}

void *calloc(size_t count, size_t size) noexcept
{
    void *p = __libc_calloc(count, size);
    added(p);
    return p;
}

void *realloc(void *p, size_t size) noexcept
{
    // glibc frees the block for a size of 0 and keeps it when it cannot grow it.
    const long long before = p ? static_cast<long long>(malloc_usable_size(p)) : 0;
    void *q = __libc_realloc(p, size);
    if (q || size == 0) {
        threadLive -= before;
        added(q);
    }
    return q;
}

void *memalign(size_t alignment, size_t size) noexcept
{
    void *p = __libc_memalign(alignment, size);
    added(p);
    return p;
}

void *aligned_alloc(size_t alignment, size_t size) noexcept
{
    return memalign(alignment, size);
}

int posix_memalign(void **out, size_t alignment, size_t size) noexcept
{
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void *p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

void *valloc(size_t size) noexcept
{
    return memalign(size_t(sysconf(_SC_PAGESIZE)), size);
}

void *pvalloc(size_t size) noexcept
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return memalign(page, (size + page - 1) / page * page);
}

} // extern "C"
#endif

namespace vst::test::heap {

bool counting()
{
    return VST_HEAP_COUNTS != 0;
}

qint64 liveOnThisThread()
{
    return threadLive;
}

PeakScope::PeakScope()
    : m_start(threadLive)
    , m_peakBefore(threadPeak)
{
    threadPeak = threadLive;
}

PeakScope::~PeakScope()
{
    // An enclosing scope still sees this one's peak.
    threadPeak = std::max<long long>(m_peakBefore, threadPeak);
}

qint64 PeakScope::peak() const
{
    return threadPeak - m_start;
}

} // namespace vst::test::heap
