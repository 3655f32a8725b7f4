/*
 * Tests how the program picks and prepares its wardrobe data. findDataFolder takes the application
 * folder, a per-user root and the resource folder holding the template. It uses a Cloth_database
 * beside the application only when grandes, mini and Vestoria.rsd are all there. Otherwise it uses
 * Vestoria/Cloth_database under the per-user root and supplies the missing parts from the
 * template, without overwriting anything. placement checks the chosen paths and contents,
 * permissions checks the modes left under umask 022, and connection runs Inicio::Buscar_database
 * against fake seams to check the connection, the message shown and the quit code.
 */
#include "FakeSeams.h"
#include "Fixtures.h"
#include "TestMain.h"
#include "app/Inicio.h"
#include "core/SchemaUpgrade.h"
#include "core/Vestoria.h"
#include "core/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QTest>

#include <sys/stat.h>

using vst::test::readFile;
using vst::test::writeFile;

namespace {

// Starting states of the folders; among them only PortableComplete gives a portable wardrobe.
enum Scenario {
    PortableComplete,
    PortableWithoutMini,
    PortableWithoutGrandes,
    PortableWithoutDatabase,
    NoUserFolder,
    UserFolderWithoutData,
    UserDataWithoutGrandes,
};

bool exists(const QString &p) { return QFileInfo::exists(p); }

// The permission bits of a file or folder, as the file system holds them.
int modeOf(const QString &path)
{
    // lstat does not follow a symbolic link, so the mode is that of the path itself; a missing
    // path gives -1, which fails any mode comparison.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    return int(st.st_mode & 07777);
}

} // namespace

class TestDataFolder : public QObject {
    Q_OBJECT

    QString app, user, resources;

    // An application folder, a per-user data root and a resource folder holding the template.
    void makeFolders()
    {
        const QString root = vst::test::newFolder(QStringLiteral("placement"));
        app = root + QStringLiteral("/app");
        user = root + QStringLiteral("/user");
        resources = root + QStringLiteral("/Recursos");
        QDir().mkpath(app);
        QDir().mkpath(user);
        // The template holds a database and an empty mini folder but no grandes, so any grandes
        // folder in the per-user data is made by findDataFolder.
        QVERIFY(writeFile(resources + QStringLiteral("/Vestoria/Cloth_database/Vestoria.rsd"),
                          readFile(vst::test::templateDatabase())));
        QDir().mkpath(resources + QStringLiteral("/Vestoria/Cloth_database/mini"));
    }

