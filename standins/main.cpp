// vestoria-standins [--port N] [--data DIR] [--public-key] [--offer-update] [--copy-retry-ms MS] [--stream-wait-ms MS] [--test-controls [--light-hashes]] [--read-timeout S]
//                   [--body-rate B] [--body-slack S]
//
// Serves the maker's server at the root, the apparel catalogue below /catalogue/
// and the weather service below /weather/ on 127.0.0.1. The first line printed is
// the maker's base address; SIGTERM or SIGINT stops it.
#include "Crypto.h"
#include "DemoData.h"
#include "Nicknames.h"
#include "Server.h"
#include "Site.h"
#include "Storage.h"
#include "TestControls.h"

#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>
#include <chrono>
#include <csignal>
#include <malloc.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>

using namespace vst::standins;

namespace {

constexpr int kDefaultPort = 8730;

struct Options {
    int port = kDefaultPort;
    std::string data;
    bool publicKey = false;
    bool testControls = false;
    bool lightHashes = false;
    bool offerUpdate = false;
    int copyRetryMs = Storage::kCopyRetryMs;
    int streamWaitMs = Storage::kStreamWaitMs;
    int readTimeout = kRequestSeconds;
    long bodyRate = long(kBodyRate);
    int bodySlack = kBodySlackSeconds;
};

int usage(const char *why)
{
    if (why)
        std::fprintf(stderr, "vestoria-standins: %s\n", why);
    std::fprintf(stderr, "usage: vestoria-standins [--port N] [--data DIR] [--public-key] [--offer-update] [--copy-retry-ms MS] [--stream-wait-ms MS] [--test-controls [--light-hashes]] [--read-timeout S] [--body-rate B] [--body-slack S]\n"
                         "  --port N         port on 127.0.0.1 (default 8730; 0 takes a free port)\n"
                         "  --data DIR       data folder (default: Vestoria-server in the user's data folder)\n"
                         "  --public-key     print the update signing key's public half (hex) and stop\n"
                         "  --offer-update   offer the demo update (a newer version) instead of the program's own version\n"
                         "  --copy-retry-ms MS  after a copy of a stored file found the disk full, stream the stored\n"
                         "                   files without trying a copy for MS milliseconds, or until a file is stored\n"
                         "                   (default 5000)\n"
                         "  --stream-wait-ms MS  how long a fetch that streams a stored file waits for one of the\n"
                         "                   streams when all are taken (default 2000); after half of it, a fetch of an\n"
                         "                   address under its share takes the place of the largest holder's\n"
                         "  --test-controls  serve the test controls below /_control/\n"
                         "  --light-hashes   with --test-controls and --data: make password hashes at the least cost\n"
                         "                   (8 KB, one pass), for tests that do not test the hashes\n"
                         "  --read-timeout S seconds a client has to send the head of a request, from the opening of\n"
                         "                   its connection or the end of the answer before (default 10)\n"
                         "  --body-rate B    bytes a second a request body must come at on average (default 4096)\n"
                         "  --body-slack S   seconds of that rate a body may fall behind by, or stay silent\n"
                         "                   (default 20)\n");
    return why ? 2 : 0;
}

bool parse(int argc, char **argv, Options &o, const char *&why)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--port" && i + 1 < argc) {
            const std::string v = argv[++i];
            if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) > 65535) {
                why = "the port is a number from 0 to 65535";
                return false;
            }
            o.port = std::stoi(v);
        } else if (a == "--data" && i + 1 < argc) {
            o.data = argv[++i];
        } else if (a == "--read-timeout" && i + 1 < argc) {
            const std::string v = argv[++i];
            if (v.empty() || v.size() > 4 || v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) < 1) {
                why = "the read timeout is a number of seconds from 1 to 9999";
                return false;
            }
            o.readTimeout = std::stoi(v);
        } else if ((a == "--body-rate" || a == "--body-slack") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (v.empty() || v.size() > 7 || v.find_first_not_of("0123456789") != std::string::npos || std::stol(v) < 1) {
                why = "the body's rate and slack are numbers from 1 to 9999999";
                return false;
            }
            if (a == "--body-rate")
                o.bodyRate = std::stol(v);
            else
                o.bodySlack = std::stoi(v);
        } else if (a == "--public-key") {
            o.publicKey = true;
        } else if (a == "--offer-update") {
            o.offerUpdate = true;
        } else if ((a == "--copy-retry-ms" || a == "--stream-wait-ms") && i + 1 < argc) {
            const std::string v = argv[++i];
            if (v.empty() || v.size() > 7 || v.find_first_not_of("0123456789") != std::string::npos) {
                why = "the copies' retry and the stream wait are numbers of milliseconds from 0 to 9999999";
                return false;
            }
            (a == "--copy-retry-ms" ? o.copyRetryMs : o.streamWaitMs) = std::stoi(v);
        } else if (a == "--test-controls") {
            o.testControls = true;
        } else if (a == "--light-hashes") {
            o.lightHashes = true;
        } else if (a == "--help" || a == "-h") {
            why = nullptr;
            return false;
        } else {
            why = "unknown argument";
            return false;
        }
    }
    // Hashes that anyone could afford to guess are for the tests alone.
    if (o.lightHashes && !o.testControls) {
        why = "--light-hashes is only for --test-controls";
        return false;
    }
    // Nor may they land in the user's own data folder, where later real runs would
    // keep them: the tests name a folder of their own.
    if (o.lightHashes && o.data.empty()) {
        why = "--light-hashes needs --data DIR (a folder of the test's own)";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    Options opt;
    const char *why = nullptr;
    if (!parse(argc, argv, opt, why))
        return usage(why);

    // Every connection takes a file; the hard limit is what the system allows.
    raiseOpenFileLimit();

    // Bodies and replies of up to megabytes pass through many worker threads. Each
    // such buffer is mapped on its own and given back when freed, so that the
    // server returns to its idle size after a busy time; by default the C library
    // raises that threshold as large blocks are freed and keeps them in the
    // threads' heaps.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    // Each heap keeps some memory of its own however idle; one heap a thread (up
    // to eight a core) would keep megabytes for the hundreds of workers.
    mallopt(M_ARENA_MAX, 8);

    // SIGTERM and SIGINT are taken by one thread of their own; every other thread
    // (Qt's and the server's, all started later) has them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    if (opt.data.empty()) {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        opt.data = QDir(base).filePath(QStringLiteral("Vestoria-server")).toStdString();
    }
    // A folder made here is the server's own and closed to others; a folder that
    // already existed (--data /tmp, say) keeps its permissions.
    const bool existed = QDir(QString::fromStdString(opt.data)).exists();
    if (!QDir().mkpath(QString::fromStdString(opt.data))) {
        std::fprintf(stderr, "vestoria-standins: cannot make the data folder %s\n", opt.data.c_str());
        return 1;
    }
    if (!existed)
        ::chmod(opt.data.c_str(), 0700);

    if (!cryptoInit()) {
        std::fprintf(stderr, "vestoria-standins: libsodium cannot start\n");
        return 1;
    }
    SigningKey key;
    std::string error;
    if (!loadOrCreateSigningKey(opt.data, key, error)) {
        std::fprintf(stderr, "vestoria-standins: %s\n", error.c_str());
        return 1;
    }
    if (opt.publicKey) {
        std::printf("%s\n", key.publicHex().c_str());
        return 0;
    }

    // The program draws its demo pictures off screen and never shows a window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("vestoria-standins"));

    Storage db;
    if (!db.open(opt.data + "/vestoria-server.sqlite", error) || !ensureDemoData(db, error)
        || !upgradeNicknameKeys(db, error) || !keyUserNames(db, error)) {
        std::fprintf(stderr, "vestoria-standins: %s\n", error.c_str());
        return 1;
    }

    Router router;
    TestControls controls;
    Server server(router, opt.testControls ? &controls : nullptr);
    if (opt.testControls) {
        db.setStageHold([&controls] { controls.hold(TestControls::kStageStep); });
        db.setLookUpHold([&controls] { controls.hold(TestControls::kLookUpStep); });
        db.setReadHold([&controls] { controls.hold(TestControls::kReadStep); });
        db.setCopyHold([&controls] { controls.hold(TestControls::kCopyStep); });
        db.setCopyWriteFails([&controls] { return controls.fails(TestControls::kCopyWriteStep); });
        db.setPlaceHold([&controls] { controls.hold(TestControls::kPlaceStep); });
        db.setLockWaitHook([&controls](bool waiting) { controls.count(TestControls::kStorageWait, waiting); });
        db.setStreamHook([&controls](bool open) { controls.count(TestControls::kFileStreams, open); });
        db.setWaitHook([&controls](Storage::Wait wait, bool waiting) {
            controls.count(wait == Storage::Wait::Staging   ? TestControls::kStagingWait
                               : wait == Storage::Wait::Placing ? TestControls::kPlacingWait
                                                                : TestControls::kWriteWait,
                           waiting);
        });
        db.setLockChecked(true);
    }
    server.setReadTimeout(opt.readTimeout);
    db.setCopyRetry(std::chrono::milliseconds(opt.copyRetryMs));
    db.setStreamWait(std::chrono::milliseconds(opt.streamWaitMs));
    // A reply waiting for a stream of a stored file does not hold one of the workers.
    db.setStreamWaitHook([&server, &controls, counted = opt.testControls](bool waiting) {
        server.requestWaits(waiting);
        if (counted)
            controls.count(TestControls::kStreamWait, waiting);
    });
    server.setBodyPace(static_cast<size_t>(opt.bodyRate), opt.bodySlack);
    if (!server.bind(opt.port)) {
        std::fprintf(stderr, "vestoria-standins: cannot listen on 127.0.0.1:%d\n", opt.port);
        return 1;
    }
    Site site{"http://127.0.0.1:" + std::to_string(server.port()) + "/", db, key};
    site.offerUpdate = opt.offerUpdate;
    // Hashes are made by helper processes from the server's own folder.
    if (opt.lightHashes)
        site.hashing.setHashCost(HashCost::Light);
    const std::string hasher = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vestoria-hasher")).toStdString();
    if (!site.hashing.useHasher(hasher, error)) {
        std::fprintf(stderr, "vestoria-standins: %s\n", error.c_str());
        return 1;
    }
    // A request waiting for its password hash does not hold one of the workers.
    site.hashing.setWaitHook([&server](bool waiting) { server.requestWaits(waiting); });
    addAllRoutes(router, site);

    std::thread([&server, &site, stopSignals] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        // Cuts the hashes under way short: their requests get their services'
        // "busy" answers.
        site.hashing.stop();
        if (server.stop())
            return;
        // Some request is still running after the server's wait. Every exchange with
        // the storage (a transaction included) runs whole under its lock: taken here
        // and kept, it leaves the file complete and closed.
        auto lk = site.db.lock();
        site.db.close();
        std::fprintf(stderr, "vestoria-standins: stopped (requests left running)\n");
        std::fflush(stderr);
        std::_Exit(0);
    }).detach();

    std::printf("%s\n", site.base.c_str());
    std::fflush(stdout);
    const bool served = server.run();
    std::fprintf(stderr, "vestoria-standins: stopped\n");
    return served ? 0 : 1;
}
