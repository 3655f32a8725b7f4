#include "FakeSeams.h"
#include "Fixtures.h"
#include "TestMain.h"
#include "Waits.h"
#include "Watchdog.h"
#include "app/DataFolderLock.h"
#include "app/Inicio.h"
#include "core/SchemaUpgrade.h"
#include "core/Vestoria.h"
#include "garments/GarmentJournal.h"
#include "garments/GarmentStore.h"
#include "main_window/Principal.h"
#include "online/UpdateFiles.h"
#include "wardrobes/Bienvenida.h"
#include "wardrobes/Sex.h"
#include "platform/Db.h"
#include "platform/Files.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTest>

#include <sys/stat.h>

namespace {
bool exists(const QString &p) { return QFileInfo::exists(p) || QFileInfo(p).isSymLink(); }

// What becomes of an index on ropa: no index, or one whose damage SQLite's check
// finds while every statement still runs.
enum class IndexDamage {
    None,
    LostEntries, // its page lost three of its entries: out of step with its table
    Unnamed,     // its pages still there, but no longer named by the schema
};
} // namespace

Q_DECLARE_METATYPE(IndexDamage)

class TestStartup : public QObject {
    Q_OBJECT

    QString app, user;
    std::unique_ptr<vst::test::FakeSeams> fake;
    std::unique_ptr<Vestoria> vestoria;

    QString bundle() const { return app + QStringLiteral("/share/vestoria/Recursos"); }
    QString userDatabase() const { return user + QStringLiteral("/Vestoria/Cloth_database/Vestoria.rsd"); }

    // Runs the start-up sequence to its end (the splash gone) or to a quit.
    void startUp()
    {
        vestoria = std::make_unique<Vestoria>();
        Inicio *splash = vst::win<Inicio>();
        QVERIFY(splash->isVisible());
        VST_TRY_VERIFY(!vst::find<Inicio>() || !fake->quits.empty());
    }
    void stopRun()
    {
        vst::registry::closeAll();
        vestoria.reset();
        fake->quits.clear();
        fake->messages.clear();
        vst::resetQuitRequested();
    }
    void setConfiguration(const QString &sql, const QVariantList &binds)
    {
        vst::Db db;
        QVERIFY(db.connect(userDatabase()));
        QVERIFY(db.execute(sql, binds));
        QVERIFY(db.commit());
    }

private slots:
    void init()
    {
        const QString root = vst::test::newFolder(QStringLiteral("start"));
        app = root + QStringLiteral("/app");
        user = root + QStringLiteral("/user");
        QDir().mkpath(app + QStringLiteral("/share/vestoria"));
        QVERIFY(vst::files::copyFolder(vst::test::buildDir() + QStringLiteral("/share/vestoria/Recursos"), bundle()));
        qputenv("VESTORIA_APP_DIR", QFile::encodeName(app));
        qputenv("XDG_DATA_HOME", QFile::encodeName(user));
        fake = std::make_unique<vst::test::FakeSeams>();
    }
    void cleanup()
    {
        stopRun();
        fake.reset();
    }

    void firstStartOnTheTemplate()
    {
        startUp();
        QVERIFY(fake->messages.isEmpty());
        QVERIFY(fake->quits.empty());
        QCOMPARE(App().Directorio, user + QStringLiteral("/Vestoria"));
        QVERIFY(QFileInfo::exists(userDatabase()));
        QCOMPARE(App().Guardarropa_id, 0);
        QCOMPARE(App().Version_base_de_datos, QStringLiteral("1.6"));
        QCOMPARE(int(App().Icono_placard.size()), 65);
        QVERIFY(!App().Regalado_por.isEmpty());
        // The main window follows the splash.
        Principal *main = vst::find<Principal>();
        QVERIFY(main && main->isVisible());
        QVERIFY(!vst::find<Inicio>());
        QCOMPARE(main->windowTitle(), QStringLiteral("Vestoria - "));
        QCOMPARE(main->Regalo_txt->text(), App().Regalado_por);
    }

