#include "PictureReader.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QMutex>
#include <QPromise>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// The decoding threads of the loaders, and how a decode learns that nobody wants
// it any more.
namespace vst::picture_reader {
namespace {

// Set once the program ends: every decode stops at its next check.
std::atomic<bool> ending{false};
// The flag of the decode this thread runs for a loader, if any.
thread_local const std::atomic<bool> *stopFlag = nullptr;

QMutex &checkGuard()
{
    static QMutex m;
    return m;
}

// A function the tests have run at one point of every decode, on its thread.
class TestHook {
public:
    void set(std::function<void()> hook)
    {
        const QMutexLocker lock(&checkGuard());
        m_set.store(bool(hook));
        m_hook = std::move(hook);
    }
    void run()
    {
        if (!m_set.load(std::memory_order_relaxed))
            return;
        std::function<void()> hook;
        {
            const QMutexLocker lock(&checkGuard());
            hook = m_hook;
        }
        if (hook)
            hook();
    }

private:
    std::atomic<bool> m_set{false};
    std::function<void()> m_hook;
};

// At every check of a decode's, and once a decoding thread has taken a job,
// before it runs it. Never destroyed: a decode left running at the program's end
// may still check.
TestHook &atCheck()
{
    static TestHook *const hook = new TestHook;
    return *hook;
}
TestHook &atTaken()
{
    static TestHook *const hook = new TestHook;
    return *hook;
}

bool stoppedBy(const std::atomic<bool> *flag)
{
    return ending.load(std::memory_order_relaxed) || (flag && flag->load(std::memory_order_relaxed));
}

} // namespace

bool stopped()
{
    atCheck().run();
    return stoppedBy(stopFlag);
}

bool stopRequested()
{
    return stoppedBy(stopFlag);
}

std::function<bool()> stopCheck()
{
    // The flag outlives the decode it belongs to (its owner holds it until the
    // decode has returned).
    return [flag = stopFlag] {
        atCheck().run();
        return stoppedBy(flag);
    };
}

namespace {
std::atomic<int> underWay{0};
} // namespace

ReadUnderWay::ReadUnderWay()
{
    ++underWay;
}

ReadUnderWay::~ReadUnderWay()
{
    --underWay;
}

int readsUnderWay()
{
    return underWay.load();
}

StopScope::StopScope(const std::atomic<bool> *stop)
    : m_before(std::exchange(stopFlag, stop))
{
}

StopScope::~StopScope()
{
    stopFlag = m_before;
}


namespace testing {

void setAtTaken(std::function<void()> hook)
{
    atTaken().set(std::move(hook));
}

void setAtCheck(std::function<void()> hook)
{
    atCheck().set(std::move(hook));
}
} // namespace testing

} // namespace vst::picture_reader

namespace vst {
namespace {

// How many decodes the loaders of one owner run at a time.
constexpr int decodesPerOwner = 2;
// How long a decoding thread with nothing to do stays.
constexpr std::chrono::seconds idleThreadLife{30};
// At the program's end, the longest the stopped reads are given to end (they stop
// at their next row or scan, or ImageMagick's next report) before the process
// ends with them.
constexpr std::chrono::milliseconds leaveAtEnd{100};
// How often the end looks whether they have.
constexpr std::chrono::milliseconds endLook{5};

// The decoding threads, made as decodes need them and never joined: a decode
// still running when the program ends is stopped and left behind.
class Decoders {
public:
    struct Job {
        const void *owner = nullptr;
        std::shared_ptr<std::atomic<bool>> stop;
        std::function<void()> run;
    };

    static Decoders &instance()
    {
        // Never destroyed: its threads may outlive main().
        static Decoders *const decoders = [] {
            auto *d = new Decoders;
            qAddPostRoutine([] { Decoders::instance().end(); });
            return d;
        }();
        return *decoders;
    }

    void start(Job job)
    {
        std::unique_lock lock(m_mutex);
        if (m_ending)
            return; // dropped: its loader hears nothing
        const void *owner = job.owner;
        m_queue.push_back(std::move(job));
        if (m_idle > 0) {
            m_wake.notify_all();
            return;
        }
        // A thread for the job when its owner has a decode free.
        const auto ofOwner = std::count_if(m_queue.begin(), m_queue.end(), [owner](const Job &j) { return j.owner == owner; });
        if (running(owner) + ofOwner <= decodesPerOwner)
            std::thread([this] { work(); }).detach();
    }

    // A job superseded before it started is not started.
    void drop(const std::atomic<bool> *stop)
    {
        Job dropped;
        std::unique_lock lock(m_mutex);
        const auto it = std::find_if(m_queue.begin(), m_queue.end(), [stop](const Job &j) { return j.stop.get() == stop; });
        if (it == m_queue.end())
            return;
        dropped = std::move(*it);
        m_queue.erase(it);
        m_done.notify_all();
        lock.unlock(); // its promise ends outside the lock
    }

