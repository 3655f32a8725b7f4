#pragma once

#include "AddressTurns.h"
#include "Server.h"

#include <condition_variable>
#include <functional>
#include <list>
#include <malloc.h>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The server's workers (Server.cpp).
namespace vst::standins {

// Threads made as requests need them, up to kWorkers, each ending after
// kWorkerIdleMs with nothing to do: a busy time leaves no threads (nor their stacks)
// behind. The requests are taken in turns between client addresses
// (AddressTurns.h), at most kWorkersPerAddress of one address running at once, so
// that a client sending back to back keeps neither the workers nor the storage lock
// from the others. A thread whose request waits for something other than its client
// (requestWaits) counts neither among the kWorkers nor among its address's meanwhile.
class Server::WorkerPool {
public:
    ~WorkerPool()
    {
        std::unique_lock lk(m_mutex);
        m_shutdown = true;
        m_changed.notify_all();
        m_changed.wait(lk, [this] { return m_threads.size() == m_ended.size(); });
        joinEnded();
    }

    // False when there was no memory to queue it.
    bool enqueue(const std::string &address, std::function<void()> fn)
    {
        std::lock_guard lk(m_mutex);
        joinEnded();
        try {
            m_turns.push(address, std::move(fn));
        } catch (const std::exception &) {
            return false;
        }
        if (m_turns.mayRun(address)) {
            addThreadIfNeeded();
            m_changed.notify_one();
        }
        return true;
    }

    void setWaiting(bool waiting)
    {
        std::lock_guard lk(m_mutex);
        m_waiting += waiting ? 1 : -1;
        if (t_current && t_current->pool == this) {
            m_turns.waits(t_current->address, waiting);
            if (waiting && m_turns.mayRun(t_current->address))
                m_changed.notify_one();
        }
        if (waiting)
            addThreadIfNeeded();
    }

    int threads()
    {
        std::lock_guard lk(m_mutex);
        return static_cast<int>(m_threads.size() - m_ended.size());
    }

private:
    using Threads = std::list<std::thread>;
    // What a worker runs, for setWaiting.
    struct Current {
        const WorkerPool *pool;
        std::string address;
    };
    static inline thread_local Current *t_current = nullptr;

    // Under m_mutex. A thread that cannot be made (no memory) is not: the workers
    // there are take the job in turn, or its deadline refuses it.
    void addThreadIfNeeded() noexcept
    {
        const int counted = static_cast<int>(m_threads.size() - m_ended.size()) - m_waiting;
        if (counted < kWorkers && m_idle < m_turns.runnable()) {
            try {
                m_threads.emplace_front();
            } catch (const std::exception &) {
                return;
            }
            const auto self = m_threads.begin();
            try {
                *self = std::thread([this, self] { work(self); });
            } catch (const std::exception &) {
                m_threads.erase(self);
            }
        }
    }

    void work(Threads::iterator self)
    {
        std::unique_lock lk(m_mutex);
        for (;;) {
            ++m_idle;
            std::optional<std::pair<std::string, std::function<void()>>> job;
            m_changed.wait_for(lk, std::chrono::milliseconds(kWorkerIdleMs), [&] {
                job = m_turns.take();
                return job || (m_shutdown && m_turns.queued() == 0);
            });
            --m_idle;
            // Requests queued that may not run yet are taken by the threads that
            // run their address's.
            if (!job)
                break;
            Current current{this, std::move(job->first)};
            std::function<void()> fn = std::move(job->second);
            job.reset();
            lk.unlock();
            t_current = &current;
            fn();
            fn = nullptr;
            t_current = nullptr;
            lk.lock();
            m_turns.finished(current.address);
        }
        m_ended.push_back(self);
        m_changed.notify_all();
        // The last worker to go gives the memory that the busy time left free in the
        // C library's heaps back to the system.
        if (m_ended.size() == m_threads.size() && !m_shutdown)
            malloc_trim(0);
    }

    // Joins the threads that have ended (under m_mutex; they are past their last use of it but for the unlock).
    void joinEnded()
    {
        for (Threads::iterator t : m_ended) {
            t->join();
            m_threads.erase(t);
        }
        m_ended.clear();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    AddressTurns<std::function<void()>> m_turns{kWorkersPerAddress};
    Threads m_threads;
    std::vector<Threads::iterator> m_ended;
    int m_idle = 0;
    int m_waiting = 0;
    bool m_shutdown = false;
};

} // namespace vst::standins
