#pragma once

#include "FairQueue.h"
#include "PasswordHash.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Password hashes and the signing key of the update archive (libsodium).
namespace vst::standins {

// Must run once before any other function here; false when libsodium cannot start.
bool cryptoInit();

// Each Argon2id hash takes 64 MB and tens of milliseconds of a core, on purpose.
// The services hash only through this gate: a few threads of its own hash (a
// quarter of the cores, which leaves the rest to the threads that answer
// requests), while the callers wait.
// Nothing else waits for it: no hash runs while the storage lock is held, and
// requests that need no hash never come here.
//
// The server has each of those threads hand its hashes to a helper process of its
// own (useHasher): the 64 MB of a hash is then mapped, filled and given back outside
// the server's memory, so the threads that answer requests never wait on the
// memory-map lock or the cache flushes of a hash's memory going back, and a
// stopping server cuts the hashes under way short. Without a helper the threads
// hash themselves (the tests that drive the services without a server).
//
// The callers are shared fairly between client addresses (FairQueue.h): each
// address waits in a queue of its own, the next hash goes to the address served
// longest ago, and one address may hold at most half of the places. So a client
// that sends hashes back to back (a new forum nickname on every post, a new store
// account on every try, wrong passwords spread over many accounts) waits behind its
// own work, and a login from an address that has not been hashing waits for the
// first hashing thread to come free.
class HashGate {
public:
    static constexpr int kHashWaitLimitMs = 25000;
    // Callers that may wait for their turn, per hashing thread; one more is turned
    // away at once (ServiceStopping) rather than queued behind seconds of hashes.
    static constexpr int kWaitingPerSlot = 8;

    // A quarter of the cores, at least one and at most four: more would take the
    // cores (and the memory bandwidth) that the other requests need.
    static int defaultSlots();
    // maxWaiting 0: kWaitingPerSlot a slot; perAddress 0: half of maxWaiting.
    explicit HashGate(int places = defaultSlots(), int maxWaiting = 0, int perAddress = 0);
    ~HashGate();
    HashGate(const HashGate &) = delete;
    HashGate &operator=(const HashGate &) = delete;

    // Both throw ServiceStopping (Http.h) when the gate is stopped before their turn
    // came, when their address has its share of the places waiting already (or all
    // places are taken by addresses that hold no more than it), when their place
    // went to a caller of an address that held fewer, or when their turn did not
    // come within kHashWaitLimitMs: by then the clients (whose watchdogs wait 30 s)
    // have given up, and a hash made for nobody would only keep the queue long. An
    // empty text when the hash could not be made.
    //
    // address: the client's; a check for a suspect account (one with wrong
    // passwords or checks under way, Lockout.h) waits behind the other work of every
    // address (FairQueue.h), and such checks take all but one hashing thread.
    std::string hash(std::string_view password, const std::string &address = {});
    bool verify(const std::string &hash, std::string_view password, bool suspect = false, const std::string &address = {});

    // Hashes are made by the helper program (vestoria-hasher) from now on, one
    // process of it for each hashing thread, all started here and each asked once.
    // False, with the reason, when one cannot be started or does not answer. Called
    // once, before the first hash. A helper found dead is started again and asked
    // once more; a hash whose helper dies under it twice, or that the helper found
    // no memory for, fails its caller as a stopped gate does.
    bool useHasher(const std::string &program, std::string &error);
    // What the hashes made from now on cost (PasswordHash.h); for the helpers, set
    // before useHasher. Interactive unless set.
    void setHashCost(HashCost cost);
    // How long a caller may wait for its turn, kHashWaitLimitMs unless set: the tests
    // that hold hashes for their own ends wait for them, not for a time.
    void setWaitLimit(std::chrono::milliseconds limit);

    // Callers waiting now and later give up. Hashes under way in a helper are cut
    // short (their callers too give up); those made on a hashing thread finish.
    void stop();
    bool stopping() const;

    int capacity() const { return m_slots; }
    int running() const;
    int waiting() const;
    int waiting(const std::string &address) const;
    int maxWaiting() const { return m_maxWaiting; }
    int maxWaitingPerAddress() const { return m_perAddress; }
    // For the tests: runs on the hashing thread before each hash.
    void setInsideHook(std::function<void()> hook);
    // Called on the caller's thread with true before it waits for its hash, and with
    // false when the wait is over (the server lets the thread stop counting as one
    // of its workers meanwhile). Set before the first hash.
    void setWaitHook(std::function<void(bool)> hook);
    // Calls the wait hook, for others who hold a request for a while (Lockout.h).
    void notifyWaiting(bool waiting) const;

private:
    struct Job;
    class Helper;
    void runJob(Job &job);
    void hashingThread(int slot);

    const int m_slots;
    const int m_maxWaiting;
    const int m_perAddress;
    std::function<void(bool)> m_waitHook;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    FairQueue<Job *> m_queue;
    std::vector<std::thread> m_threads;
    std::vector<std::unique_ptr<Helper>> m_helpers; // one a slot, or none
    int m_running = 0;
    int m_runningSuspect = 0; // of them, checks of suspect accounts
    bool m_stopping = false;
    HashCost m_cost = HashCost::Interactive;
    std::chrono::milliseconds m_waitLimit{kHashWaitLimitMs};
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
