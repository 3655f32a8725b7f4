// print_mail_pictures <folder> [<kind> <first> <last>]: makes the large pictures
// of the print and mail tests (LargePictures.h) into the folder, once for each
// build of this program: the folder notes which build made them, and a run of the
// same build finds them made. With a kind, only that kind's pictures of garments
// first to last. Run by CTest as the setups of the entries that read them, a part
// each, so that no entry spends more than a part's time on a loaded machine.

#include "LargePictures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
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
    // Each picture to make: a kind and a garment.
    struct Job {
        QString kind;
        int n;
    };
    std::vector<Job> jobs;
    QString part = QStringLiteral("all");
    if (argc == 5) {
        const QString kind = QString::fromLocal8Bit(argv[2]);
        const int first = std::atoi(argv[3]), last = std::atoi(argv[4]);
        if (!print_mail::storedKinds().contains(kind) || first < 0 || last < first || last >= print_mail::kGarments) {
            std::fprintf(stderr, "print_mail_pictures: no such part: %s %s %s\n", argv[2], argv[3], argv[4]);
            return 2;
        }
        for (int n = first; n <= last; ++n)
            jobs.push_back({kind, n});
        part = QStringLiteral("%1-%2-%3").arg(kind, QString::number(first), QString::number(last));
        part.replace(QLatin1Char(' '), QLatin1Char('-'));
    } else if (argc == 2) {
        for (const QString &kind : print_mail::storedKinds())
            for (int n = 0; n < print_mail::kGarments; ++n)
                jobs.push_back({kind, n});
    } else {
        std::fprintf(stderr, "usage: print_mail_pictures <folder> [<kind> <first> <last>]\n");
        return 2;
    }
    const QString folder = QFile::decodeName(argv[1]);
    const QString stamp = folder + QStringLiteral("/made-by-") + part;
    QFile made(stamp);
    if (made.open(QIODevice::ReadOnly) && made.readAll() == thisBuild()) {
        bool all = true;
        for (const Job &job : jobs)
            all = all && QFileInfo(print_mail::filePath(folder, job.kind, job.n)).size() > 0
                  && QFileInfo(print_mail::shownPath(folder, job.kind, job.n)).size() > 0;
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