    void firstRunChoiceComesBeforeTheMainWindow()
    {
        bool splashHidden = false;
        fake->onModal = [&splashHidden](QDialog *d) {
            Inicio *splash = vst::find<Inicio>();
            splashHidden = splash && !splash->isVisible();
            QTest::mouseClick(static_cast<Bienvenida *>(d)->Mujer_primero, Qt::LeftButton);
        };
        startUp();
        QCOMPARE(fake->modalTitles, QStringList{QStringLiteral("Select your First Wardrobe")});
        QVERIFY(splashHidden);
        QCOMPARE(App().Guardarropa_id, 4);
        QCOMPARE(App().Sexo, QStringLiteral("M"));
        QCOMPARE(vst::find<Principal>()->windowTitle(), QStringLiteral("Vestoria - Women - First Wardrobe"));
        stopRun();
        startUp(); // the choice was stored: no chooser the next time
        QVERIFY(fake->modalTitles.size() == 1);
        QCOMPARE(App().Guardarropa_id, 4);
    }

    void splashIsCentredAndShowsTheVersion()
    {
        vestoria = std::make_unique<Vestoria>();
        Inicio *splash = vst::win<Inicio>();
        splash->Reloj_comienzo->stop();
        QCOMPARE(splash->pos(), QPoint(420, 300)); // 600 by 300 on 1440 by 900
        QCOMPARE(splash->size(), QSize(600, 300));
        QVERIFY(splash->Titulo_txt->text().startsWith(QLatin1String("Version ")));
        QVERIFY(splash->Titulo_txt->text().size() > 8);
    }

    void resourcesCopiedFromBesideTheApplication()
    {
        QVERIFY(QFile::rename(bundle(), app + QStringLiteral("/Recursos")));
        startUp();
        QCOMPARE(fake->messages, QStringList{QStringLiteral("Incorporando archivos al bundle")});
        QVERIFY(fake->quits.empty());
        QVERIFY(QFileInfo::exists(bundle() + QStringLiteral("/Vestoria/Cloth_database/Vestoria.rsd")));
        QVERIFY(QFileInfo::exists(app + QStringLiteral("/Recursos"))); // stays where it was
        stopRun();
        startUp();
        QVERIFY(fake->messages.isEmpty()); // found in place the next time
    }

    void noResourcesAnywhereQuits()
    {
        QVERIFY(QDir(bundle()).removeRecursively());
        startUp();
        QCOMPARE(fake->messages, (QStringList{QStringLiteral("Incorporando archivos al bundle"),
                                              QStringLiteral("no se encuentra la carpeta de recursos")}));
        QCOMPARE(fake->quits, std::vector<int>{0});
        QVERIFY(!exists(user + QStringLiteral("/Vestoria"))); // no data folder looked for
        QVERIFY(!App().Db);
    }

    void updateLeftoversAreRemoved()
    {
        // An update's archive and unpacked updater live in its staging folder in the
        // user's data folder; nothing beside the application is touched.
        const QString staging = user + QStringLiteral("/Vestoria/Update");
        QVERIFY(vst::test::writeFile(staging + QStringLiteral("/Vestoria_updater.zip"), "zip"));
        QVERIFY(vst::test::writeFile(staging + QStringLiteral("/Vestoria_updater/Vestoria_updater.app"), "x"));
        QVERIFY(vst::test::writeFile(app + QStringLiteral("/Vestoria_updater.zip"), "not ours to remove"));
        startUp();
        QVERIFY(!exists(staging + QStringLiteral("/Vestoria_updater.zip")));
        QVERIFY(!exists(staging + QStringLiteral("/Vestoria_updater")));
        QVERIFY(exists(app + QStringLiteral("/Vestoria_updater.zip")));
    }

    // A second start, refused a moment later because the first program has the
    // wardrobe open, must not clear the first program's update while it waits for
    // its hand-off; once that program is done with it, the next start does.
    void aRunningUpdateKeepsItsStagingFolder()
    {
        startUp(); // makes the data folder
        stopRun();
        const QString staging = user + QStringLiteral("/Vestoria/Update");
        const QString updater = staging + QStringLiteral("/Vestoria_updater/Vestoria_updater.app");
        QVERIFY(vst::test::writeFile(staging + QStringLiteral("/Vestoria_updater.zip"), "zip"));
        QVERIFY(vst::test::writeFile(updater, "verified updater"));
        QLockFile wardrobe(data_folder_lock::lockFilePath(user + QStringLiteral("/Vestoria/Cloth_database")));
        QVERIFY(wardrobe.tryLock(0));
        std::unique_ptr<QLockFile> update = update_files::lockStaging(staging);
        QVERIFY(update);

        startUp();
        QCOMPARE(fake->messages, QStringList{QStringLiteral("Vestoria is already open on this wardrobe.")});
        QCOMPARE(vst::test::readFile(updater), QByteArray("verified updater"));
        QVERIFY(exists(staging + QStringLiteral("/Vestoria_updater.zip")));
        stopRun();

        update.reset();
        wardrobe.unlock();
        startUp();
        QVERIFY(fake->messages.isEmpty());
        QVERIFY(!exists(staging + QStringLiteral("/Vestoria_updater.zip")));
        QVERIFY(!exists(staging + QStringLiteral("/Vestoria_updater")));
    }

