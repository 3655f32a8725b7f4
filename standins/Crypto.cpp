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
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vst::standins {

bool cryptoInit()
{
    return sodium_init() >= 0;
}

struct HashGate::Job {
    hasher::Op op = hasher::Op::Hash;
    std::string_view password;
    std::string_view hash; // to check the password against
    std::string address;
    bool suspect = false;
    hasher::Answer answer;
    bool failed = false; // its helper died under it, or the gate stopped it
    bool started = false;
    bool done = false;
    bool turnedAway = false; // its place went to another caller
};

// One helper process for one hashing thread, started again when it has died. Only
// that thread starts it and speaks to it; stop() may kill it from another.
class HashGate::Helper {
public:
    Helper(std::string program, HashCost cost) : m_program(std::move(program)), m_cost(cost) {}
    ~Helper() { end(); }

    bool start(std::string &error)
    {
        std::lock_guard lk(m_mutex);
        return startLocked(error);
    }

    // False when the helper could not be started, or died under the request and
    // (again) under its retry: one found gone (killed while it waited, say) is started
    // again and asked once more, unless retry is false.
    bool run(Job &job, bool retry = true)
    {
        for (int attempt = 0; attempt < (retry ? 2 : 1); ++attempt) {
            {
                std::lock_guard lk(m_mutex);
                if (m_cut)
                    return false;
                std::string error;
                if (m_pid <= 0 && !startLocked(error)) {
                    std::fprintf(stderr, "vestoria-standins: %s\n", error.c_str());
                    return false;
                }
            }
            // The socket is this thread's alone; only the process may be killed meanwhile.
            if (hasher::exchange(m_fd, m_fd, job.op, job.password, job.hash, job.answer))
                return true;
            end();
        }
        return false;
    }

    // Kills the helper (a hash under way ends with it) and starts none again.
    void cut()
    {
        std::lock_guard lk(m_mutex);
        m_cut = true;
        if (m_pid > 0)
            ::kill(m_pid, SIGKILL);
    }

private:
    bool startLocked(std::string &error)
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return fail(error, errno);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        // Nothing else of the server's (what it was started with included) goes along.
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        // The server blocks its stop signals in every thread; the helper takes the
        // default, so that a signal sent to the whole group ends it as well.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        std::string light = hasher::kLightArgument;
        char *argv[] = {m_program.data(), m_cost == HashCost::Light ? light.data() : nullptr, nullptr};
        pid_t pid = 0;
        const int spawned = ::posix_spawn(&pid, m_program.c_str(), &actions, &attributes, argv, environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        if (spawned != 0) {
            ::close(ends[0]);
            return fail(error, spawned);
        }
        m_pid = pid;
        m_fd = ends[0];
        return true;
    }

    bool fail(std::string &error, int code) const
    {
        error = "cannot start " + m_program + ": " + std::strerror(code);
        return false;
    }

    void end()
    {
        std::lock_guard lk(m_mutex);
        if (m_pid <= 0)
            return;
        ::close(m_fd);
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Killed here, by stop() or by our own end() of a helper that stopped
        // answering, it says nothing; otherwise how it ended.
        if (!m_cut && !(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL))
            std::fprintf(stderr, "vestoria-standins: the password helper ended (%s %d)\n",
                         WIFEXITED(status) ? "exit code" : "signal", WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
        m_pid = 0;
    }

    std::string m_program;
    const HashCost m_cost;
    std::mutex m_mutex; // m_pid and m_cut: the pid is reaped under it, never reused meanwhile
    pid_t m_pid = 0;
    int m_fd = -1; // a socket: a helper gone raises no SIGPIPE here
    bool m_cut = false;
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
        m_threads.emplace_back([this, i] { hashingThread(i); });
}

HashGate::~HashGate()
{
    stop();
    for (auto &t : m_threads)
        t.join();
}

bool HashGate::useHasher(const std::string &program, std::string &error)
{
    std::vector<std::unique_ptr<Helper>> helpers;
    const HashCost cost = [this] {
        std::lock_guard lk(m_mutex);
        return m_cost;
    }();
    for (int i = 0; i < m_slots; ++i) {
        helpers.push_back(std::make_unique<Helper>(program, cost));
        if (!helpers.back()->start(error))
            return false;
    }
    // Each answers once (an empty hash is checked at once) before it is relied on.
    for (const auto &helper : helpers) {
        Job ping;
        ping.op = hasher::Op::Verify;
        if (!helper->run(ping, false)) {
            error = program + " does not answer";
            return false;
        }
    }
    std::lock_guard lk(m_mutex);
    m_helpers = std::move(helpers);
    return true;
}

void HashGate::hashingThread(int slot)
{
    // At the server's own priority, as its helpers are (hasher_main.cpp): the
    // hashing threads are few (defaultSlots), which leaves the other cores to the
    // requests; a lower priority would starve a login behind whatever else keeps a
    // busy machine's cores, past the client's patience.
    std::unique_lock lk(m_mutex);
    for (;;) {
        // Checks of accounts under attack (suspect) leave one hashing thread, of two
        // or more, to the other work: a login that is no guess never waits for the
        // guesses, however many are waiting (FairQueue.h puts it ahead of them too).
        const auto suspectMayRun = [this] { return m_slots < 2 || m_runningSuspect < m_slots - 1; };
        m_changed.wait(lk, [&] { return m_stopping || (m_queue.size() > 0 && (suspectMayRun() || m_queue.hasClean())); });
        if (m_stopping)
            return;
        Job *job = *m_queue.pop(suspectMayRun());
        if (job->suspect)
            ++m_runningSuspect;
        job->started = true;
        ++m_running;
        const std::function<void()> hook = m_inside;
        const HashCost cost = m_cost;
        Helper *helper = m_helpers.empty() ? nullptr : m_helpers[slot].get();
        lk.unlock();
        if (hook)
            hook();
        // Texts longer than the helper takes (none the services send) are worked here.
        if (helper && job->password.size() <= hasher::kMaxText && job->hash.size() <= hasher::kMaxText) {
            job->failed = !helper->run(*job) || (job->op == hasher::Op::Verify && job->answer.failed);
        } else if (job->op == hasher::Op::Hash) {
            job->answer.hash = hashPassword(job->password, cost);
            job->answer.ok = !job->answer.hash.empty();
        } else {
            const std::optional<bool> right = verifyPassword(std::string(job->hash), job->password);
            job->answer.ok = right.value_or(false);
            job->failed = !right;
        }
        lk.lock();
        --m_running;
        if (job->suspect)
            --m_runningSuspect;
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
    const auto giveUp = std::chrono::steady_clock::now() + m_waitLimit;
    m_changed.wait_until(lk, giveUp, [&] { return job.done || job.turnedAway || (m_stopping && !job.started); });
    if (!job.done && job.started)
        m_changed.wait(lk, [&] { return job.done; });
    if (!job.done) {
        if (!job.turnedAway)
            m_queue.remove(&job);
        throw ServiceStopping();
    }
    if (job.failed)
        throw ServiceStopping();
}

std::string HashGate::hash(std::string_view password, const std::string &address)
{
    Job job;
    job.password = password;
    job.address = address;
    runJob(job);
    return job.answer.hash;
}

bool HashGate::verify(const std::string &hash, std::string_view password, bool suspect, const std::string &address)
{
    Job job;
    job.op = hasher::Op::Verify;
    job.password = password;
    job.hash = hash;
    job.address = address;
    job.suspect = suspect;
    runJob(job);
    return job.answer.ok;
}

void HashGate::stop()
{
    std::lock_guard lk(m_mutex);
    m_stopping = true;
    for (const auto &helper : m_helpers)
        helper->cut();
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

void HashGate::setHashCost(HashCost cost)
{
    std::lock_guard lk(m_mutex);
    m_cost = cost;
}

void HashGate::setWaitLimit(std::chrono::milliseconds limit)
{
    std::lock_guard lk(m_mutex);
    m_waitLimit = limit;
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
