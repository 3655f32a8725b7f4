#include "MagickReads.h"

#include "magick/MagickProtocol.h"

#include "platform/AreaScale.h"
#include "platform/DecodeBudget.h"
#include "platform/Modules.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <system_error>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace magick_reads {
namespace {

using vst::picture_reader::DecodeShare;
using vst::picture_reader::Outcome;
using vst::picture_reader::Result;

// A running read looks at its stop flag this often.
constexpr int stopLookMs = 20;

thread_local testing::Run lastHere;
std::atomic<double> limitFactor{1.0};
std::atomic<double> processorFactor{1.0};

QMutex &hookGuard()
{
    static QMutex m;
    return m;
}
std::function<void(pid_t)> &whenDecoded()
{
    static std::function<void(pid_t)> hook;
    return hook;
}
std::function<void(pid_t)> &whenStarted()
{
    static std::function<void(pid_t)> hook;
    return hook;
}

// Calls a test's hook, if one is set, with the reader's pid.
void callHook(std::function<void(pid_t)> &(*which)(), pid_t pid)
{
    std::function<void(pid_t)> hook;
    {
        const QMutexLocker lock(&hookGuard());
        hook = which();
    }
    if (hook)
        hook(pid);
}

quint32 bigEndian(const QByteArray &bytes, int at, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

// A process killed for a read that was stopped is reaped on a thread of its own,
// which holds the read's share until then: its memory is the system's to free,
// which a loaded machine may take a moment over, and no reading thread waits for it.
void reapLater(pid_t pid, DecodeShare share)
{
    const auto reap = [pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    };
    auto held = std::make_shared<DecodeShare>(std::move(share));
    try {
        std::thread([reap, held]() mutable {
            reap();
            held.reset();
        }).detach();
    } catch (const std::system_error &) {
        reap(); // no thread to be had: this one waits, the share held meanwhile
    }
}

// Reads exactly `size` bytes from the pipe, looking at the stop flag between
// waits; false when the reader ended first or the read was stopped.
bool readFully(int fd, char *into, qint64 size, bool *stopped)
{
    while (size > 0) {
        if (vst::picture_reader::stopped()) {
            *stopped = true;
            return false;
        }
        pollfd wanted{fd, POLLIN, 0};
        const int ready = ::poll(&wanted, 1, stopLookMs);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        const ssize_t got = ::read(fd, into, size_t(std::min<qint64>(size, qint64(1) << 20)));
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return false;
        into += got;
        size -= got;
    }
    return true;
}

// The environment the reader processes start with (less ImageMagick's own
// variables), taken once: a reading thread never walks the process's environment,
// which another thread may change under it (setenv() may free the array being
// walked; the web engine sets variables as it starts).
std::mutex environmentGuard;
std::vector<std::string> *keptEnvironment = nullptr;

const std::vector<std::string> &environmentKept()
{
    const std::lock_guard lock(environmentGuard);
    if (!keptEnvironment) {
        keptEnvironment = new std::vector<std::string>; // kept for the whole run
        for (char **variable = environ; *variable; ++variable)
            if (std::strncmp(*variable, "MAGICK_", 7) != 0)
                keptEnvironment->emplace_back(*variable);
    }
    return *keptEnvironment;
}

// What the process holds beside its data: its libraries' pages, which its data
// limit does not count.
constexpr qint64 besideData = qint64(10) << 20;

// One reader process, from its start to its end.
class Reader {
public:
    // `size` the picture's as its header gives it, `asked` the size it is handed
    // back at.
    Reader(const QFile &file, const char *coder, qint64 limit, int seconds, const QSize &size, const QSize &asked)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        const std::string program = QFile::encodeName(programFile()).toStdString();
        QString folder = vst::paths::runTemp();
        if (folder.isEmpty())
            folder = QDir::tempPath();
        // ImageMagick's own files go into the run folder, which goes with the program.
        std::vector<std::string> environment{"MAGICK_TEMPORARY_PATH=" + QFile::encodeName(folder).toStdString()};
        const std::vector<std::string> &kept = environmentKept();
        environment.insert(environment.end(), kept.begin(), kept.end());
        std::vector<char *> envp;
        for (std::string &variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::vector<std::string> words{program,
                                       coder,
                                       std::to_string(std::max<qint64>(limit - besideData, qint64(1) << 20)),
                                       std::to_string(seconds),
                                       std::to_string(::getpid()),
                                       std::to_string(size.width()),
                                       std::to_string(size.height()),
                                       std::to_string(asked.width()),
                                       std::to_string(asked.height())};
        std::vector<char *> argv;
        for (std::string &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        // The file actions run in order and put /dev/null at 0 and the pipe at 1
        // before the picture goes to 3: a picture opened at 0 or 1 (the program
        // started with those closed) goes to 3 from a copy above them all.
        int picture = file.handle();
        if (picture < magick_protocol::pictureDescriptor) {
            picture = ::fcntl(picture, F_DUPFD_CLOEXEC, magick_protocol::pictureDescriptor + 1);
            if (picture < 0) {
                ::close(ends[0]);
                ::close(ends[1]);
                return;
            }
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, picture, magick_protocol::pictureDescriptor);
        posix_spawn_file_actions_addclosefrom_np(&actions, magick_protocol::pictureDescriptor + 1);
        // Signals as a new program has them, whatever this thread blocks.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        const int spawned = ::posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (picture != file.handle())
            ::close(picture);
        ::close(ends[1]);
        if (spawned != 0) {
            m_pid = 0;
            ::close(ends[0]);
            return;
        }
        m_fd = ends[0];
    }
    ~Reader()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    int fd() const { return m_fd; }

    // Waits for the process's end (it has written all it will); its exit code,
    // or -1 when it did not exit by itself (the system ended it at its processor
    // time, or it was killed).
    int end(testing::Run *run)
    {
        ::close(std::exchange(m_fd, -1));
        int status = 0;
        rusage used{};
        pid_t waited = -1;
        while ((waited = ::wait4(m_pid, &status, 0, &used)) < 0 && errno == EINTR) {
        }
        m_pid = 0;
        if (waited < 0)
            return -1; // how it ended is not known: no picture of it is taken
        run->signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        run->processorMs = qint64(used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1000
                           + (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1000;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Kills the process and leaves its end, and the share, to a thread of its own.
    void kill(DecodeShare share, testing::Run *run)
    {
        run->killed = true;
        ::kill(m_pid, SIGKILL);
        reapLater(std::exchange(m_pid, 0), std::move(share));
    }

private:
    pid_t m_pid = 0;
    int m_fd = -1;
};

} // namespace

QString programFile()
{
    return vst::modules::file(QString::fromLatin1(magick_protocol::programName));
}

void keepEnvironment()
{
    (void)environmentKept();
}

bool available()
{
    const QFileInfo program(programFile());
    return program.isFile() && program.isExecutable();
}

QSize headerSize(Coder coder, const QByteArray &head)
{
    if (coder == Coder::Psd) {
        // "8BPS", the version (1; 2 for the large form), 6 reserved bytes, the
        // channels, then the rows and the columns.
        if (head.size() < 26)
            return {};
        const quint32 rows = bigEndian(head, 14, 4), columns = bigEndian(head, 18, 4);
        if (rows == 0 || columns == 0 || rows > 300000 || columns > 300000)
            return {};
        return QSize(int(columns), int(rows));
    }
    // 512 bytes of the application's own, the size, then the frame: top, left,
    // bottom, right.
    if (head.size() < 522)
        return {};
    const auto signedAt = [&head](int at) { return qint16(bigEndian(head, at, 2)); };
    const int rows = signedAt(518) - signedAt(514), columns = signedAt(520) - signedAt(516);
    if (rows <= 0 || columns <= 0)
        return {};
    return QSize(columns, rows);
}

namespace {

// What ImageMagick's reader of a format, in a colour mode, was measured to take
// for each pixel and each row of a picture: the memory it holds (under the data
// limit the reader runs with, the least limit each picture was read in) and the
// processor time it needs on a busy machine.
struct Cost {
    double bytesAPixel = 0;
    qint64 bytesARow = 0;
    double nsAPixel = 0;
    double usARow = 0;
};

Cost costOf(Coder coder, const QByteArray &head)
{
    // Memory, measured with ImageMagick 6.9 (16 bits a channel) over photographs
    // of 1 to 24 megapixels and pictures of 100 to 4300 pixels a side; each count
    // is what the largest of them needed and about a tenth more. A PSD in RGB
    // takes about 7.9 bytes a pixel (8 or 16 bits a channel, alpha or not); in
    // grey 19.6 and in CMYK 17.6, turned into RGB beside the picture read; the
    // other colour modes (bitmap, Lab, duotone, multichannel) are counted at 24
    // bytes a pixel, which they were measured within (at most 91 %). A PICT takes
    // about 20 bytes a pixel and 126 KiB for every row, however narrow (a 100 by
    // 2000 picture needed 256 MiB).
    //
    // Processor time, measured on 8 cores of the kind CI runs on (the reader
    // started as the program starts it, with room to spare, its time from
    // wait4()) over pictures of 1 to 24 megapixels in every mode: quiet; beside 16
    // busy processes, half of them touching memory, with 7 or 12 readers at once;
    // and on two cores each busy twice over. About half of it is the system's, the
    // page faults of the memory counted above, which grow most with the machine's
    // load: a grey PSD of 3000 by 3000 took 1.2-2.3 s quiet and up to 4.75 s on a
    // machine loaded 7 to 39, a PICT of 2000 by 2000 1.1-1.4 s quiet and up to 4
    // s, one of 1300 by 1300 up to 2.9 s. Each figure below is the worst of all of
    // those, beside 0.3 s for the process's start: an RGB PSD took at most 100 ns
    // a pixel (counted at 140), a CMYK one 440 and a grey one 530 (the other
    // modes at most 390: counted as grey); a PICT is counted at 1.6 ms a row and
    // 300 ns a pixel, which hold every PICT measured (a narrow one took 0.78 ms a
    // row, one of 1300 by 1300 the 2.9 s above).
    if (coder == Coder::Pict)
        return {22, qint64(138) << 10, 300, 1600};
    // The colour mode, after the channels, the size and the depth.
    constexpr int greyMode = 1, rgbMode = 3, cmykMode = 4;
    switch (head.size() >= 26 ? int(bigEndian(head, 24, 2)) : -1) {
    case rgbMode:
        return {9, 0, 140, 0};
    case greyMode:
        return {21.5, 0, 530, 0};
    case cmykMode:
        return {19.5, 0, 440, 0};
    default:
        return {24, 0, 530, 0};
    }
}

} // namespace

qint64 readerBytes(Coder coder, const QByteArray &head, const QSize &handedBack)
{
    const QSize size = headerSize(coder, head);
    if (!size.isValid())
        return 0;
    // The process's start (its libraries' pages and ImageMagick's
    // configuration) takes about 10 MiB. A picture handed back smaller is made
    // beside the whole one: 8 bytes a pixel, and a few rows of the whole.
    const Cost cost = costOf(coder, head);
    const qint64 rows = size.height(), pixels = qint64(size.width()) * rows;
    constexpr qint64 start = qint64(18) << 20;
    qint64 bytes = start + qint64(double(pixels) * cost.bytesAPixel) + rows * cost.bytesARow;
    if (handedBack.isValid() && handedBack != size)
        bytes += qint64(handedBack.width()) * handedBack.height() * 8 + qint64(size.width()) * 160;
    return qint64(double(bytes) * limitFactor.load());
}

int readerSeconds(Coder coder, const QByteArray &head)
{
    const QSize size = headerSize(coder, head);
    if (!size.isValid())
        return 1;
    // Five times the worst measured (costOf()), so that an ordinary picture is
    // read at the most in a fifth of its bound at the loads measured, while
    // a file that keeps ImageMagick's reader busy for nothing is ended: a PICT
    // whose tiles ImageMagick allocates and clears whole, again and again (300
    // tiles of 6000 rows each in a frame of 1340 by 1340, 25 s of work on a quiet
    // machine), is ended at the 15 s its frame gives.
    constexpr double margin = 5, startSeconds = 0.3;
    const Cost cost = costOf(coder, head);
    const double rows = size.height(), pixels = double(size.width()) * rows;
    const double seconds = margin * (startSeconds + pixels * cost.nsAPixel * 1e-9 + rows * cost.usARow * 1e-6);
    return int(std::clamp(std::ceil(seconds * processorFactor.load()), 1.0, 3600.0));
}

Result read(const QFile &file, Coder coder, const vst::picture_reader::Fit &fit)
{
    Result result;
    // The header as it stands in the file, read without moving the file's offset.
    QByteArray head(528, '\0');
    const ssize_t got = ::pread(file.handle(), head.data(), size_t(head.size()), 0);
    head.resize(got > 0 ? int(got) : 0);
    const QSize size = headerSize(coder, head);
    if (!size.isValid())
        return result;
    result.stored = size;
    if (vst::picture_reader::tooLarge(size.width(), size.height())) {
        result.outcome = Outcome::TooLarge;
        return result;
    }
    // The reader hands the picture back at the size its place shows: the program
    // holds that, and a copy of it when the fit makes it smaller again (a PICT
    // whose pixels are smaller than its frame comes back smaller).
    QSize asked = fit ? fit(size) : size;
    if (!asked.isValid() || asked.isEmpty() || asked.width() > size.width() || asked.height() > size.height())
        asked = size;
    const qint64 limit = readerBytes(coder, head, asked);
    const qint64 picture = qint64(asked.width()) * asked.height() * 4 * (fit ? 2 : 1);
    // A read that passes the bound of one decode still runs when it fits the whole
    // budget: it waits, first come first served as every decode does, until the
    // others have left it room, so that the decodes under way never hold more
    // than the budget together. ImageMagick's readers need far more than the
    // picture (a PICT of 2000 by 2000 pixels, 338 MiB), and such a picture is a
    // user's ordinary one.
    if (limit + picture > vst::picture_reader::decodingBudget()) {
        result.outcome = Outcome::TooLarge;
        return result;
    }
    DecodeShare share = DecodeShare::take(limit + picture);
    if (!share)
        return result;
    testing::Run run;
    run.limit = limit;
    run.share = share.bytes();
    run.seconds = readerSeconds(coder, head);
    Reader reader(file, coder == Coder::Psd ? "PSD" : "PICT", limit, run.seconds, size, asked);
    if (!reader.started())
        return result;
    run.pid = reader.pid();
    callHook(whenStarted, reader.pid());
    bool stopped = false;
    magick_protocol::Header header{};
    magick_protocol::Trailer trailer{};
    QImage out;
    bool answered = false;
    if (readFully(reader.fd(), reinterpret_cast<char *>(&header), sizeof header, &stopped)
        && header.magic == magick_protocol::headerMagic) {
        if (header.width > 0 && header.height > 0) {
            run.handedBack = QSize(int(std::min<quint32>(header.width, INT_MAX)),
                                   int(std::min<quint32>(header.height, INT_MAX)));
            callHook(whenDecoded, reader.pid());
            // A picture larger than was asked for is not the one that was counted.
            if (qint64(header.width) <= asked.width() && qint64(header.height) <= asked.height())
                out = QImage(int(header.width), int(header.height), QImage::Format_ARGB32);
            for (int y = 0; !out.isNull() && y < out.height(); ++y) {
                if (!readFully(reader.fd(), reinterpret_cast<char *>(out.scanLine(y)), qint64(header.width) * 4,
                               &stopped))
                    out = QImage();
            }
        }
        answered = (out.isNull() == (header.width == 0 || header.height == 0))
                   && readFully(reader.fd(), reinterpret_cast<char *>(&trailer), sizeof trailer, &stopped)
                   && trailer.magic == magick_protocol::trailerMagic;
        if (answered)
            run.peak = qint64(trailer.peakBytes);
    }
    if (stopped) {
        reader.kill(std::move(share), &run);
        lastHere = run;
        return result;
    }
    if (!answered)
        ::kill(reader.pid(), SIGKILL); // nothing more of it is wanted
    const int exit = reader.end(&run);
    run.exit = exit;
    lastHere = run;
    // A picture whose pixels ImageMagick's own memory limit holds no room for
    // (its policy may make it less than the count) is too large to be read here.
    // A read that ran out of the memory its picture was counted at, or that the
    // system ended at its processor time, is of a file that is not the picture
    // its header tells of: unreadable.
    if (exit == magick_protocol::PastImageMagicksLimit)
        result.outcome = Outcome::TooLarge;
    if (exit != magick_protocol::Read || !answered || out.isNull())
        return result;
    if (!header.alpha)
        out = std::move(out).convertToFormat(QImage::Format_RGB32); // in place: same depth
    const QSize wanted = fit ? fit(out.size()) : out.size();
    if (wanted.isValid() && !wanted.isEmpty() && (wanted.width() < out.width() || wanted.height() < out.height()))
        out = area_scale::scaledDown(out, wanted.boundedTo(out.size()));
    if (out.isNull() || vst::picture_reader::stopped())
        return result;
    result.picture = std::move(out);
    result.outcome = Outcome::Read;
    return result;
}

namespace testing {

Run lastRun()
{
    return lastHere;
}

void setWhenDecoded(std::function<void(pid_t)> hook)
{
    const QMutexLocker lock(&hookGuard());
    whenDecoded() = std::move(hook);
}

void setWhenStarted(std::function<void(pid_t)> hook)
{
    const QMutexLocker lock(&hookGuard());
    whenStarted() = std::move(hook);
}

void setLimitFactor(double factor)
{
    limitFactor.store(factor > 0 ? factor : 1.0);
}

void setProcessorFactor(double factor)
{
    processorFactor.store(factor > 0 ? factor : 1.0);
}

int processorLimit(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    constexpr char name[] = "Max cpu time";
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(int(sizeof name - 1)).simplified().split(' ').value(0).toInt();
    return 0;
}

} // namespace testing

} // namespace magick_reads
