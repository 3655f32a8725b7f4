/*
 * Holds the switches a client test sets over HTTP and applies them to each request and to named
 * steps of the server's work. before() records every request as compact JSON by path, then delays
 * it, holds it, or answers it with an error or a non-XML body according to the fault on that path;
 * hold() and fails() apply the same faults to steps. handle() serves the /_control/ paths that
 * change faults, release holds and read back records and counts. All state sits under one mutex,
 * and every hold waits on one condition variable until the fault generation changes, its key's
 * release count moves, or stop() is called.
 */
#include "TestControls.h"

#include "Multipart.h"
#include "Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>

namespace vst::standins {
namespace {

// Bytes that are not UTF-8 become replacement characters, as Qt's fromUtf8 does.
QString q(const std::string &s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Each field becomes a two-element array, keeping order and repeated names.
QJsonArray fieldArray(const Fields &fields)
{
    QJsonArray a;
    for (const auto &f : fields)
        a.append(QJsonArray{q(f.first), q(f.second)});
    return a;
}

// "none" is handled by the caller and gives nullopt here.
std::optional<TestControls::Mode> modeNamed(const std::string &name)
{
    if (name == "late")
        return TestControls::Mode::Late;
    if (name == "never")
        return TestControls::Mode::Never;
    if (name == "working")
        return TestControls::Mode::Working;
    if (name == "status")
        return TestControls::Mode::Status;
    if (name == "notxml")
        return TestControls::Mode::NotXml;
    return std::nullopt;
}

} // namespace

// Multipart parts with a filename report their size but not their bytes, and a body that fails to
// parse gives an empty parts array; any other body is read as a URL-encoded form whatever its
// type.
std::string describeRequest(const Request &req)
{
    QJsonObject o;
    o[QStringLiteral("method")] = q(req.method);
    o[QStringLiteral("path")] = q(req.path);
    o[QStringLiteral("query")] = q(req.query);
    o[QStringLiteral("contentType")] = q(req.header("content-type"));
    o[QStringLiteral("bodySize")] = static_cast<qint64>(req.body.size());
    o[QStringLiteral("queryFields")] = fieldArray(parseForm(req.query));
    const std::string type = req.header("content-type");
    if (auto boundary = multipartBoundary(type)) {
        QJsonArray parts;
        if (auto parsed = parseMultipart(req.body, *boundary)) {
            for (const Part &p : *parsed) {
                QJsonObject po;
                po[QStringLiteral("name")] = q(p.name);
                po[QStringLiteral("filename")] = q(p.filename);
                po[QStringLiteral("size")] = static_cast<qint64>(p.body.size());
                if (!p.hasFilename)
                    po[QStringLiteral("value")] = q(p.body);
                parts.append(po);
            }
        }
        o[QStringLiteral("parts")] = parts;
    } else {
        o[QStringLiteral("fields")] = fieldArray(parseForm(req.body));
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

namespace {

// Tells the hook of a wait for as long as it lives. The hook (the server's worker
// pool) never calls back here, so it may be called under our lock.
class Waiting {
public:
    explicit Waiting(const std::function<void(bool)> &hook) : m_hook(hook)
    {
        if (m_hook)
            m_hook(true);
    }
    ~Waiting()
    {
        if (m_hook)
            m_hook(false);
    }
    Waiting(const Waiting &) = delete;
    Waiting &operator=(const Waiting &) = delete;

private:
    const std::function<void(bool)> m_hook;
};

} // namespace

std::optional<Reply> TestControls::before(const Request &req)
{
    std::unique_lock lk(m_mutex);
    // Bounded: a test reads a handful of paths.
    if (m_last.size() >= 1000 && !m_last.count(req.path))
        m_last.clear();
    // Recorded before the fault applies, so last shows requests that were then delayed or refused.
    m_last[req.path] = describeRequest(req);
    auto it = m_faults.find(req.path);
    if (it == m_faults.end())
        return std::nullopt;
    // Copied because the waits below let go of the lock, and a control may change or erase the map
    // entry meanwhile.
    const Fault f = it->second;
    switch (f.mode) {
    case Mode::Status:
        return Reply::error(f.status, "Failure asked for by the test");
    case Mode::NotXml:
        return Reply::text("This is not XML: a failure asked for by the test.");
    // Only stop cuts the delay short: a fault change wakes the thread, but the predicate sends it
    // back to wait until the deadline. After the delay the service answers.
    case Mode::Late: {
        const Waiting waiting(m_waitHook);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(f.delayMs);
        m_changed.wait_until(lk, until, [&] { return m_stopping; });
        return std::nullopt;
    }
    case Mode::Never:
    case Mode::Working:
        // Never tells the wait hook and Working does not, so a Working request keeps its worker
        // counted.
        if (!holdLocked(lk, req.path, f.mode == Mode::Never))
            return Reply::error(503, "The server is stopping");
        return std::nullopt;
    }
    return std::nullopt;
}

bool TestControls::fails(const std::string &step)
{
    std::lock_guard lk(m_mutex);
    const auto it = m_faults.find(step);
    // Only a status fault makes a step fail; other modes on a step do nothing here.
    return it != m_faults.end() && it->second.mode == Mode::Status;
}

void TestControls::hold(const std::string &step)
{
    std::unique_lock lk(m_mutex);
    const auto it = m_faults.find(step);
    // Only Never holds a step; the result is ignored, so a step let go by stop carries on.
    if (it != m_faults.end() && it->second.mode == Mode::Never)
        holdLocked(lk, step);
}

bool TestControls::holdLocked(std::unique_lock<std::mutex> &lk, const std::string &key, bool waits)
{
    const Waiting waiting(waits ? m_waitHook : std::function<void(bool)>());
    // The hold ends once the fault generation or this key's release count moves past these
    // snapshots, or at stop; an entry made by operator[] starts at 0.
    const unsigned long generation = m_generation;
    const unsigned long released = m_released[key];
    auto &held = m_held[key];
    // A multiset, since many threads can hold under the same pair; the iterator stays valid for
    // the erase after the wait lets go of the lock and takes it back.
    const auto mine = held.insert({generation, released});
    m_changed.wait(lk, [&] { return m_stopping || m_generation != generation || m_released[key] != released; });
    held.erase(mine);
    return !m_stopping;
}

void TestControls::count(const std::string &wait, bool waiting)
{
    std::lock_guard lk(m_mutex);
    // Each true adds one and each false takes one away; a new name starts at 0.
    m_waiting[wait] += waiting ? 1 : -1;
}

Reply TestControls::handle(const Request &req)
{
    const Fields query = parseForm(req.query);
    if (req.path == "/_control/fault" && req.method == "POST") {
        const Fields form = parseForm(req.body);
        const std::string path = field(form, "path");
        const std::string modeName = field(form, "mode");
        if (path.empty() || path.front() != '/')
            return Reply::error(400, "path must start with /");
        std::lock_guard lk(m_mutex);
        if (modeName == "none") {
            m_faults.erase(path);
        } else {
            auto mode = modeNamed(modeName);
            if (!mode)
                return Reply::error(400, "mode is one of late, never, working, status, notxml, none");
            Fault f;
            f.mode = *mode;
            const std::string delay = field(form, "delay_ms");
            const std::string status = field(form, "status");
            if (!delay.empty()) {
                // Up to seven digits keeps the delay under 10,000,000 ms, within an int.
                if (!allDigits(delay) || delay.size() > 7)
                    return Reply::error(400, "delay_ms must be a number of milliseconds");
                f.delayMs = std::stoi(delay);
            }
            if (!status.empty()) {
                // Three digits with a first digit of 4 or more: "503" is taken, "200" and "5030"
                // are refused.
                if (!allDigits(status) || status.size() != 3 || status[0] < '4')
                    return Reply::error(400, "status must be an error status");
                f.status = std::stoi(status);
            }
            m_faults[path] = f;
        }
        // Any fault change, including "none", moves the generation and lets every held request and
        // step go.
        ++m_generation;
        m_changed.notify_all();
        return Reply::text("ok");
    }
    if (req.path == "/_control/reset" && req.method == "POST") {
        std::lock_guard lk(m_mutex);
        // Release counts and wait counts are kept.
        m_faults.clear();
        m_last.clear();
        ++m_generation;
        m_changed.notify_all();
        return Reply::text("ok");
    }
    if (req.path == "/_control/release" && req.method == "POST") {
        const std::string path = field(parseForm(req.body), "path");
        std::lock_guard lk(m_mutex);
        // The path is not checked; only its own count moves, so holds on other paths stay.
        ++m_released[path];
        m_changed.notify_all();
        return Reply::text("ok");
    }
    // Answered for any method.
    if (req.path == "/_control/last") {
        std::lock_guard lk(m_mutex);
        auto it = m_last.find(field(query, "path"));
        if (it == m_last.end())
            return Reply::error(404, "No request on that path yet");
        return Reply::bytes("application/json", it->second);
    }
    if (req.path == "/_control/held") {
        std::lock_guard lk(m_mutex);
        const std::string path = field(query, "path");
        const auto held = m_held.find(path);
        const auto waiting = m_waiting.find(path);
        // Held under the faults as they are now: one let go by a change is no longer
        // counted, though its thread may not have woken yet.
        const size_t n = (held == m_held.end() ? 0 : held->second.count({m_generation, m_released[path]}))
            + (waiting == m_waiting.end() ? 0 : static_cast<size_t>(waiting->second));
        return Reply::text(std::to_string(n));
    }
    return Reply::error(404, "Unknown control");
}

// The flag is never cleared: later holds return at once, and Late faults skip their wait.
void TestControls::stop()
{
    std::lock_guard lk(m_mutex);
    m_stopping = true;
    m_changed.notify_all();
}

} // namespace vst::standins
