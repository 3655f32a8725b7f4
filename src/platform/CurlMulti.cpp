/*
 * Drives libcurl's multi interface from a Qt event loop, with one instance per thread. libcurl
 * reports the sockets it wants through onSocket, which watch turns into read and write notifiers,
 * and its next deadline through onTimer, which sets m_timer. A notifier firing or the timer
 * running out calls act, which lets libcurl work and queues finished handles in m_done. dispatch
 * then tells every owner that bytes moved, and each finished owner its result. add and remove keep
 * the handle-to-owner map that dispatch consults.
 */
#include "CurlMulti.h"

#include <QSocketNotifier>
#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <vector>

namespace vst {

CurlMulti &CurlMulti::forThisThread()
{
    static std::once_flag global;
    // Global libcurl setup runs once per process, before the first multi handle of any thread.
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // thread_local: each thread gets its own instance, destroyed when that thread ends.
    static thread_local std::unique_ptr<CurlMulti> multi;
    if (!multi)
        multi.reset(new CurlMulti);
    return *multi;
}

CurlMulti::CurlMulti()
{
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti()
{
    for (const auto &[easy, owner] : m_owners)
        curl_multi_remove_handle(m_multi, easy);
    curl_multi_cleanup(m_multi);
    for (const auto &[fd, w] : m_watches) {
        delete w.read;
        delete w.write;
    }
}

void CurlMulti::add(void *easy, Owner *owner)
{
    // The owner is recorded first, so a result found by the first act already has someone to tell.
    m_owners[easy] = owner;
    // libcurl asks for its timer at once (see onTimer): the transfer starts from the
    // event loop, once the caller has returned.
    curl_multi_add_handle(m_multi, easy);
}

void CurlMulti::remove(void *easy)
{
    if (m_owners.erase(easy) == 0)
        return;
    // A result that is queued but not yet dispatched is dropped, so a removed owner is never told
    // of it.
    std::erase_if(m_done, [easy](const auto &done) { return done.first == easy; });
    curl_multi_remove_handle(m_multi, easy);
}

int CurlMulti::onSocket(void *, int fd, int what, void *self, void *)
{
    static_cast<CurlMulti *>(self)->watch(fd, what);
    return 0;
}

int CurlMulti::onTimer(void *, long milliseconds, void *self)
{
    // Never acted on here: libcurl is not to be called from its own callback.
    QTimer &timer = static_cast<CurlMulti *>(self)->m_timer;
    // A negative time means libcurl wants no timer; other times are clamped to one day, 86 400 000
    // ms, so they fit the int that QTimer takes.
    if (milliseconds < 0)
        timer.stop();
    else
        timer.start(int(std::min<long>(milliseconds, 24L * 3600 * 1000)));
    return 0;
}

void CurlMulti::watch(int fd, int what)
{
    const auto drop = [](QSocketNotifier *&n) {
        if (!n)
            return;
        // Maybe told from inside this notifier's own signal.
        n->setEnabled(false);
        n->deleteLater();
        n = nullptr;
    };
    if (what == CURL_POLL_REMOVE) {
        if (const auto it = m_watches.find(fd); it != m_watches.end()) {
            drop(it->second.read);
            drop(it->second.write);
            m_watches.erase(it);
        }
        return;
    }
    // The first call for a socket creates an entry with no notifiers.
    Watch &w = m_watches[fd];
    const auto need = [this, fd](QSocketNotifier *&n, QSocketNotifier::Type type, bool wanted) {
        if (!wanted) {
            // A direction that is no longer wanted is only disabled, so the same notifier can be
            // enabled again later.
            if (n)
                n->setEnabled(false);
            return;
        }
        if (!n) {
            n = new QSocketNotifier(qintptr(fd), type, this);
            const int events = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
            connect(n, &QSocketNotifier::activated, this, [this, fd, events] { act(fd, events); });
        }
        n->setEnabled(true);
    };
    need(w.read, QSocketNotifier::Read, what & CURL_POLL_IN);
    need(w.write, QSocketNotifier::Write, what & CURL_POLL_OUT);
}

void CurlMulti::act(int fd, int events)
{
    int running = 0;
    curl_multi_socket_action(m_multi, curl_socket_t(fd), events, &running);
    CURLMsg *message = nullptr;
    int left = 0;
    while ((message = curl_multi_info_read(m_multi, &left)))
        if (message->msg == CURLMSG_DONE)
            m_done.emplace_back(message->easy_handle, int(message->data.result));
    dispatch();
}

void CurlMulti::dispatch()
{
    // Anything told may remove or add transfers, or even run an event loop that
    // comes back here: every step looks again at what is still there.
    std::vector<void *> running;
    running.reserve(m_owners.size());
    // A snapshot of the handles, since transferMoved may add or remove transfers while this loops.
    for (const auto &[easy, owner] : m_owners)
        running.push_back(easy);
    for (void *easy : running)
        if (const auto it = m_owners.find(easy); it != m_owners.end())
            it->second->transferMoved();
    while (!m_done.empty()) {
        const auto [easy, code] = m_done.front();
        m_done.pop_front();
        const auto it = m_owners.find(easy);
        if (it == m_owners.end())
            continue;
        Owner *owner = it->second;
        // Taken off before the owner hears, so the owner may delete the handle or add it again
        // from transferDone.
        remove(easy);
        owner->transferDone(code);
    }
}

} // namespace vst
