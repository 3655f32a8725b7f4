#pragma once

// A limit for a test step that could wait for ever (a read that blocks on a
// pipe): when the step is not over by the end of the entry's own time
// (EntryLimit.h), the watchdog says which and ends the test program, so that a
// regression fails with its name instead of hanging until CTest ends the run.

#include "EntryLimit.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace vst::test {

class Watchdog {
public:
    explicit Watchdog(std::string what)
        : m_thread([this, what = std::move(what), limit = std::chrono::milliseconds(entryTimeLeftMs())] {
            std::unique_lock lock(m_mutex);
            if (!m_ended.wait_for(lock, limit, [this] { return m_over; })) {
                std::fprintf(stderr, "FAIL! watchdog: \"%s\" still not over when the entry's time ran out (%lld s)\n",
                             what.c_str(), static_cast<long long>(limit.count() / 1000));
                std::fflush(stderr);
                std::abort();
            }
        })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_over = true;
        }
        m_ended.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_over = false;
    std::thread m_thread; // last: it starts once the rest is made
};

} // namespace vst::test
