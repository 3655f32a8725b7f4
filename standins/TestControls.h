#pragma once

#include "Http.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

// Switches for the client tests, present only when the program runs with
// --test-controls: a chosen path can answer late, never, with an HTTP error status
// or with a body that is not XML, and the last request on a path can be read back.
// The control paths live below /_control/.
namespace vst::standins {

class TestControls {
public:
    // Working: held as Never is, but as a service at work, keeping its worker and
    // its address's turn.
    enum class Mode { Late, Never, Working, Status, NotXml };
    struct Fault {
        Mode mode = Mode::Late;
        int delayMs = 0;
        int status = 500;
    };

    // Records the request, then applies the fault of its path. Returns the reply to
    // send instead of the service's, or nothing to let the service answer (after a
    // delay, or after a held request was released).
    std::optional<Reply> before(const Request &req);

    // Holds a step of the server's own work (a name such as kCopyStep) as a request
    // is held: while a "never" fault is set on it, counted by held and let go when
    // the faults change or the server stops.
    void hold(const std::string &step);
    // Between a stored file's new bytes written and their commit, without the
    // storage lock (Storage::setStageHold).
    static constexpr const char *kStageStep = "/_step/file-stage";
    // Between the look-up of a stored file's version for a reply and its copy
    // (Storage::setLookUpHold).
    static constexpr const char *kLookUpStep = "/_step/file-look-up";
    // While a copy is made, between the look-up of the row and the read of its bytes
    // (Storage::setReadHold).
    static constexpr const char *kReadStep = "/_step/file-copy-read";
    // Between a stored file's bytes read for its copy and the copy put in place
    // (Storage::setCopyHold).
    static constexpr const char *kCopyStep = "/_step/file-copy";
    // Between the check that a copy's version is still stored and its rename into
    // place, under the storage lock (Storage::setPlaceHold).
    static constexpr const char *kPlaceStep = "/_step/file-copy-place";
    // Whether a step is made to fail: a "status" fault is set on it.
    bool fails(const std::string &step);
    // Writing a copy of a stored file fails as on a full disk while it is made to
    // fail (Storage::setCopyWriteFails).
    static constexpr const char *kCopyWriteStep = "/_step/file-copy-write";
    // Counts, under a name read by held, the threads in a wait the server does not
    // hold (true as one starts waiting, false as it ends).
    void count(const std::string &wait, bool waiting);
    // The threads waiting for the storage lock (Storage::setLockWaitHook).
    static constexpr const char *kStorageWait = "/_wait/storage-lock";
    // The threads waiting for an upload's turn to write its bytes, for the lock of a
    // copy's placing, and on the storage's connection for the file's write lock
    // (Storage::setWaitHook).
    static constexpr const char *kStagingWait = "/_wait/staging-lock";
    static constexpr const char *kPlacingWait = "/_wait/placing-lock";
    static constexpr const char *kWriteWait = "/_wait/write-lock";
    // The replies reading a stored file's bytes out of the storage now, each with a
    // stream of its own (Storage::setStreamHook).
    static constexpr const char *kFileStreams = "/_count/file-streams";
    // The replies waiting for such a stream, all being taken (Storage::setStreamWaitHook).
    static constexpr const char *kStreamWait = "/_wait/file-stream";

    // The /_control/ paths: fault (POST path, mode, delay_ms, status), last (GET
    // ?path=…, JSON), held (GET ?path=…, count), reset (POST), release (POST path:
    // lets go what is held on that path alone, its fault kept for the next).
    Reply handle(const Request &req);

    // Releases every held request and cuts every delay short, for shutting down.
    void stop();

    // Called with true before a request is held or delayed, false after: the
    // server's workers do not count it meanwhile, as with a password hash.
    void setWaitHook(std::function<void(bool)> hook) { m_waitHook = std::move(hook); }

private:
    // Holds the caller, counted under key, until the faults change or the server stops;
    // false when it stops. waits: the worker is not counted meanwhile (the wait hook).
    bool holdLocked(std::unique_lock<std::mutex> &lk, const std::string &key, bool waits = true);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, Fault> m_faults;
    std::map<std::string, std::string> m_last; // path → JSON of its last request
    // What is held, by path: the generation of the faults each was held under, and
    // the path's release count then. A hold under an earlier generation or release
    // has been let go (its thread has yet to wake).
    std::map<std::string, std::multiset<std::pair<unsigned long, unsigned long>>> m_held;
    std::map<std::string, unsigned long> m_released; // release, by path
    std::map<std::string, int> m_waiting; // count()
    unsigned long m_generation = 0;           // bumped by every change of the faults
    bool m_stopping = false;
    std::function<void(bool)> m_waitHook;
};

// The last request as JSON: method, path, query, content type, and its fields
// (query and form fields, or the parts of a multipart body).
std::string describeRequest(const Request &req);

} // namespace vst::standins