    int underWay()
    {
        const std::unique_lock lock(m_mutex);
        return int(m_queue.size()) + m_busy;
    }

    bool waitUntilNoneUnderWay(QDeadlineTimer deadline)
    {
        std::unique_lock lock(m_mutex);
        const auto none = [this] { return m_queue.empty() && m_busy == 0; };
        if (deadline.isForever()) {
            m_done.wait(lock, none);
            return true;
        }
        return m_done.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0)), none);
    }

    // The program ends: every decode stops at its next check, none starts, and
    // the reads under way (the grid's too) are given a moment to end.
    void end()
    {
        std::deque<Job> queued;
        std::unique_lock lock(m_mutex);
        m_ending = true;
        picture_reader::ending.store(true);
        queued.swap(m_queue);
        m_wake.notify_all();
        const auto until = std::chrono::steady_clock::now() + leaveAtEnd;
        while (picture_reader::readsUnderWay() > 0 && std::chrono::steady_clock::now() < until)
            m_done.wait_for(lock, endLook);
    }

private:
    int running(const void *owner) const
    {
        const auto it = m_running.find(owner);
        return it == m_running.end() ? 0 : it->second;
    }

    // The first queued job whose owner has a decode free (lock held).
    std::deque<Job>::iterator runnable()
    {
        return std::find_if(m_queue.begin(), m_queue.end(),
                            [this](const Job &j) { return running(j.owner) < decodesPerOwner; });
    }

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            const bool woken = m_wake.wait_for(lock, idleThreadLife, [this] { return m_ending || runnable() != m_queue.end(); });
            --m_idle;
            if (!woken || m_ending)
                return;
            const auto it = runnable();
            Job job = std::move(*it);
            m_queue.erase(it);
            ++m_running[job.owner];
            ++m_busy;
            // Counted as a read under way before the lock goes: the end, which
            // looks under this lock, sees every job either queued (and drops it)
            // or counted, never one taken and not yet counted.
            std::optional<picture_reader::ReadUnderWay> reading(std::in_place);
            lock.unlock();
            picture_reader::atTaken().run();
            picture_reader::stopFlag = job.stop.get();
            job.run();
            reading.reset();
            picture_reader::stopFlag = nullptr;
            const void *owner = job.owner;
            job = {};
            lock.lock();
            if (--m_running[owner] == 0)
                m_running.erase(owner);
            --m_busy;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake; // a job can start, or the end came
    std::condition_variable m_done; // a job ended, or a queued one was dropped
    std::deque<Job> m_queue;
    std::map<const void *, int> m_running;
    int m_idle = 0;
    int m_busy = 0;
    bool m_ending = false;
};

} // namespace

PictureLoader::PictureLoader(QObject *parent)
    : QObject(parent)
    , m_owner(parent ? static_cast<const void *>(parent) : this)
{
}

PictureLoader::~PictureLoader()
{
    cancel();
}

int PictureLoader::decodesUnderWay()
{
    return Decoders::instance().underWay();
}

bool PictureLoader::waitForDecodes(QDeadlineTimer deadline)
{
    return Decoders::instance().waitUntilNoneUnderWay(deadline);
}

void PictureLoader::load(const QString &path, const picture_reader::Fit &fit)
{
    load([path, fit] { return picture_reader::read(path, fit).picture; });
}

void PictureLoader::load(QByteArray bytes, const picture_reader::Fit &fit)
{
    load([bytes = std::move(bytes), fit] { return picture_reader::read(bytes, fit).picture; });
}

void PictureLoader::load(std::function<QImage()> decode)
{
    cancel();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto promise = std::make_shared<QPromise<QImage>>();
    auto *watcher = new QFutureWatcher<QImage>(this);
    m_watcher = watcher;
    m_stop = stop;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (watcher != m_watcher)
            return; // superseded
        m_watcher = nullptr;
        m_stop.reset();
        const QFuture<QImage> future = watcher->future();
        emit loaded(future.resultCount() > 0 ? future.resultAt(0) : QImage());
    });
    watcher->setFuture(promise->future());
    Decoders::instance().start({m_owner, stop, [promise, decode = std::move(decode)] {
                                    promise->start();
                                    QImage picture = decode();
                                    if (!picture_reader::stopped())
                                        promise->addResult(std::move(picture));
                                    promise->finish();
                                }});
}

void PictureLoader::cancel()
{
    if (!m_watcher)
        return;
    // The decode stops at its next check, or never starts; its result goes nowhere.
    m_stop->store(true);
    Decoders::instance().drop(m_stop.get());
    m_stop.reset();
    m_watcher->disconnect(this);
    m_watcher->deleteLater();
    m_watcher = nullptr;
}

} // namespace vst