    // The three flags choose which parts exist; each file gets a short text that is read back
    // later to prove it was not replaced.
    void makeDataFolder(const QString &folder, bool grandes, bool mini, bool database)
    {
        QDir().mkpath(folder);
        if (grandes)
            QVERIFY(writeFile(folder + QStringLiteral("/grandes/ropa_g_00000001"), "big"));
        if (mini)
            QVERIFY(writeFile(folder + QStringLiteral("/mini/ropa_m_00000001"), "small"));
        if (database)
            QVERIFY(writeFile(folder + QStringLiteral("/Vestoria.rsd"), "users own database"));
    }

private slots:
    void placement_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::addColumn<bool>("portable");
        QTest::newRow("complete folder beside the application") << int(PortableComplete) << true;
        QTest::newRow("beside the application without mini") << int(PortableWithoutMini) << false;
        QTest::newRow("beside the application without grandes") << int(PortableWithoutGrandes) << false;
        QTest::newRow("beside the application without the database") << int(PortableWithoutDatabase) << false;
        QTest::newRow("no per-user folder") << int(NoUserFolder) << false;
        QTest::newRow("per-user folder without Cloth_database") << int(UserFolderWithoutData) << false;
        QTest::newRow("per-user data folder without grandes") << int(UserDataWithoutGrandes) << false;
    }
    void placement()
    {
        QFETCH(int, scenario);
        QFETCH(bool, portable);
        makeFolders();
        const QString beside = app + QStringLiteral("/Cloth_database");
        const QString userData = user + QStringLiteral("/Vestoria/Cloth_database");
        switch (Scenario(scenario)) {
        case PortableComplete: makeDataFolder(beside, true, true, true); break;
        case PortableWithoutMini: makeDataFolder(beside, true, false, true); break;
        case PortableWithoutGrandes: makeDataFolder(beside, false, true, true); break;
        case PortableWithoutDatabase: makeDataFolder(beside, true, true, false); break;
        case NoUserFolder: break;
        case UserFolderWithoutData: QDir().mkpath(user + QStringLiteral("/Vestoria")); break;
        case UserDataWithoutGrandes: makeDataFolder(userData, false, true, true); break;
        }
        // A snapshot taken before the search, to show that an incomplete folder beside the
        // application is not changed.
        const QStringList besideBefore = exists(beside) ? QDir(beside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries) : QStringList();

        const DataFolderSearch s = findDataFolder(app, user, resources);

        // Encontro_local is true only when the folder beside the application is complete.
        QCOMPARE(s.Encontro_local, portable);
        if (portable) {
            QCOMPARE(s.Directorio, app);
            QCOMPARE(s.Carpeta_database, beside + QStringLiteral("/Vestoria.rsd"));
            QVERIFY(!exists(user + QStringLiteral("/Vestoria"))); // the per-user folder is not touched
            return;
        }
        QCOMPARE(s.Directorio, user + QStringLiteral("/Vestoria"));
        QCOMPARE(s.Carpeta_cloth, userData);
        QCOMPARE(s.Carpeta_database, userData + QStringLiteral("/Vestoria.rsd"));
        // grandes is a folder even in rows where neither the user nor the template had one.
        QVERIFY(QFileInfo(userData + QStringLiteral("/grandes")).isDir());
        QVERIFY(QFileInfo(userData + QStringLiteral("/mini")).isDir());
        // An incomplete folder beside the application is left exactly as it was.
        if (exists(beside))
            QCOMPARE(QDir(beside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), besideBefore);
        if (scenario == UserDataWithoutGrandes) {
            // Only the missing part is supplied; what exists is never overwritten.
            QCOMPARE(readFile(s.Carpeta_database), QByteArray("users own database"));
            QCOMPARE(readFile(userData + QStringLiteral("/mini/ropa_m_00000001")), QByteArray("small"));
            QVERIFY(QDir(userData + QStringLiteral("/grandes")).isEmpty());
        } else {
            QCOMPARE(readFile(s.Carpeta_database), readFile(vst::test::templateDatabase()));
        }
    }

    // With the usual umask (022) everything would be readable by all; the per-user
    // folder and what the program makes in it are the user's alone, while a
    // portable wardrobe keeps the permissions it has.
    void permissions_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::newRow("per-user folder made from the template") << int(NoUserFolder);
        QTest::newRow("per-user folder without Cloth_database") << int(UserFolderWithoutData);
        QTest::newRow("per-user data folder without grandes") << int(UserDataWithoutGrandes);
        QTest::newRow("portable wardrobe") << int(PortableComplete);
    }
    void permissions()
    {
        QFETCH(int, scenario);
        // The umask is pinned to 022 so the modes do not depend on the environment; the old one is
        // restored right after the search.
        const mode_t umaskBefore = ::umask(022);
        makeFolders();
        // The template as an installation leaves it: readable by all.
        for (QDirIterator it(resources, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            // The template is given the modes an installation leaves, 0755 for folders and 0644
            // for files, so copying them over unchanged would leave the copies open to others.
            QVERIFY(::chmod(QFile::encodeName(path).constData(), QFileInfo(path).isDir() ? 0755 : 0644) == 0);
        }
        const QString beside = app + QStringLiteral("/Cloth_database");
        const QString top = user + QStringLiteral("/Vestoria");
        const QString userData = top + QStringLiteral("/Cloth_database");
        switch (Scenario(scenario)) {
        case PortableComplete: makeDataFolder(beside, true, true, true); break;
        case UserFolderWithoutData: QDir().mkpath(top); break;
        case UserDataWithoutGrandes: makeDataFolder(userData, false, true, true); break;
        default: break;
        }
        // The per-user root is set to 0755 so the test can check that the search leaves it that
        // way.
        QVERIFY(::chmod(QFile::encodeName(user).constData(), 0755) == 0);

        const DataFolderSearch s = findDataFolder(app, user, resources);
        ::umask(umaskBefore);

        if (scenario == PortableComplete) {
            QVERIFY(s.Encontro_local);
            // A portable wardrobe keeps the modes that umask 022 gave: 0755 for folders, 0644 for
            // files.
            QCOMPARE(modeOf(beside), 0755);
            QCOMPARE(modeOf(s.Carpeta_grandes), 0755);
            QCOMPARE(modeOf(s.Carpeta_mini), 0755);
            QCOMPARE(modeOf(s.Carpeta_database), 0644);
            QCOMPARE(modeOf(s.Carpeta_mini + QStringLiteral("/ropa_m_00000001")), 0644);
            return;
        }
        QCOMPARE(modeOf(user), 0755); // the data root is not ours to change
        // The program's own folder under the root is 0700, and so is the grandes folder it made.
        QCOMPARE(modeOf(top), 0700);
        QCOMPARE(modeOf(s.Carpeta_grandes), 0700);
        if (scenario == UserDataWithoutGrandes) {
            // What the user already has is kept as it is, behind the private folder.
            QCOMPARE(modeOf(s.Carpeta_mini), 0755);
            QCOMPARE(modeOf(s.Carpeta_database), 0644);
            return;
        }
        // Everything copied from the template is narrowed: folders to 0700 and the database to
        // 0600.
        QCOMPARE(modeOf(userData), 0700);
        QCOMPARE(modeOf(s.Carpeta_mini), 0700);
        QCOMPARE(modeOf(s.Carpeta_database), 0600);
        QCOMPARE(readFile(s.Carpeta_database), readFile(vst::test::templateDatabase()));
        // Nothing copied from the template is left open to others.
        for (QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            // No group or other bits (mask 077) are set on any entry, hidden ones included.
            QVERIFY2((modeOf(path) & 077) == 0, qPrintable(path));
        }
    }

    void connection_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("connects");
        QTest::newRow("the template's, copied in") << QStringLiteral("template") << true;
        QTest::newRow("a file that is not a database") << QStringLiteral("text") << false;
        QTest::newRow("no database even after the repairs") << QStringLiteral("none") << false;
    }
    void connection()
    {
        QFETCH(QString, database);
        QFETCH(bool, connects);
        makeFolders();
        if (database == QLatin1String("text"))
            makeDataFolder(user + QStringLiteral("/Vestoria/Cloth_database"), true, true, true); // text, not SQLite
        else if (database == QLatin1String("none"))
            QVERIFY(QFile::remove(resources + QStringLiteral("/Vestoria/Cloth_database/Vestoria.rsd")));
        // Point the program's lookup at the test folders: the application folder, and
        // XDG_DATA_HOME as the per-user root.
        qputenv("VESTORIA_APP_DIR", QFile::encodeName(app));
        qputenv("XDG_DATA_HOME", QFile::encodeName(user));

        // Messages and quit requests are recorded in the fake rather than shown or acted on.
        vst::test::FakeSeams fake;
        Vestoria vestoria;
        vestoria.Carpeta_recursos = resources;
        Inicio inicio;
        inicio.Reloj_comienzo->stop();
        QCOMPARE(inicio.Buscar_database(), connects);
        QCOMPARE(App().Db->isConnected(), connects);
        QCOMPARE(App().Directorio, user + QStringLiteral("/Vestoria"));
        if (connects) {
            QVERIFY(fake.messages.isEmpty());
            QVERIFY(fake.quits.empty());
            // The template's placard table holds 40 rows, so this count shows that the template
            // was copied in.
            QCOMPARE(App().Db->select(QStringLiteral("SELECT * FROM placard")).count(), 40);
            return;
        }
        const QString file = user + QStringLiteral("/Vestoria/Cloth_database/Vestoria.rsd");
        // A file that SQLite does not take for a database is a damaged wardrobe.
        QCOMPARE(fake.messages, QStringList{database == QLatin1String("text")
                                                ? databaseDamagedText(file)
                                                : QStringLiteral("Vestoria can't connect to a compatible database")});
        // One quit is requested, with status 0.
        QCOMPARE(fake.quits, std::vector<int>{0});
        if (database == QLatin1String("text"))
            QCOMPARE(readFile(file), QByteArray("users own database"));
        else
            QVERIFY(!exists(file)); // no empty database was made
    }
};

VESTORIA_TEST(TestDataFolder)
#include "tst_datafolder.moc"
