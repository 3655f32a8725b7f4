#include "StandinServer.h"
#include "TestMain.h"
#include "UpdateMaking.h"
#include "UpdateWindow.h"
#include "Waits.h"

#include "online/UpdateFiles.h"
#include "online/UpdateRules.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "shared/BevelButton.h"

#include <QDir>
#include <QProcess>
#include <QProgressBar>
#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

// The software update against the stand-in maker's server on loopback: its own
// description and signed archive, and that archive changed in its storage.
class TestUpdateLoopback : public QObject {
    Q_OBJECT
    vst::test::StandinServer server;
    UpdateWindow w;
    QByteArray archive;   // as the server made it
    QString version, sha, size, sizeShown;
    QString staging;

    const QString archivePath = QStringLiteral("/comunicacion_soft/Vestoria_updater.zip");

    // The server's storage, changed while it runs (it reads it afresh for every request).
    bool store(const QString &sql, const QVariantList &binds)
    {
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("server"));
            db.setDatabaseName(server.dataDir() + QStringLiteral("/vestoria-server.sqlite"));
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare(sql);
                for (const QVariant &b : binds)
                    q.addBindValue(b);
                ok = q.exec();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("server"));
        return ok;
    }
    bool setMeta(const char *key, const QString &value)
    {
        return store(QStringLiteral("UPDATE meta SET value=? WHERE key=?"), {value, QString::fromLatin1(key)});
    }
    bool serve(const QByteArray &bytes)
    {
        return store(QStringLiteral("UPDATE files SET bytes=? WHERE name='doc/Vestoria_updater.zip'"), {bytes});
    }
    // The archive offered as the maker's own: its size and digest in the description,
    // which the server signs.
    bool offer(const QByteArray &bytes)
    {
        return serve(bytes) && setMeta("update_size", QString::number(bytes.size()))
            && setMeta("update_sha256", QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    }

    // The update window opened from the Help menu, its answer read.
    Actualizador *checked()
    {
        App()._Menu_update_Action();
        Actualizador *a = vst::find<Actualizador>();
        if (!a || !vst::test::waitFor([a] { return a->Rueda->isHidden(); }))
            return nullptr;
        return a;
    }
    QString unpacked() const { return update_files::unpackedFolder(staging); }
    QStringList stagingEntries() const
    {
        return QDir(staging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }
    QString trash() const { return vst::paths::userDataRoot() + QStringLiteral("/Trash/files"); }

private slots:
    void initTestCase()
    {
        QString error;
        server.setExtraArguments({QStringLiteral("--offer-update")}); // the demo update
        QVERIFY2(server.start(&error), qPrintable(error));
        const auto original = vst::test::StandinServer::fetch(server.url(archivePath));
        QCOMPARE(original.status, 200);
        archive = original.body;
        const auto d = update_rules::readDescription(
            vst::test::StandinServer::fetch(server.url(QStringLiteral("/comunicacion_soft/consulta_actualizacion_1_7_0.xml"))).body);
        QVERIFY(d.version && d.sha256 && d.bytes && d.tamano);
        version = *d.version;
        sha = *d.sha256;
        size = *d.bytes;
        sizeShown = *d.tamano;
        QCOMPARE(size, QString::number(archive.size()));
    }
    void init()
    {
        QVERIFY(server.resetControls());
        QVERIFY(serve(archive) && setMeta("update_version", version) && setMeta("update_sha256", sha)
                && setMeta("update_size", size));
        server.exportEnvironment();
        w.start();
        staging = update_files::stagingFolder();
        QVERIFY(!staging.isEmpty());
        QVERIFY(vst::files::removeItem(staging) && !update_files::stagingFolder().isEmpty());
        QDir(trash()).removeRecursively();
    }
    void cleanup()
    {
        w.stop();
        // A test that stopped the server gets it back for the next (on the same
        // storage; init() exports its address again).
        QString error;
        if (!server.isRunning())
            QVERIFY2(server.start(&error), qPrintable(error));
    }

    void versions_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("update");
        QTest::newRow("newer (the server's own)") << QString() << true;
        QTest::newRow("equal") << QStringLiteral(VESTORIA_VERSION_LONG) << false;
        QTest::newRow("older") << QStringLiteral("1.9.0") << false;
    }
    void versions()
    {
        QFETCH(QString, offered);
        QFETCH(bool, update);
        if (!offered.isEmpty())
            QVERIFY(setMeta("update_version", offered));
        Actualizador *a = checked();
        QVERIFY(a);
        QCOMPARE(a->Version_nueva_txt->text(), QStringLiteral("Last version is: ") + (offered.isEmpty() ? version : offered));
        QCOMPARE(a->Descragar_btn->isEnabled(), update);
        QCOMPARE(a->Tamano_txt->text(), update ? sizeShown : QString());
        QCOMPARE(a->Mensaje_txt->text().isEmpty(), false);
        QCOMPARE(w.storedCheckDate(), w.main->Hoy.sqlText());
        // The description of this platform only.
        QVERIFY(!server.lastRequest(QStringLiteral("/comunicacion_soft/consulta_actualizacion_1_7_0.xml")).isEmpty());
        QVERIFY(server.lastRequest(QStringLiteral("/comunicacion_soft/consulta_actualizacion_1_7_0_leopard.xml")).isEmpty());
    }

    void dailyCheckShowsTheServersUpdateOncePerDay()
    {
        App().Autoactualiza = true;
        App().Autoupdate_fecha = vst::Date::fromSqlText(QStringLiteral("2026-12-11 22:00:00"));
        w.main->Reloj_actualizador_Action();
        Actualizador *a = vst::find<Actualizador>();
        QVERIFY(a && a->isHidden());
        // The server marks its update "si": the hidden window shows itself.
        VST_TRY_VERIFY(a->isVisible());
        QVERIFY(a->Descragar_btn->isEnabled());
        QVERIFY(!a->Espera->isActive());
        QCOMPARE(w.storedCheckDate(), w.main->Hoy.sqlText());
        a->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Started again the same day, with the date just stored: no check.
        App().Autoupdate_fecha = vst::Date::fromSqlText(w.storedCheckDate());
        w.main->Reloj_actualizador_Action();
        QVERIFY(!vst::find<Actualizador>());
    }

    void downloadVerifiesUnpacksAndHandsOff()
    {
        // An updater of an earlier update is there; it goes only once the new one is good.
        QVERIFY(vst::test::writeFile(unpacked() + QStringLiteral("/Vestoria_updater.app"), "old updater"));
        // The updater really runs: it records beside itself that it did.
        QStringList started;
        vst::seams().startProgram = [&started](const QString &program, const QStringList &arguments) {
            started << program;
            return QProcess::execute(program, arguments) == 0;
        };

        Actualizador *a = checked();
        QVERIFY(a && a->Descragar_btn->isEnabled());
        QTest::mouseClick(a->Descragar_btn, Qt::LeftButton);
        QVERIFY(a->Descarga_cont->isVisible());
        VST_TRY_VERIFY(a->Reloj->isActive());
        QCOMPARE(a->Descargado_txt->text(), update_rules::receivedText(archive.size()));
        QCOMPARE(a->Progreso->value(), a->Progreso->maximum());
        QVERIFY(UpdateWindow::message().isEmpty());
        QCOMPARE(update_making::readAll(update_files::archivePath(staging)), archive);
        const QString program = unpacked() + QStringLiteral("/Vestoria_updater.app");
        QCOMPARE(a->updaterPath(), program);
        QVERIFY(update_making::readAll(program).startsWith("#!"));
        const QStringList retired = QDir(trash()).entryList({QStringLiteral("updater_old_*.app")});
        QCOMPARE(retired.size(), 1);
        QCOMPARE(update_making::readAll(trash() + QLatin1Char('/') + retired[0]), QByteArray("old updater"));

        // Twelve seconds later (run here at once), the updater starts and the quit follows.
        a->Reloj->stop();
        a->Reloj_Action();
        QCOMPARE(started, QStringList{program});
        QVERIFY(update_making::readAll(unpacked() + QStringLiteral("/Vestoria_updater.log")).contains("ran"));
        VST_TRY_COMPARE(w.fake->quits, std::vector<int>{0});
        QVERIFY(!vst::find<Actualizador>());
    }

    void refused_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a flipped byte") << "flip";
        QTest::newRow("a wrong size") << "size";
        QTest::newRow("a signature under another key") << "key";
        QTest::newRow("an HTTP error") << "status";
        QTest::newRow("an archive with ../") << "dotdot";
        QTest::newRow("an archive with an absolute path") << "absolute";
    }
    void refused()
    {
        QFETCH(QString, change);
        const QString work = vst::test::newFolder(QStringLiteral("crafted"));
        const auto crafted = [&work](const char *name) {
            const QString path = work + QStringLiteral("/a.tar");
            const bool ok = update_making::writeArchive(
                path,
                {{QStringLiteral("Vestoria_updater.app"), update_making::updaterScript(), update_making::Entry::File, 0755, {}},
                 {QString::fromLatin1(name), "escaped", update_making::Entry::File, 0644, {}}},
                "tar");
            return ok ? update_making::readAll(path) : QByteArray();
        };
        if (change == QLatin1String("flip")) {
            QByteArray bytes = archive;
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
            QVERIFY(serve(bytes));
        } else if (change == QLatin1String("size")) {
            QVERIFY(setMeta("update_size", QString::number(archive.size() - 1)));
        } else if (change == QLatin1String("key")) {
            qputenv("VESTORIA_UPDATE_KEY", update_making::SigningKey().publicHex().toLatin1());
        } else if (change == QLatin1String("status")) {
            QVERIFY(server.setFault(archivePath, QStringLiteral("status"), 0, 500));
        } else if (change == QLatin1String("dotdot")) {
            QVERIFY(offer(crafted("../../escaped")));
        } else {
            QVERIFY(offer(crafted("/tmp/vestoria-escaped")));
        }
        QVERIFY(vst::test::writeFile(unpacked() + QStringLiteral("/Vestoria_updater.app"), "old updater"));

        Actualizador *a = checked();
        QVERIFY(a && a->Descragar_btn->isEnabled());
        QTest::mouseClick(a->Descragar_btn, Qt::LeftButton);
        // An error status brings no archive at all: nothing was refused.
        VST_TRY_COMPARE(UpdateWindow::message(), change == QLatin1String("status") ? Actualizador::notDownloadedText()
                                                                                  : Actualizador::unverifiedText());

        // Nothing of it stays, nothing is started, and the program goes on.
        QVERIFY(!QFileInfo::exists(update_files::archivePath(staging)));
        QVERIFY(!QFileInfo::exists(staging + QStringLiteral("/escaped")));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/vestoria-escaped")));
        QVERIFY(!a->Reloj->isActive());
        QVERIFY(a->updaterPath().isEmpty());
        QVERIFY(a->Descarga_cont->isHidden());
        QVERIFY(w.fake->programs.empty());
        QVERIFY(w.fake->quits.empty());
        const bool unpackedFirst = change == QLatin1String("dotdot") || change == QLatin1String("absolute");
        if (unpackedFirst) {
            // Verified, then refused while unpacking: the earlier updater was retired.
            QVERIFY(!QFileInfo::exists(unpacked()));
        } else {
            // Never verified: the earlier updater stays where it was.
            QCOMPARE(update_making::readAll(unpacked() + QStringLiteral("/Vestoria_updater.app")), QByteArray("old updater"));
            QVERIFY(QDir(trash()).entryList(QDir::Files).isEmpty());
        }
        QCOMPARE(stagingEntries(), unpackedFirst ? QStringList() : QStringList{QStringLiteral("Vestoria_updater")});
        server.exportEnvironment();
    }

    // The server went away between the check and the press of Download: the
    // window says the server could not be reached, not that the update failed to
    // verify, and the top line still names the version found.
    void theServerGoneBeforeTheDownload()
    {
        Actualizador *a = checked();
        QVERIFY(a && a->Descragar_btn->isEnabled());
        QCOMPARE(server.stop(), 0);
        QTest::mouseClick(a->Descragar_btn, Qt::LeftButton);
        VST_TRY_COMPARE(UpdateWindow::message(), Actualizador::unreachableText());
        QCOMPARE(a->Version_nueva_txt->text(), QStringLiteral("Last version is: ") + version);
        QVERIFY(a->Descarga_cont->isHidden());
        QVERIFY(a->Descragar_btn->isEnabled());
        QCOMPARE(stagingEntries(), QStringList());
        QVERIFY(w.fake->programs.empty());
    }

    // Opened with the server down: the window says so, and its top line no longer
    // says that it searches.
    void theServerDownWhenTheWindowOpens()
    {
        QCOMPARE(server.stop(), 0);
        App()._Menu_update_Action();
        Actualizador *a = vst::find<Actualizador>();
        QVERIFY(a);
        VST_TRY_COMPARE(a->Mensaje_txt->text(), Actualizador::unreachableText());
        QCOMPARE(a->Version_nueva_txt->text(), QString());
        QVERIFY(a->Rueda->isHidden());
        QVERIFY(!a->Descragar_btn->isEnabled());
    }

    void cancelledDownloadLeavesNothing()
    {
        QVERIFY(server.setFault(archivePath, QStringLiteral("never")));
        Actualizador *a = checked();
        QVERIFY(a && a->Descragar_btn->isEnabled());
        QTest::mouseClick(a->Descragar_btn, Qt::LeftButton);
        VST_TRY_COMPARE(server.heldRequests(archivePath), 1);
        QVERIFY(!a->Descragar_btn->isEnabled());
        QTest::mouseClick(a->Cancelar_btn, Qt::LeftButton);
        QVERIFY(a->Descragar_btn->isEnabled());
        QVERIFY(a->Descarga_cont->isHidden());
        QCOMPARE(stagingEntries(), QStringList());
        QVERIFY(UpdateWindow::message().isEmpty());
        QVERIFY(w.fake->programs.empty());
    }
};

VESTORIA_TEST(TestUpdateLoopback)
#include "tst_update_loopback.moc"
