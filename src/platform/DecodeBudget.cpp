#include "DecodeBudget.h"

#include "PictureReader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace vst::picture_reader {
namespace {

// A waiting decode looks at its stop flag this often: the flags are set from
// many places (a loader superseded, a placard switched, the program's end), none
// of which knows of the budget.
constexpr std::chrono::milliseconds stopLook{20};

std::atomic<qint64> budgetForTests{0};
thread_local qint64 heldHere = 0;
thread_local qint64 servedHere = 0;

struct Budget {
    std::mutex mutex;
    std::condition_variable changed;
    qint64 held = 0;
    qint64 heldAtMost = 0;
    qint64 served = 0; // shares given since the start
    // The waiting decodes, in the order they asked: only the first may take.
    std::deque<const void *> waiting;
};

Budget &budget()
{
    // Never destroyed: a decode left running at the program's end may still give
    // its share back.
    static Budget *const b = new Budget;
    return *b;
}

// Whether `bytes` fit beside what is held (lock held). A count larger than the
// whole budget fits only when nothing else is held.
bool fits(const Budget &b, qint64 bytes)
{
    return b.held == 0 || b.held + bytes <= decodingBudget();
}

void hold(Budget &b, qint64 bytes)
{
    heldHere += bytes;
    servedHere = ++b.served;
    b.held += bytes;
    b.heldAtMost = std::max(b.heldAtMost, b.held);
}

} // namespace

qint64 decodingBudget()
{
    const qint64 test = budgetForTests.load();
    return test > 0 ? test : maxDecodingBytes;
}

DecodeShare::DecodeShare(DecodeShare &&other) noexcept
    : m_bytes(std::exchange(other.m_bytes, 0))
    , m_held(std::exchange(other.m_held, false))
{
}

DecodeShare &DecodeShare::operator=(DecodeShare &&other) noexcept
{
    if (this != &other) {
        release();
        m_bytes = std::exchange(other.m_bytes, 0);
        m_held = std::exchange(other.m_held, false);
    }
    return *this;
}

DecodeShare::~DecodeShare()
{
    release();
}

void DecodeShare::release()
{
    if (!std::exchange(m_held, false))
        return;
    Budget &b = budget();
    {
        const std::lock_guard lock(b.mutex);
        b.held -= m_bytes;
    }
    heldHere -= m_bytes;
    b.changed.notify_all();
}

DecodeShare DecodeShare::take(qint64 bytes)
{
    bytes = std::max<qint64>(bytes, 0);
    Budget &b = budget();
    std::unique_lock lock(b.mutex);
    const char ticket = 0; // this wait's place in the line, by its address
    b.waiting.push_back(&ticket);
    bool stopped = false;
    while (b.waiting.front() != &ticket || !fits(b, bytes)) {
        if (stopRequested()) {
            stopped = true;
            break;
        }
        b.changed.wait_for(lock, stopLook);
    }
    b.waiting.erase(std::find(b.waiting.begin(), b.waiting.end(), &ticket));
    DecodeShare share;
    if (!stopped) {
        hold(b, bytes);
        share.m_bytes = bytes;
        share.m_held = true;
    }
    lock.unlock();
    // The next in line may fit too, or may now be first.
    b.changed.notify_all();
    return share;
}

DecodeShare DecodeShare::tryTake(qint64 bytes)
{
    bytes = std::max<qint64>(bytes, 0);
    Budget &b = budget();
    const std::lock_guard lock(b.mutex);
    DecodeShare share;
    if (b.waiting.empty() && fits(b, bytes)) {
        hold(b, bytes);
        share.m_bytes = bytes;
        share.m_held = true;
    }
    return share;
}

namespace testing {

void setDecodingBudget(qint64 bytes)
{
    budgetForTests.store(bytes);
    budget().changed.notify_all();
}

qint64 heldAtMost()
{
    Budget &b = budget();
    const std::lock_guard lock(b.mutex);
    return b.heldAtMost;
}

qint64 heldNow()
{
    Budget &b = budget();
    const std::lock_guard lock(b.mutex);
    return b.held;
}

qint64 heldByThisThread()
{
    return heldHere;
}

qint64 servedAsOnThisThread()
{
    return servedHere;
}

int waiting()
{
    Budget &b = budget();
    const std::lock_guard lock(b.mutex);
    return int(b.waiting.size());
}

void resetHeldAtMost()
{
    Budget &b = budget();
    const std::lock_guard lock(b.mutex);
    b.heldAtMost = b.held;
}

} // namespace testing

} // namespace vst::picture_reader
