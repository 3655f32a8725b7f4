#include "Crypto.h"

#include "Http.h"
#include "Text.h"

#include <QScopeGuard>
#include <algorithm>
#include <chrono>
#include <thread>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vst::standins {

bool cryptoInit()
{
    return sodium_init() >= 0;
}

std::string hashPassword(std::string_view password)
{
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    return out;
}

bool verifyPassword(const std::string &hash, std::string_view password)
{
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

struct HashGate::Job {
    std::function<void()> work;
    std::string address;
    bool suspect = false;
    bool started = false;
    bool done = false;
    bool turnedAway = false; // its place went to another caller
};

int HashGate::defaultSlots()
{
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency() / 4), 1, 4);
}

HashGate::HashGate(int places, int maxWaiting, int perAddress)
    : m_slots(std::max(1, places))
    , m_maxWaiting(maxWaiting > 0 ? maxWaiting : kWaitingPerSlot * m_slots)
    , m_perAddress(perAddress > 0 ? std::min(perAddress, m_maxWaiting) : std::max(1, m_maxWaiting / 2))
    , m_queue(m_maxWaiting, m_perAddress)
{
    for (int i = 0; i < m_slots; ++i)
        m_threads.emplace_back([this] { hashingThread(); });
}

HashGate::~HashGate()
{
    stop();
    for (auto &t : m_threads)
        t.join();
}

void HashGate::hashingThread()
{
    // Below the request threads: on a busy machine a page or a weather reply is not
    // kept waiting behind a hash.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
    std::unique_lock lk(m_mutex);
    for (;;) {
        m_changed.wait(lk, [this] { return m_stopping || m_queue.size() > 0; });
        if (m_stopping)
            return;
        Job *job = *m_queue.pop();
        job->started = true;
        ++m_running;
        const std::function<void()> hook = m_inside;
        lk.unlock();
        if (hook)
            hook();
        job->work();
        lk.lock();
        --m_running;
        job->done = true;
        m_changed.notify_all();
    }
}

void HashGate::runJob(Job &job)
{
    if (m_waitHook)
        m_waitHook(true);
    const auto waited = qScopeGuard([this] {
        if (m_waitHook)
            m_waitHook(false);
    });
    std::unique_lock lk(m_mutex);
    std::optional<Job *> displaced;
    if (m_stopping || !m_queue.push(&job, job.address, job.suspect, &displaced))
        throw ServiceStopping();
    if (displaced)
        (*displaced)->turnedAway = true;
    m_changed.notify_all();
    // A job that has started is seen to its end, stopping or not.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHashWaitLimitMs);
    m_changed.wait_until(lk, giveUp, [&] { return job.done || job.turnedAway || (m_stopping && !job.started); });
    if (!job.done && job.started)
        m_changed.wait(lk, [&] { return job.done; });
    if (!job.done) {
        if (!job.turnedAway)
            m_queue.remove(&job);
        throw ServiceStopping();
    }
}

std::string HashGate::hash(std::string_view password, const std::string &address)
{
    std::string out;
    Job job{[&] { out = hashPassword(password); }, address};
    runJob(job);
    return out;
}

bool HashGate::verify(const std::string &hash, std::string_view password, bool suspect, const std::string &address)
{
    bool right = false;
    Job job{[&] { right = verifyPassword(hash, password); }, address, suspect};
    runJob(job);
    return right;
}

void HashGate::stop()
{
    std::lock_guard lk(m_mutex);
    m_stopping = true;
    m_changed.notify_all();
}

int HashGate::running() const
{
    std::lock_guard lk(m_mutex);
    return m_running;
}

int HashGate::waiting() const
{
    std::lock_guard lk(m_mutex);
    return m_queue.size();
}

int HashGate::waiting(const std::string &address) const
{
    std::lock_guard lk(m_mutex);
    return m_queue.size(address);
}

bool HashGate::stopping() const
{
    std::lock_guard lk(m_mutex);
    return m_stopping;
}

void HashGate::notifyWaiting(bool waiting) const
{
    if (m_waitHook)
        m_waitHook(waiting);
}

void HashGate::setWaitHook(std::function<void(bool)> hook)
{
    m_waitHook = std::move(hook);
}

void HashGate::setInsideHook(std::function<void()> hook)
{
    std::lock_guard lk(m_mutex);
    m_inside = std::move(hook);
}

std::string sha256Hex(std::string_view data)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(data.data()), data.size());
    return toHex(digest, sizeof digest);
}

std::string SigningKey::publicHex() const
{
    return toHex(publicKey.data(), publicKey.size());
}

std::string SigningKey::signHex(std::string_view message) const
{
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(message.data()), message.size(),
                         secretKey.data());
    return toHex(sig, sizeof sig);
}

namespace {
// 1: read, 0: no such file, -1: unreadable or damaged.
int readSeed(const std::string &path, unsigned char *seed)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT ? 0 : -1;
    const ssize_t n = ::read(fd, seed, crypto_sign_SEEDBYTES);
    ::close(fd);
    return n == static_cast<ssize_t>(crypto_sign_SEEDBYTES) ? 1 : -1;
}
} // namespace

bool loadOrCreateSigningKey(const std::string &dir, SigningKey &key, std::string &error)
{
    const std::string path = dir + "/update-signing.key";
    unsigned char seed[crypto_sign_SEEDBYTES];
    int found = readSeed(path, seed);
    if (found == 0) {
        // Written whole under another name, then linked into place: two programs
        // starting at once on a new folder end up with the same key.
        randombytes_buf(seed, sizeof seed);
        std::string temp = path + ".XXXXXX";
        const int fd = ::mkstemp(temp.data());
        bool written = fd >= 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) == 0
            && ::write(fd, seed, sizeof seed) == static_cast<ssize_t>(sizeof seed) && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        written = written && (::link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
        if (fd >= 0)
            ::unlink(temp.c_str());
        found = written ? readSeed(path, seed) : -1;
    }
    if (found != 1) {
        sodium_memzero(seed, sizeof seed);
        error = "cannot read or make the signing key " + path;
        return false;
    }
    crypto_sign_seed_keypair(key.publicKey.data(), key.secretKey.data(), seed);
    sodium_memzero(seed, sizeof seed);
    return true;
}

} // namespace vst::standins
