#pragma once

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Password hashes and the signing key of the update archive (libsodium).
namespace vst::standins {

// Must run once before any other function here; false when libsodium cannot start.
bool cryptoInit();

// A salted slow hash (Argon2id, libsodium's interactive limits) in its own text form.
std::string hashPassword(std::string_view password);
bool verifyPassword(const std::string &hash, std::string_view password);

// Each Argon2id hash takes 64 MB and tens of milliseconds of a core, on purpose.
// The services hash only through this gate: a few threads of its own hash, at a
// lower priority than the threads that answer requests, first come first served,
// while the callers wait. Nothing else waits for it: no hash runs while the
// storage lock is held, and requests that need no hash never come here.
class HashGate {
public:
    static constexpr int kHashWaitLimitMs = 25000;
    // Callers that may wait for their turn, per hashing thread; one more is turned
    // away at once (ServiceStopping) rather than queued behind seconds of hashes.
    static constexpr int kWaitingPerSlot = 8;

    // A quarter of the cores, at least one and at most four: more would take the
    // cores (and the memory bandwidth) that the other requests need.
    static int defaultSlots();
    explicit HashGate(int places = defaultSlots(), int maxWaiting = 0); // 0: kWaitingPerSlot a slot
    ~HashGate();
    HashGate(const HashGate &) = delete;
    HashGate &operator=(const HashGate &) = delete;

    // Both throw ServiceStopping (Http.h) when the gate is stopped before their turn
    // came, when as many callers as it takes are waiting already, or when their turn
    // did not come within kHashWaitLimitMs: by then the clients (whose watchdogs wait
    // 30 s) have given up, and a hash made for nobody would only keep the queue
    // long. An empty text when the hash could not be made.
    //
    // A check for a suspect account (one with wrong passwords or checks under way,
    // Lockout.h) waits behind every other; when the gate is full, another caller
    // takes the place of the last suspect one waiting, which is turned away. So an
    // account nobody attacks waits for the running hashes at most.
    std::string hash(std::string_view password);
    bool verify(const std::string &hash, std::string_view password, bool suspect = false);

    // Callers waiting now and later give up; running hashes finish.
    void stop();

    int capacity() const { return m_slots; }
    int running() const;
    int waiting() const;
    int maxWaiting() const { return m_maxWaiting; }
    // For the tests: runs on the hashing thread before each hash.
    void setInsideHook(std::function<void()> hook);
    // Called on the caller's thread with true before it waits for its hash, and with
    // false when the wait is over (the server lets the thread stop counting as one
    // of its workers meanwhile). Set before the first hash.
    void setWaitHook(std::function<void(bool)> hook);

private:
    struct Job;
    void runJob(Job &job);
    // Under m_mutex: puts the job in its place, or false when the gate is full.
    bool enqueue(Job &job);
    void hashingThread();

    const int m_slots;
    const int m_maxWaiting;
    std::function<void(bool)> m_waitHook;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job *> m_queue;
    std::vector<std::thread> m_threads;
    int m_running = 0;
    bool m_stopping = false;
    std::function<void()> m_inside;
};

std::string sha256Hex(std::string_view data);

struct SigningKey {
    std::array<unsigned char, 32> publicKey{};
    std::array<unsigned char, 64> secretKey{};
    std::string publicHex() const;
    // Lower-case hex of the detached Ed25519 signature of message.
    std::string signHex(std::string_view message) const;
};

// The key in dir/update-signing.key, made (readable by the owner only) when it is
// missing. False when it can be neither read nor written.
bool loadOrCreateSigningKey(const std::string &dir, SigningKey &key, std::string &error);

} // namespace vst::standins
