#include "TestMain.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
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
