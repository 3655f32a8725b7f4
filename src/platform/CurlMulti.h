#pragma once

#include <QObject>
#include <QTimer>

#include <deque>
#include <map>
#include <utility>

class QSocketNotifier;

namespace vst {

// libcurl's multi interface run by the event loop of the thread that uses it: a
// socket notifier for each socket a transfer waits on and one timer for libcurl's
// own deadlines. libcurl reads a socket only when it is called from here, so a
// transfer is never read ahead of its thread: while the thread is busy, what a
// server sends waits in the system's socket buffers, and the server waits for room
// in them.
//
// Transfers are libcurl easy handles (CURL *, kept as void * so that this header
// needs no libcurl). Their owners are told from the event loop, never from inside
// libcurl, so an owner may stop its transfer, start another, or be deleted, from
// anything it does when told.
class CurlMulti : public QObject {
public:
    class Owner {
    public:
        // Bytes moved on some transfer of this thread (maybe not this one).
        virtual void transferMoved() = 0;
        // This transfer ended with that CURLcode; it has been taken off already.
        virtual void transferDone(int curlCode) = 0;

    protected:
        ~Owner() = default;
    };

    // The one of the calling thread, made on first use.
    static CurlMulti &forThisThread();
    ~CurlMulti() override;

    // Starts an easy handle's transfer from the event loop; owner hears of it until
    // it is done or remove()d.
    void add(void *easy, Owner *owner);
    // Takes a transfer off, done or not; its owner hears nothing more of it.
    void remove(void *easy);

private:
    CurlMulti();
    static int onSocket(void *easy, int fd, int what, void *self, void *);
    static int onTimer(void *multi, long milliseconds, void *self);
    void watch(int fd, int what);
    void act(int fd, int events);
    void dispatch();

    struct Watch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    void *m_multi = nullptr;
    QTimer m_timer;
    std::map<int, Watch> m_watches;
    std::map<void *, Owner *> m_owners;
    std::deque<std::pair<void *, int>> m_done; // easy handle, CURLcode
};

} // namespace vst
