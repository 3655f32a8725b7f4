#include "Fixtures.h"
#include "TestMain.h"

#include "online/UpdateFiles.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

class TestUpdateFiles : public QObject {
    Q_OBJECT

private slots:
    void stagingIsPrivateInTheUserDataFolder()
    {
        const QString staging = update_files::stagingFolder();
        QCOMPARE(staging, vst::paths::userDataRoot() + QStringLiteral("/Vestoria/Update"));
        QVERIFY(QFileInfo(staging).isDir());
        QCOMPARE(QFileInfo(staging).permissions() & 0x0077, QFileDevice::Permissions());
        // Opened up by someone, it is closed again.
        QVERIFY(QFile::setPermissions(staging, QFileDevice::Permissions(0x7777)));
        QCOMPARE(update_files::stagingFolder(), staging);
        QCOMPARE(QFileInfo(staging).permissions() & 0x0077, QFileDevice::Permissions());
    }

    void leftoversGoAtStartUp()
    {
        const QString staging = update_files::stagingFolder();
        QVERIFY(vst::test::writeFile(update_files::archivePath(staging), "zip"));
        QVERIFY(vst::test::writeFile(update_files::unpackedFolder(staging) + QStringLiteral("/Vestoria_updater.app"), "run"));
        QVERIFY(vst::test::writeFile(staging + QStringLiteral("/other"), "kept"));
        update_files::removeLeftovers();
        QVERIFY(!QFileInfo::exists(update_files::archivePath(staging)));
        QVERIFY(!QFileInfo::exists(update_files::unpackedFolder(staging)));
        QVERIFY(QFileInfo::exists(staging + QStringLiteral("/other")));
        update_files::removeLeftovers(); // nothing there: no harm
    }

    void retiredIntoTheTrash()
    {
        const QString folder = vst::test::newFolder(QStringLiteral("retire"));
        const QString updater = folder + QStringLiteral("/Vestoria_updater.app");
        QVERIFY(vst::test::writeFile(updater, "old updater"));
        QVERIFY(update_files::retire(updater, QStringLiteral("updater_old_0000000042.app")));
        QVERIFY(!QFileInfo::exists(updater));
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
