// print_mail_pictures <folder>: makes the large pictures of the print and mail
// tests (LargePictures.h) into the folder, once for each build of this program:
// the folder notes which build made them, and a run of the same build finds them
// made. Run by CTest as the setup of the entries that read them.

#include "LargePictures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// This build of the program: the pictures it makes are its code's.
QByteArray thisBuild()
{
    const QFileInfo self(QCoreApplication::applicationFilePath());
    return QByteArray::number(self.lastModified().toMSecsSinceEpoch()) + ' ' + QByteArray::number(self.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: print_mail_pictures <folder>\n");
        return 2;
    }
    const QString folder = QFile::decodeName(argv[1]);
    const QString stamp = folder + QStringLiteral("/made-by");
    QFile made(stamp);
    if (made.open(QIODevice::ReadOnly) && made.readAll() == thisBuild()) {
        bool all = true;
        for (const QString &kind : print_mail::storedKinds())
            all = all && !print_mail::kept(folder, kind).empty();
        if (all) {
            std::printf("The pictures in %s are this build's.\n", qPrintable(folder));
            return 0;
        }
    }
    made.close();
    QFile::remove(stamp);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return 1;
    }

    // Each picture on a thread of its own, as many at a time as there are cores.
    struct Job {
        QString kind;
        int n;
    };
    std::vector<Job> jobs;
    for (const QString &kind : print_mail::storedKinds())
        for (int n = 0; n < print_mail::kGarments; ++n)
            jobs.push_back({kind, n});
    std::atomic<size_t> next{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < std::max(1, QThread::idealThreadCount()); ++t)
        workers.emplace_back([&] {
            for (size_t j; (j = next++) < jobs.size();)
                if (!print_mail::keep(folder, jobs[j].kind, jobs[j].n, print_mail::makeLargePicture(jobs[j].kind, jobs[j].n)))
                    ++failed;
        });
    for (std::thread &worker : workers)
        worker.join();
    if (failed) {
        std::fprintf(stderr, "%d pictures could not be written into %s\n", failed.load(), qPrintable(folder));
        return 1;
    }
    QSaveFile note(stamp);
    if (!note.open(QIODevice::WriteOnly) || note.write(thisBuild()) < 0 || !note.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(stamp));
        return 1;
    }
    std::printf("Made %zu pictures in %s.\n", jobs.size(), qPrintable(folder));
    return 0;
}
