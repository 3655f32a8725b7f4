#pragma once

// What a thread allocates on the heap, counted by the test program's own malloc,
// free, calloc, realloc and aligned allocators (HeapCount.cpp, which passes each to
// glibc's): every allocation of the process goes through them, Qt's, libjpeg's,
// libpng's and libtiff's included. Each thread counts the bytes it allocated less
// those it freed (as glibc sizes them: malloc_usable_size), and the most that
// count reached. Only a test program linked with vestoria_heapcount counts;
// elsewhere counting() is false and every number 0.
#include <QtGlobal>

namespace vst::test::heap {

// Whether this program counts (not under a sanitizer, which has its own malloc).
bool counting();
// This thread's count now: bytes allocated less bytes freed, on this thread.
qint64 liveOnThisThread();

// While it lives, the most this thread's count rose above what it was when the
// scope began: the heap's peak of what the thread does meanwhile.
class PeakScope {
public:
    PeakScope();
    ~PeakScope();
    PeakScope(const PeakScope &) = delete;
    PeakScope &operator=(const PeakScope &) = delete;

    qint64 peak() const;

private:
    qint64 m_start;
    qint64 m_peakBefore;
};

} // namespace vst::test::heap