    // A Modify stopped by a crash after its thumbnail was put in place, before its
    // row was committed: the start puts the old thumbnail back and leaves nothing
    // beside it.
    void anInterruptedModifyIsUndoneAtTheStart()
    {
        startUp();
        const QString mini = user + QStringLiteral("/Vestoria/Cloth_database/mini/ropa_m_");
        stopRun();
        qint64 key = 0;
        {
            vestoria = std::make_unique<Vestoria>();
            App().Directorio = user + QStringLiteral("/Vestoria");
            vst::Db db;
            QVERIFY(db.connect(userDatabase()));
            const auto added = db.insert(QStringLiteral("ropa"), {{QStringLiteral("nombre"), QStringLiteral("Coat")},
                                                                  {QStringLiteral("guardarropa_fk"), 1}});
            QVERIFY(added && db.commit());
            key = *added;
            garment_store::Garment changed;
            changed.nombre = QStringLiteral("Long coat");
            changed.guardarropa = 1;
            QCOMPARE(garment_store::modifyPending(db, key, changed), garment_store::Outcome::Stored);
            const QString place = App().garmentPicturePath(QStringLiteral("mini"), key);
            const vst::files::Replacement::Entry entry{place, vst::files::Replacement::keptName(place, 0xabcd),
                                                       place + QStringLiteral(".new-0000abcd")};
            QVERIFY(garment_journal::Journal(db, key, garment_journal::Change::Modify).write({entry}));
            QVERIFY(vst::test::writeFile(entry.kept, "the old thumbnail"));
            QVERIFY(vst::test::writeFile(place, "the new thumbnail"));
            db.rollback(); // what the crash leaves of the row's change
            vestoria.reset();
        }
        const QString folder = user + QStringLiteral("/Vestoria/Cloth_database");
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/ropa_%1.journal").arg(key, 8, 10, QLatin1Char('0'))));

        startUp();
        QVERIFY(fake->messages.isEmpty());
        QCOMPARE(vst::test::readFile(App().garmentPicturePath(QStringLiteral("mini"), key)),
                 QByteArray("the old thumbnail"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QStringLiteral("ropa_")),
                 QStringList());
        QCOMPARE(QDir(folder + QStringLiteral("/mini")).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QFileInfo(mini + QStringLiteral("%1").arg(key, 8, 10, QLatin1Char('0'))).fileName()});
    }

    // A journal that cannot be read (a pipe no program writes to among them) is set
    // aside by the start, which tells the user where it is, once; what its change
    // left beside the garment's pictures stays, while a thumbnail's new file that a
    // kill left before another garment's journal was written goes.
    void anUnreadableJournalIsSetAsideAtTheStart_data()
    {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("random bytes") << false;
        QTest::newRow("a pipe") << true;
    }
    void anUnreadableJournalIsSetAsideAtTheStart()
    {
        QFETCH(bool, pipe);
        startUp();
        stopRun();
        const QString folder = user + QStringLiteral("/Vestoria/Cloth_database");
        const QString journal = folder + QStringLiteral("/ropa_00000007.journal");
        const QString leftover = folder + QStringLiteral("/mini/ropa_m_00000008.new-00c0ffee");
        const QString itsOwn = folder + QStringLiteral("/mini/ropa_m_00000007.new-00c0ffee");
        if (pipe)
            QVERIFY(::mkfifo(QFile::encodeName(journal).constData(), 0600) == 0);
        else
            QVERIFY(vst::test::writeFile(journal, QByteArray::fromHex("9e3f00c1d47a2b")));
        QVERIFY(vst::test::writeFile(leftover, "half a thumbnail"));
        QVERIFY(vst::test::writeFile(itsOwn, "the journal's thumbnail"));

        {
            const vst::test::Watchdog watchdog("the start");
            startUp();
        }
        QVERIFY(fake->quits.empty());
        const QStringList aside = QDir(folder).entryList({QStringLiteral("ropa_00000007.journal.damaged-*")},
                                                         QDir::AllEntries | QDir::System);
        QCOMPARE(aside.size(), 1);
        QVERIFY(!exists(journal) && !exists(leftover));
        QCOMPARE(vst::test::readFile(itsOwn), QByteArray("the journal's thumbnail"));
        QCOMPARE(fake->messages.size(), 1);
        QVERIFY2(fake->messages.front().contains(folder + QLatin1Char('/') + aside.front()),
                 qPrintable(fake->messages.front()));
        if (!pipe)
            QCOMPARE(vst::test::readFile(folder + QLatin1Char('/') + aside.front()),
                     QByteArray::fromHex("9e3f00c1d47a2b"));

        // The next start has nothing to tell.
        stopRun();
        startUp();
        QVERIFY(fake->messages.isEmpty());
        QCOMPARE(QDir(folder).entryList({QStringLiteral("ropa_00000007.journal*")}, QDir::AllEntries | QDir::System),
                 aside);
        QCOMPARE(vst::test::readFile(itsOwn), QByteArray("the journal's thumbnail"));
    }

    void aLinkUnderALeftoverNameIsNotFollowed()
    {
        const QString precious = vst::test::newFolder(QStringLiteral("precious"));
        QVERIFY(vst::test::writeFile(precious + QStringLiteral("/keep"), "keep"));
        QVERIFY(QDir().mkpath(user + QStringLiteral("/Vestoria/Update")));
        QVERIFY(QFile::link(precious, user + QStringLiteral("/Vestoria/Update/Vestoria_updater")));
        startUp();
        QCOMPARE(vst::test::readFile(precious + QStringLiteral("/keep")), QByteArray("keep"));
    }

    void currentWardrobeFromTheSettingsRow_data()
    {
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<QString>("sexo");
        QTest::addColumn<QString>("nombre");
        QTest::newRow("5") << QVariant(5) << QStringLiteral("M") << QStringLiteral("Women - Second Wardrobe");
        QTest::newRow("9, no such row") << QVariant(9) << QStringLiteral("*") << QString();
        QTest::newRow("empty") << QVariant() << QStringLiteral("*") << QString();
    }
    void currentWardrobeFromTheSettingsRow()
    {
        QFETCH(QVariant, key);
        QFETCH(QString, sexo);
        QFETCH(QString, nombre);
        startUp(); // makes the data folder
        stopRun();
        setConfiguration(QStringLiteral("UPDATE configuracion SET guardarropa_fk=?"), {key});
        startUp();
        QCOMPARE(App().Guardarropa_id, key.toInt());
        QCOMPARE(App().Sexo, sexo);
        QCOMPARE(App().Guardarropa_nombre, nombre);
    }

    // A second start on a wardrobe that a running program holds stops before it
    // has touched anything, however long the first one has been running.
    void secondStartOnTheSameWardrobeStops_data()
    {
        QTest::addColumn<int>("lockAgeSeconds");
        QTest::newRow("just taken") << 0;
        QTest::newRow("taken a day ago") << 86400;
    }
    void secondStartOnTheSameWardrobeStops()
    {
        QFETCH(int, lockAgeSeconds);
        startUp(); // makes the data folder
        stopRun();
        const QString folder = user + QStringLiteral("/Vestoria/Cloth_database");
        QVERIFY(!exists(data_folder_lock::lockFilePath(folder))); // given back when the program ended
        QLockFile running(data_folder_lock::lockFilePath(folder));
        QVERIFY(running.tryLock(0));
        if (lockAgeSeconds) {
            QFile lock(data_folder_lock::lockFilePath(folder));
            QVERIFY(lock.open(QIODevice::ReadWrite));
            QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-lockAgeSeconds), QFileDevice::FileModificationTime));
        }
        const QByteArray database = vst::test::readFile(userDatabase());
        const QDateTime written = QFileInfo(userDatabase()).lastModified();
        const QStringList files = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        startUp();
        QCOMPARE(fake->messages, QStringList{QStringLiteral("Vestoria is already open on this wardrobe.")});
        QCOMPARE(fake->quits, std::vector<int>{0});
        QVERIFY(!App().Db);
        QVERIFY(!vst::find<Principal>());
        QCOMPARE(vst::test::readFile(userDatabase()), database);
        QCOMPARE(QFileInfo(userDatabase()).lastModified(), written);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), files);
    }

    // A lock left by a program that ended without giving it back (a crash).
    void lockOfAnEndedProgramIsTakenOver()
    {
        startUp();
        stopRun();
        const QString lock = data_folder_lock::lockFilePath(user + QStringLiteral("/Vestoria/Cloth_database"));
        // No process has a number above the system's highest.
        const qint64 gone = vst::test::readFile(QStringLiteral("/proc/sys/kernel/pid_max")).trimmed().toLongLong() + 1;
        QVERIFY(gone > 1);
        QVERIFY(vst::test::writeFile(lock, QByteArray::number(gone) + "\nvestoria\n" + QSysInfo::machineHostName().toUtf8() + "\n"));
        startUp();
        QVERIFY(fake->messages.isEmpty());
        QVERIFY(fake->quits.empty());
        QVERIFY(vst::find<Principal>());
        QCOMPARE(vst::test::readFile(lock).split('\n').value(0), QByteArray::number(QCoreApplication::applicationPid()));
    }

    // Another program in the middle of writing to the wardrobe database.
    void databaseInUseByAnotherProgramQuits_data()
    {
        QTest::addColumn<QString>("begin");
        QTest::newRow("reading, which keeps the upgrade out") << QStringLiteral("BEGIN");
        QTest::newRow("writing") << QStringLiteral("BEGIN IMMEDIATE");
        QTest::newRow("holding it whole") << QStringLiteral("BEGIN EXCLUSIVE");
    }
    void databaseInUseByAnotherProgramQuits()
    {
        QFETCH(QString, begin);
        startUp();
        stopRun();
        setConfiguration(QStringLiteral("UPDATE configuracion SET db_version=?"), {QStringLiteral("1.5")}); // an upgrade is due
        const QByteArray database = vst::test::readFile(userDatabase());
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("another program"));
            other.setDatabaseName(userDatabase());
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec(begin));
            if (begin == QLatin1String("BEGIN")) {
                QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM configuracion")));
                QVERIFY(q.next()); // the read holds the file until the transaction ends
            } else {
                QVERIFY(q.exec(QStringLiteral("UPDATE configuracion SET clima_ciudad='elsewhere'")));
            }
            const int wait = vst::Db::busyTimeout();
            vst::Db::setBusyTimeout(0); // no waiting for the other program in a test
            startUp();
            vst::Db::setBusyTimeout(wait);
            QCOMPARE(fake->messages, QStringList{QStringLiteral("The wardrobe database is in use by another program.")});
            QCOMPARE(fake->quits, std::vector<int>{0});
            QVERIFY(App().Icono_placard.empty());
            stopRun();
            QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
            q = QSqlQuery();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("another program"));
        QCOMPARE(vst::test::readFile(userDatabase()), database);
    }

    // Pages of the wardrobe database overwritten with noise, as a failing disk or
    // a cut copy leaves them, or an index damaged: the start says the file is
    // damaged and quits, and writes nothing more to it. Damage in a table that the
    // start reads is met by its statements; in one it does not read, and in an
    // index, by the check after the first screen.
    void damagedDatabaseIsToldAndLeftAlone_data()
    {
        QTest::addColumn<QString>("table"); // whose root page is overwritten; empty: pages 3 to 8
        QTest::addColumn<IndexDamage>("index"); // in place of the noise
        QTest::newRow("sqlite_master (page 1)") << QStringLiteral("sqlite_master") << IndexDamage::None;
        QTest::newRow("configuracion") << QStringLiteral("configuracion") << IndexDamage::None;
        QTest::newRow("guardarropas") << QStringLiteral("guardarropas") << IndexDamage::None;
        QTest::newRow("guardarropas_det") << QStringLiteral("guardarropas_det") << IndexDamage::None;
        QTest::newRow("placard") << QStringLiteral("placard") << IndexDamage::None;
        QTest::newRow("ropa") << QStringLiteral("ropa") << IndexDamage::None;
        QTest::newRow("combinaciones_enc") << QStringLiteral("combinaciones_enc") << IndexDamage::None;
        QTest::newRow("eventos, not read at start") << QStringLiteral("eventos") << IndexDamage::None;
        QTest::newRow("pages 3 to 8") << QString() << IndexDamage::None;
        // The check reports these as rows of its result, not as a failed statement.
        QTest::newRow("an index out of step with its table") << QString() << IndexDamage::LostEntries;
        QTest::newRow("an index's pages that nothing names") << QString() << IndexDamage::Unnamed;
    }
    void damagedDatabaseIsToldAndLeftAlone()
    {
        QFETCH(QString, table);
        QFETCH(IndexDamage, index);
        startUp();
        stopRun();
        setConfiguration(QStringLiteral("UPDATE configuracion SET guardarropa_fk=?"), {1});
        setConfiguration(QStringLiteral("INSERT INTO combinaciones_enc (nombre, guardarropa_fk) VALUES (?, ?)"),
                         {QStringLiteral("Sunday"), 1});
        setConfiguration(QStringLiteral("INSERT INTO ropa (nombre, placard_fk, guardarropa_fk, verano, media, invierno, puntaje) "
                                        "VALUES (?, ?, ?, 1, 1, 1, 3)"),
                         {QStringLiteral("Coat"), 40, 1});
        qint64 first = 3, count = 6;
        if (index != IndexDamage::None) {
            for (int i = 0; i < 12; ++i)
                setConfiguration(QStringLiteral("INSERT INTO ropa (nombre, placard_fk, guardarropa_fk, verano, media, "
                                                "invierno, puntaje) VALUES (?, ?, ?, 1, 1, 1, 3)"),
                                 {QStringLiteral("Shirt %1").arg(i), 40, 1});
            setConfiguration(QStringLiteral("CREATE INDEX ropa_nombre ON ropa (nombre)"), {});
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            db.setDatabaseName(userDatabase());
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name='ropa_nombre'")) && q.next());
            const qint64 root = q.value(0).toLongLong();
            if (index == IndexDamage::Unnamed) {
                QVERIFY(q.exec(QStringLiteral("PRAGMA writable_schema=ON")));
                QVERIFY(q.exec(QStringLiteral("DELETE FROM sqlite_master WHERE name='ropa_nombre'")));
            }
            q = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
            if (index == IndexDamage::LostEntries) {
                // The leaf's count of entries (bytes 3 and 4 of its header), three short.
                QFile file(userDatabase());
                QVERIFY(file.open(QIODevice::ReadWrite));
                QVERIFY(file.seek((root - 1) * 4096));
                const QByteArray header = file.read(8);
                QCOMPARE(header.at(0), char(0x0a)); // a leaf page of an index
                const int entries = (uchar(header.at(3)) << 8) | uchar(header.at(4));
                QCOMPARE(entries, 13);
                QVERIFY(file.seek((root - 1) * 4096 + 3));
                QCOMPARE(file.write(QByteArray{"\0\x0a", 2}), qint64(2));
            }
            count = 0;
        }
        if (!table.isEmpty()) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            db.setDatabaseName(userDatabase());
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type='table' AND name='%1'").arg(table))
                    && (q.next() || table == QLatin1String("sqlite_master")));
            first = table == QLatin1String("sqlite_master") ? 1 : q.value(0).toLongLong();
            count = 1;
            q = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
            QVERIFY(first >= 1);
        }
        if (count > 0) {
            QFile file(userDatabase());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray noise(int(count * 4096), Qt::Uninitialized);
            QRandomGenerator random{quint32(first)};
            for (char &c : noise)
                c = char(random.bounded(256));
            QVERIFY(file.seek((first - 1) * 4096));
            QCOMPARE(file.write(noise), qint64(noise.size()));
        }
        const QByteArray damaged = vst::test::readFile(userDatabase());

        startUp();
        VST_TRY_COMPARE(fake->messages, QStringList{databaseDamagedText(userDatabase())});
        QCOMPARE(fake->quits, std::vector<int>{0});
        if (vst::find<Principal>()) {
            // Whatever runs on (here the quit is only recorded) writes nothing
            // either: a switch to another wardrobe.
            Sex *sheet = vst::win<Sex>();
            sheet->show();
            sheet->Event_Activate();
            QTest::mouseClick(sheet->Mujer_segundo, Qt::LeftButton);
        }
        QCOMPARE(fake->messages, QStringList{databaseDamagedText(userDatabase())}); // said once
        stopRun();
        QCOMPARE(vst::test::readFile(userDatabase()), damaged);
        QVERIFY(!QFileInfo::exists(userDatabase() + QStringLiteral("-journal")));
    }

    void incompatibleDatabaseQuits()
    {
        startUp();
        stopRun();
        setConfiguration(QStringLiteral("UPDATE configuracion SET db_version=?"), {QStringLiteral("1.7")});
        startUp();
        QCOMPARE(fake->messages, QStringList{QStringLiteral("The database version for Vestoria is not compatible")});
        QCOMPARE(fake->quits, std::vector<int>{0});
        QVERIFY(App().Icono_placard.empty()); // nothing after the quit ran
    }
};

VESTORIA_TEST(TestStartup)
#include "tst_startup.moc"
