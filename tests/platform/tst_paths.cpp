#include "TestMain.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QScopeGuard>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

class TestPaths : public QObject {
    Q_OBJECT

    static int mode(const QString &path)
    {
        struct stat st;
        return lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    }
    QString usualName() const { return QDir::tempPath() + QStringLiteral("/vestoria-") + QString::number(getuid()); }

private slots:
    void cleanup() { QDir(usualName()).removeRecursively(); QFile::remove(usualName()); }

    void ourOwnFolderIsClosedToOthers()
    {
        QVERIFY(QDir().mkdir(usualName()));
        QVERIFY(QFile::setPermissions(usualName(), QFileDevice::Permissions(0x7777)));
        QCOMPARE(vst::paths::privateTemp(), usualName());
        QCOMPARE(mode(usualName()), 0700);
    }

    // Each run keeps its downloads in a folder of its own inside the private one;
    // making it removes the folders of runs whose process is gone, and only those.
    void eachRunHasAFolderOfItsOwn()
    {
        QVERIFY(QDir().mkdir(usualName()));
        const QString gone = usualName() + QStringLiteral("/run-2147483000-dead01");
        const QString running = usualName() + QStringLiteral("/run-%1-alive1").arg(getppid());
        const QString other = usualName() + QStringLiteral("/temporal_01.jpg.d");
        for (const QString &folder : {gone, running, other}) {
            QVERIFY(QDir().mkpath(folder));
            QFile file(folder + QStringLiteral("/temporal_01.jpg"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        const QString run = vst::paths::runTemp();
        QCOMPARE(QFileInfo(run).absolutePath(), usualName());
        QVERIFY2(QFileInfo(run).fileName().startsWith(QStringLiteral("run-%1-").arg(getpid())), qPrintable(run));
        QVERIFY(QFileInfo(run).isDir());
        QCOMPARE(mode(run), 0700);
        QCOMPARE(vst::paths::runTemp(), run); // the same folder for the whole run
        QVERIFY(!QFileInfo::exists(gone));
        QVERIFY(QFileInfo::exists(running + QStringLiteral("/temporal_01.jpg")));
        QVERIFY(QFileInfo::exists(other + QStringLiteral("/temporal_01.jpg")));

        // Gone with the private folder (as the cleanup does), it is made again.
        QVERIFY(QDir(usualName()).removeRecursively());
        const QString again = vst::paths::runTemp();
        QVERIFY(QFileInfo(again).isDir());
        QCOMPARE(QFileInfo(again).absolutePath(), usualName());
    }

    // A run whose process number means nothing here (one in a sandbox with process
    // numbers of its own) still holds the lock on its folder, which is kept.
    void aFolderStillLockedIsKept()
    {
        QVERIFY(QDir().mkdir(usualName()));
        const QString locked = usualName() + QStringLiteral("/run-2147483001-sandbx");
        const QString gone = usualName() + QStringLiteral("/run-2147483002-dead02");
        for (const QString &folder : {locked, gone})
            QVERIFY(QDir().mkpath(folder));
        const int fd = open(QFile::encodeName(locked).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(fd >= 0);
        auto release = qScopeGuard([fd] { close(fd); });
        QCOMPARE(flock(fd, LOCK_EX | LOCK_NB), 0);

        const QString run = vst::paths::runTemp();
        QVERIFY(QFileInfo(run).isDir());
        QVERIFY(QFileInfo::exists(locked));
        QVERIFY(!QFileInfo::exists(gone));
        // And our own folder is locked while we run.
        const int ours = open(QFile::encodeName(run).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(ours >= 0);
        QCOMPARE(flock(ours, LOCK_EX | LOCK_NB), -1);
        close(ours);
    }

    // The program's start removes the folders of runs that are gone as the first
    // runTemp() does, but makes nothing: neither this run's folder nor, when
    // there is none, the private one.
    void leftFoldersAreRemovedWithoutMakingOurs()
    {
        vst::paths::removeLeftRunFolders();
        QVERIFY(!QFileInfo::exists(usualName()));

        QVERIFY(QDir().mkdir(usualName()));
        const QString gone = usualName() + QStringLiteral("/run-2147483000-dead03");
        const QString locked = usualName() + QStringLiteral("/run-2147483001-sandb2");
        const QString running = usualName() + QStringLiteral("/run-%1-alive2").arg(getppid());
        for (const QString &folder : {gone, locked, running}) {
            QVERIFY(QDir().mkpath(folder));
            QFile file(folder + QStringLiteral("/temporal_01.jpg"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const int fd = open(QFile::encodeName(locked).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(fd >= 0);
        auto release = qScopeGuard([fd] { close(fd); });
        QCOMPARE(flock(fd, LOCK_EX | LOCK_NB), 0);

        vst::paths::removeLeftRunFolders();
        QVERIFY(!QFileInfo::exists(gone));
        QVERIFY(QFileInfo::exists(locked + QStringLiteral("/temporal_01.jpg")));
        QVERIFY(QFileInfo::exists(running + QStringLiteral("/temporal_01.jpg")));
        QStringList kept{QFileInfo(locked).fileName(), QFileInfo(running).fileName()};
        kept.sort();
        QCOMPARE(QDir(usualName()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name), kept);
    }

    // Runs last: it leaves the run on the fallback folder.
    void aLinkOrSomeoneElsesFolderIsNeverUsed()
    {
        const QString elsewhere = QDir::tempPath() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QFile::link(elsewhere, usualName()));
        const QString used = vst::paths::privateTemp();
        QVERIFY(!used.isEmpty());
        QVERIFY(used != usualName());
        QVERIFY(!QFileInfo(used).isSymLink());
        QCOMPARE(mode(used), 0700);
        QVERIFY(QDir(elsewhere).isEmpty());
        if (getuid() == 0) {
            QFile::remove(usualName());
            QVERIFY(QDir().mkdir(usualName()));
            QCOMPARE(chown(QFile::encodeName(usualName()).constData(), 65534, 65534), 0);
            QCOMPARE(vst::paths::privateTemp(), used); // not the stranger's folder
        }
    }
};

VESTORIA_TEST(TestPaths)
#include "tst_paths.moc"
