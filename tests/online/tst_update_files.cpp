/*
 * Exercises the update staging helpers against the test's user data root. stagingFolder both names
 * the folder and prepares it, tightening its permissions each time it is asked. removeLeftovers
 * deletes the downloaded archive and the unpacked folder, leaves other entries alone, and spares
 * them while a live lock from lockStaging holds the folder. retire moves an old updater into the
 * Trash under the user data root, with a .trashinfo record beside it.
 */
#include "Fixtures.h"
#include "TestMain.h"

#include "online/UpdateFiles.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QTest>

class TestUpdateFiles : public QObject {
    Q_OBJECT

private slots:
    void stagingIsPrivateInTheUserDataFolder()
    {
        const QString staging = update_files::stagingFolder();
        QCOMPARE(staging, vst::paths::userDataRoot() + QStringLiteral("/Vestoria/Update"));
        QVERIFY(QFileInfo(staging).isDir());
        // Masking with 0x0077 keeps only Qt's group and other permission bits, so an empty result
        // means only the owner can reach the folder.
        QCOMPARE(QFileInfo(staging).permissions() & 0x0077, QFileDevice::Permissions());
        // Opened up by someone, it is closed again.
        QVERIFY(QFile::setPermissions(staging, QFileDevice::Permissions(0x7777)));
        // Asking again after the folder was opened to everyone must return the same path and bring
        // back the owner-only mode.
        QCOMPARE(update_files::stagingFolder(), staging);
        QCOMPARE(QFileInfo(staging).permissions() & 0x0077, QFileDevice::Permissions());
    }

    void leftoversGoAtStartUp()
    {
        const QString staging = update_files::stagingFolder();
        QVERIFY(vst::test::writeFile(update_files::archivePath(staging), "zip"));
        QVERIFY(vst::test::writeFile(update_files::unpackedFolder(staging) + QStringLiteral("/Vestoria_updater.app"), "run"));
        // A file that belongs to no update shows that removal is selective and does not clear the
        // whole folder.
        QVERIFY(vst::test::writeFile(staging + QStringLiteral("/other"), "kept"));
        update_files::removeLeftovers();
        QVERIFY(!QFileInfo::exists(update_files::archivePath(staging)));
        QVERIFY(!QFileInfo::exists(update_files::unpackedFolder(staging)));
        QVERIFY(QFileInfo::exists(staging + QStringLiteral("/other")));
        update_files::removeLeftovers(); // nothing there: no harm
    }

    // What a running program holds stays; a lock left by a program that ended (a
    // crash in the middle of an update) holds nothing.
    void leftoversOfAHeldFolderStay_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("held by a running program") << true;
        QTest::newRow("left by a program that ended") << false;
    }
    void leftoversOfAHeldFolderStay()
    {
        QFETCH(bool, running);
        const QString staging = update_files::stagingFolder();
        const QString updater = update_files::unpackedFolder(staging) + QStringLiteral("/Vestoria_updater.app");
        QVERIFY(vst::test::writeFile(updater, "run"));
        std::unique_ptr<QLockFile> held;
        if (running) {
            held = update_files::lockStaging(staging);
            QVERIFY(held);
            QVERIFY(!update_files::lockStaging(staging)); // one holder at a time
        } else {
            // One past the kernel's pid_max is an id that no process can have, so the lock written
            // next names a holder that cannot be running and must count as stale.
            const qint64 gone = vst::test::readFile(QStringLiteral("/proc/sys/kernel/pid_max")).trimmed().toLongLong() + 1;
            // The lines follow the pid, application name and host name layout that QLockFile
            // reads, so the file looks like a lock left by a program on this machine that ended.
            QVERIFY(vst::test::writeFile(update_files::lockPath(staging), QByteArray::number(gone) + "\nvestoria\n"
                                             + QSysInfo::machineHostName().toUtf8() + "\n"));
        }
        update_files::removeLeftovers();
        QCOMPARE(QFileInfo::exists(updater), running);
        // Releasing the lock lets the second removeLeftovers take both the updater and the lock
        // file itself.
        held.reset();
        update_files::removeLeftovers();
        QVERIFY(!QFileInfo::exists(updater));
        QVERIFY(!QFileInfo::exists(update_files::lockPath(staging))); // given back
    }

    void retiredIntoTheTrash()
    {
        const QString folder = vst::test::newFolder(QStringLiteral("retire"));
        const QString updater = folder + QStringLiteral("/Vestoria_updater.app");
        QVERIFY(vst::test::writeFile(updater, "old updater"));
        QVERIFY(update_files::retire(updater, QStringLiteral("updater_old_0000000042.app")));
        QVERIFY(!QFileInfo::exists(updater));
        // Retiring is a move into the Trash, not a rename in place, so the new name must not
        // appear beside the original.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/updater_old_0000000042.app")));
        const QString trashed = vst::paths::userDataRoot() + QStringLiteral("/Trash/files/updater_old_0000000042.app");
        QCOMPARE(vst::test::readFile(trashed), QByteArray("old updater"));
        QVERIFY(QFileInfo::exists(vst::paths::userDataRoot()
                                  + QStringLiteral("/Trash/info/updater_old_0000000042.app.trashinfo")));
        // Nothing to retire is no failure.
        QVERIFY(update_files::retire(updater, QStringLiteral("updater_old_0000000043.app")));
    }
};

VESTORIA_TEST(TestUpdateFiles)
#include "tst_update_files.moc"
