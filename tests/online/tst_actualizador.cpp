/*
 * Tests the update window (Actualizador) by opening it through vst::win, closing its own check
 * request and feeding a description body straight into Consulta_http_PageReceived, so each case
 * starts from a known offer. The helpers build that offer as name/value elements and sign its
 * version, digest and length with one process-wide SigningKey, whose public half init puts in
 * VESTORIA_UPDATE_KEY before the fixture starts. A case then changes one element, and either signs
 * again or keeps the old signature. Downloads go to local servers: ReplyServer for fixed replies,
 * EndlessServer for a body without end, or loopback port 9, where nothing listens. The hand-off
 * case writes its own signed archive into the staging folder and fires the window's timers by
 * hand.
 */
#include "ReplyServer.h"
#include "TestMain.h"
#include "UpdateMaking.h"
#include "UpdateWindow.h"
#include "Waits.h"

#include "online/UpdateFiles.h"
#include "online/UpdateRules.h"
#include "shared/BackdropCanvas.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"

#include <QCheckBox>
#include <QDir>
#include <QLockFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSignalSpy>
#include <QProgressBar>
#include <QPointer>
#include <QTest>

namespace {

// The version every newer offer carries; the rows treat 2.0.0 as equal to the running version, so
// this one counts as newer.
const QString kNew = QStringLiteral("2.1.0");
using Elements = std::vector<std::pair<const char *, QString>>;

// The maker whose public key the tests set.
update_making::SigningKey &maker()
{
    // A function-local static, made on the first call and kept for the whole run, so offers signed
    // in any case match the public key that init sets.
    static update_making::SigningKey key;
    return key;
}

// Returns a reference to the first element with that name. When there is none, an empty one is
// appended and returned, so an assignment through the result adds the element; valueOf(e, "firma")
// = s on a list without firma puts it last.
QString &valueOf(Elements &elements, const char *name)
{
    for (auto &e : elements)
        if (qstrcmp(e.first, name) == 0)
            return e.second;
    elements.emplace_back(name, QString());
    return elements.back().second;
}

// The elements with the maker's signature of their version, digest and length.
Elements signedBy(Elements elements, const update_making::SigningKey &key)
{
    // Copied rather than held by reference: the later valueOf calls may append and reallocate the
    // vector, which would leave a reference dangling.
    const QString bytes = valueOf(elements, "bytes");
    // When archiveSize reads a length, the number is signed as QString::number formats it, so
    // "412" signs as 412. Otherwise the raw text is signed, so offers with an unreadable or empty
    // length still carry a signature over exactly what they state.
    const auto length = update_rules::archiveSize(bytes);
    // The version is trimmed before signing, so an offer of " 2.0.0 " is signed over "2.0.0". The
    // result replaces firma, or adds it when it is missing.
    valueOf(elements, "firma") = key.signHex(update_verify::signedText(
        valueOf(elements, "version").trimmed(), valueOf(elements, "sha256"), length ? QString::number(*length) : bytes));
    return elements;
}

// An offer of an archive of 412 bytes, signed by the maker.
Elements offer(const QString &version, const QString &actualiza = QStringLiteral("si"))
{
    // firma starts empty and signedBy fills it with the maker's signature. The address points at
    // loopback port 9, so a download of this offer fails unless a case replaces descargaurl or
    // Descarga_url.
    return signedBy({{"actualiza", actualiza},
                     {"version", version},
                     {"mensaje_si", QStringLiteral("A new version is ready.")},
                     {"tamano", QStringLiteral("2930 Kbytes")},
                     {"descargaurl", QStringLiteral("http://127.0.0.1:9/comunicacion_soft/Vestoria_updater.zip")},
                     {"programa", QStringLiteral("Vestoria_updater.app")},
                     {"mensaje_no", QStringLiteral("You have the latest version.")},
                     {"bytes", QStringLiteral("412")},
                     {"sha256", QString(64, QLatin1Char('0'))},
                     {"firma", QString()}},
                    maker());
}

// Answers every request with its status and a chunked body that never ends, as
// long as the client reads it.
class EndlessServer : public QObject {
public:
    // Both the size of each chunk and the low-water mark: a new chunk is queued only while fewer
    // than Chunk bytes wait in the socket, so the server sends no faster than the client reads.
    static constexpr qint64 Chunk = 64 * 1024;
    // Status code put in the reply line; a case sets it before the client asks.
    int status = 200;
    // Payload bytes queued in all chunks, without their size lines; cases compare it with the
    // archive bound.
    qint64 sent = 0;
    // Connections accepted and not yet disconnected; zero once the client has given every one up.
    int open = 0;

    EndlessServer()
    {
        // Port 0 lets the system choose a free port, which url() reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several pending connections, so the loop
            // takes them all.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                // Parented to the server object, so every socket is deleted with it at the end of
                // a case.
                s->setParent(this);
                ++open;
                connect(s, &QTcpSocket::disconnected, this, [this] { --open; });
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    // Request bytes are gathered until a blank line ends the header; only then is
                    // the reply sent.
                    m_request += s->readAll();
                    // The "answering" property marks a socket already answered, so later bytes
                    // from the client never send a second header.
                    if (s->property("answering").toBool() || !m_request.contains("\r\n\r\n"))
                        return;
                    s->setProperty("answering", true);
                    // Chunked, with no length, so the client cannot know where the body ends and
                    // can stop only on its own bound.
                    s->write("HTTP/1.1 " + QByteArray::number(status)
                             + " Whatever\r\nContent-Type: application/zip\r\nTransfer-Encoding: chunked\r\n\r\n");
                    more(s);
                });
                // Each write that leaves less than a chunk waiting queues one more, which keeps
                // the body going for as long as the client reads.
                connect(s, &QTcpSocket::bytesWritten, this, [this, s] {
                    if (s->bytesToWrite() < Chunk)
                        more(s);
                });
            }
        });
    }
    QUrl url() const
    {
        // Same file name as the offer's address, on the port the system chose.
        return QUrl(QStringLiteral("http://127.0.0.1:%1/comunicacion_soft/Vestoria_updater.zip").arg(m_server.serverPort()));
    }

private:
    // Queues one chunk of Chunk 'x' bytes. A socket no longer connected gets nothing, which ends
    // the chain of refills once the client drops it.
    void more(QTcpSocket *s)
    {
        if (s->state() != QAbstractSocket::ConnectedState)
            return;
        // Built once: the hexadecimal size line of 65536 is "10000", then the payload and its
        // closing line break.
        static const QByteArray piece = QByteArray::number(Chunk, 16) + "\r\n" + QByteArray(Chunk, 'x') + "\r\n";
        s->write(piece);
        sent += Chunk;
    }
    QTcpServer m_server;
    QByteArray m_request;
};

// Removes every element of that name and leaves the signature as it was made, so an offer missing
// one field still verifies on what it signs.
std::vector<std::pair<const char *, QString>> without(std::vector<std::pair<const char *, QString>> elements,
                                                      const char *name)
{
    std::erase_if(elements, [name](const auto &e) { return qstrcmp(e.first, name) == 0; });
    return elements;
}

} // namespace

// The fixture w is started in init and stopped in cleanup, so each case meets a fresh main window
// and a fresh stored check date.
class TestActualizador : public QObject {
    Q_OBJECT
    UpdateWindow w;

    // Opens the window and closes the request its opening sent, so no late answer can overwrite
    // the one fed here. The window stays hidden unless the answer shows it.
    Actualizador *answered(const QByteArray &body)
    {
        Actualizador *a = vst::win<Actualizador>();
        a->Consulta_http->close(); // the request of its opening goes nowhere
        a->Consulta_http_PageReceived(QUrl(), 200, body);
        return a;
    }

private slots:
    void init()
    {
        // Nothing listens there: a request of the window's own fails unheard.
        qputenv("VESTORIA_MAKER_URL", "http://127.0.0.1:9/");
        // Set before w.start, so the key is in the environment before the fixture starts.
        qputenv("VESTORIA_UPDATE_KEY", maker().publicHex().toLatin1());
        w.start();
    }
    void cleanup()
    {
        w.stop();
        vst::test::closeServiceAddresses();
        // Unset after the fixture stops; init sets it again, so a case that blanked it leaves
        // nothing to the next one.
        qunsetenv("VESTORIA_UPDATE_KEY");
    }

    void opensHiddenAndAsks()
    {
        // Set before the window is made, so it reads the automatic setting on opening; the checked
        // box below follows from it.
        App().Sexo = QStringLiteral("H");
        App().Autoactualiza = true;
        Actualizador *a = vst::win<Actualizador>();
        QVERIFY(a->isHidden());
        QCOMPARE(a->windowTitle(), QStringLiteral("Software Update"));
        QCOMPARE(a->size(), QSize(600, 400));
        QCOMPARE(a->Version_actual_txt->text(), QStringLiteral("This version is: ") + App().LongVersion);
        QCOMPARE(a->Version_nueva_txt->text(), QStringLiteral("Searching for last version..."));
        QVERIFY(a->Mensaje_txt->text().isEmpty());
        QVERIFY(a->Tamano_txt->text().isEmpty());
        QVERIFY(a->Autoactualiza_chk->isChecked());
        QCOMPARE(a->Modelo_cv->backdrop().colour(), responsabilidad_mini()->colour());
        QVERIFY(!a->Descragar_btn->isEnabled());
        QVERIFY(a->Descarga_cont->isHidden());
        QVERIFY(!a->Rueda->isHidden());
        QVERIFY(a->Consulta_http->isBusy());
        // Espera is the thirty-second watchdog a hidden window is left to; Reloj, of twelve
        // seconds, runs only during the hand-off.
        QVERIFY(a->Espera->isActive() && a->Espera->isSingleShot());
        QCOMPARE(a->Espera->interval(), 30000);
        QCOMPARE(a->Reloj->interval(), 12000);
        QVERIFY(!a->Reloj->isActive());
    }

    // No description comes: the window the user opened says so, an automatic
    // check ends without a word.
    void aServerThatCannotBeReached()
    {
        // The opening request goes to port 9 and fails, which is what the message below waits for.
        Actualizador *a = vst::win<Actualizador>();
        a->show();
        a->Espera->stop(); // as its activation does
        VST_TRY_COMPARE(a->Mensaje_txt->text(), Actualizador::unreachableText());
        // The search is over: the top line does not say it goes on.
        QCOMPARE(a->Version_nueva_txt->text(), QString());
        QVERIFY(a->Rueda->isHidden());
        QVERIFY(!a->Descragar_btn->isEnabled());
        QVERIFY(a->isVisible());
        a->close();

        // Never shown, this window ends on the failed check by deleting itself, which the guarded
        // pointer sees as null.
        QPointer<Actualizador> automatic = vst::win<Actualizador>();
        QVERIFY(automatic->isHidden());
        VST_TRY_VERIFY(automatic.isNull());
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("lastVersion"); // what Version_nueva_txt shows
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("download");
        QTest::addColumn<bool>("done"); // wheel stopped and date stored
        // The size is display text, shown as it stands.
        QTest::newRow("newer") << describe(offer(kNew)) << "Last version is: 2.1.0" << "A new version is ready."
                               << "2930 Kbytes" << true << true;
        // The top line keeps the blanks as sent, while the comparison with the running version
        // trims them.
        QTest::newRow("equal but for blanks") << describe(offer(QStringLiteral(" 2.0.0 ")))
                                              << "Last version is:  2.0.0 " << "You have the latest version." << ""
                                              << false << true;
        // "2" equals 2.0.0: the comparison counts missing parts as equal to the running version's.
        QTest::newRow("equal, fewer parts") << describe(offer(QStringLiteral("2"))) << "Last version is: 2"
                                            << "You have the latest version." << "" << false << true;
        QTest::newRow("older: no downgrade") << describe(offer(QStringLiteral("1.9.9"))) << "Last version is: 1.9.9"
                                             << "You have the latest version." << "" << false << true;
        QTest::newRow("unreadable version") << describe(offer(QStringLiteral("2.1-beta")))
                                            << "Last version is: 2.1-beta" << Actualizador::unreadableText() << ""
                                            << false << true;
        // A newer version offered without a size leaves Download off and the check not done, so no
        // date is stored.
        QTest::newRow("newer without a size") << describe(without(offer(kNew), "tamano")) << "Last version is: 2.1.0"
                                              << "A new version is ready." << "" << false << false;
        QTest::newRow("newer with an empty size")
            << QByteArray(describe(without(offer(kNew), "tamano")).replace("<actualizacion>", "<actualizacion><tamano/>"))
            << "Last version is: 2.1.0" << "A new version is ready." << "" << false << false;
        QTest::newRow("equal without its message") << describe(without(offer(QStringLiteral("2.0.0")), "mensaje_no"))
                                                   << "Last version is: 2.0.0" << "" << "" << false << false;
        // Without a version, and for a body that is not XML, nothing on the window changes from
        // its opening text.
        QTest::newRow("no version") << describe(without(offer(kNew), "version")) << "Searching for last version..."
                                    << "" << "" << false << false;
        QTest::newRow("not XML") << QByteArray("<html><body>Server error") << "Searching for last version..." << ""
                                 << "" << false << false;
    }
    void answers()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, lastVersion);
        QFETCH(QString, message);
        QFETCH(QString, size);
        QFETCH(bool, download);
        QFETCH(bool, done);
        Actualizador *a = vst::win<Actualizador>();
        a->show();
        a->Consulta_http->close();
        a->Consulta_http_PageReceived(QUrl(), 200, body);
        QCOMPARE(a->Version_nueva_txt->text(), lastVersion);
        QCOMPARE(a->Mensaje_txt->text(), message);
        QCOMPARE(a->Tamano_txt->text(), size);
        QCOMPARE(a->Descragar_btn->isEnabled(), download);
        // Rueda hidden means the check finished; the date below is stored only then.
        QCOMPARE(a->Rueda->isHidden(), done);
        // The date of a check is the moment the main window opened.
        QCOMPARE(w.storedCheckDate(), done ? w.main->Hoy.sqlText() : QStringLiteral("2000-01-01 00:00:00"));
        // No message box is raised by any answer, however it is read.
        QVERIFY(w.fake->messages.isEmpty());
    }

    void hiddenWindowShowsItselfOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("actualiza");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("shown");
        // The window shows itself only when the version is newer, actualiza says si in any case,
        // and the automatic setting is on; every other row stays hidden.
        QTest::newRow("newer, SI, automatic on") << true << "SI" << "2.1.0" << true;
        QTest::newRow("newer, no") << true << "no" << "2.1.0" << false;
        QTest::newRow("newer, si, automatic off") << false << "si" << "2.1.0" << false;
        QTest::newRow("equal, si") << true << "si" << "2.0.0" << false;
        QTest::newRow("older, si") << true << "si" << "1.0" << false;
    }
    void hiddenWindowShowsItselfOnlyWhenAsked()
    {
        QFETCH(bool, automatic);
        QFETCH(QString, actualiza);
        QFETCH(QString, version);
        QFETCH(bool, shown);
        App().Autoactualiza = automatic;
        // The window is hidden when the answer arrives, so its visibility comes from the answer
        // alone.
        Actualizador *a = answered(describe(offer(version, actualiza)));
        QCOMPARE(a->isVisible(), shown);
        QCOMPARE(a->Actualiza, actualiza);
        // A shown window stays; a hidden one is left to its watchdog, which closes it.
        QCOMPARE(a->Espera->isActive(), !shown);
        QCOMPARE(w.storedCheckDate(), w.main->Hoy.sqlText());
        if (!shown) {
            QPointer<Actualizador> guard(a);
            // The watchdog's action is called directly instead of waiting thirty seconds; flushing
            // deferred deletes then lets the guard see the window gone.
            a->Espera_Action();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!guard);
            QVERIFY(!vst::find<Actualizador>());
        }
    }

    void activationStopsTheWatchdog()
    {
        Actualizador *a = vst::win<Actualizador>();
        QVERIFY(a->Espera->isActive());
        a->show();
        // Activation stops the watchdog, the same step that aServerThatCannotBeReached takes by
        // hand.
        a->activateWindow();
        VST_TRY_VERIFY(!a->Espera->isActive());
        a->Consultar(); // the daily check on a window already there arms it again
        QVERIFY(a->Espera->isActive());
    }

    void checkBoxStoresTheSetting()
    {
        App().Autoactualiza = true;
        Actualizador *a = vst::win<Actualizador>();
        a->show();
        QVERIFY(vst::test::waitForExposed(a));
        // Clicked at (8, 10), near the left edge where the box sits; each click flips the setting
        // both in App and in the configuracion table on file.
        QTest::mouseClick(a->Autoactualiza_chk, Qt::LeftButton, {}, QPoint(8, 10));
        QVERIFY(!App().Autoactualiza);
        QCOMPARE(w.onFile(QStringLiteral("SELECT autoactualiza FROM configuracion")), QStringList{QStringLiteral("0")});
        QTest::mouseClick(a->Autoactualiza_chk, Qt::LeftButton, {}, QPoint(8, 10));
        QVERIFY(App().Autoactualiza);
        QCOMPARE(w.onFile(QStringLiteral("SELECT autoactualiza FROM configuracion")), QStringList{QStringLiteral("1")});
    }

    void exitCloses()
    {
        Actualizador *a = vst::win<Actualizador>();
        a->show();
        // Pressing this button closes the window and deletes it once deferred deletes run.
        QTest::mouseClick(a->Cancelar_btn1, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!vst::find<Actualizador>());
    }

    void refusedBeforeAnythingIsFetched_data()
    {
        // Besides element names, "key", "stranger" and "held" stand for blanking the key, signing
        // with another key, and locking the staging folder; no element bears those names.
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("signedAfter"); // signed with the changed value, or before the change
        QTest::addColumn<QString>("refusal");  // the message; empty: the download starts
        const QString unverified = Actualizador::unverifiedText();
        QTest::newRow("as offered: fetched") << "" << "" << true << "";
        // The size shown is only text: whatever it says, the signed length counts.
        QTest::newRow("a size shown in megabytes: fetched") << "tamano" << "1.2 MB" << false << "";
        // With the key blank nothing can be verified, even though the offer is signed.
        QTest::newRow("no key set") << "key" << "" << true << unverified;
        QTest::newRow("a file address") << "descargaurl" << "file:///etc/passwd" << true << unverified;
        QTest::newRow("a relative address") << "descargaurl" << "/comunicacion_soft/Vestoria_updater.zip" << true
                                            << unverified;
        QTest::newRow("a program name with a slash") << "programa" << "../../bin/sh" << true << unverified;
        QTest::newRow("a program name that is a path") << "programa" << "/bin/sh" << true << unverified;
        QTest::newRow("a length that is no number") << "bytes" << "about 400 bytes" << true << unverified;
        // Signed over its number, yet past MaxArchiveBytes, so only the bound refuses it.
        QTest::newRow("a length past the bound, signed")
            << "bytes" << QString::number(update_rules::MaxArchiveBytes + 1) << true << unverified;
        // Left with the old signature, which was made over 412, so the stated length no longer
        // matches what was signed.
        QTest::newRow("a length other than the signed one") << "bytes" << "4120000" << false << unverified;
        // An empty length is signed as empty text, since signedBy signs the raw text when no
        // length is read.
        QTest::newRow("no length") << "bytes" << "" << true << unverified;
        QTest::newRow("signed by a stranger") << "stranger" << "" << false << unverified;
        // Another program holds the staging folder (an update of another wardrobe).
        QTest::newRow("the staging folder held") << "held" << "" << true << Actualizador::busyText();
    }
    // Every row offers a newer version with its size, so Download is enabled; each refusal happens
    // on the click, before any archive file appears.
    void refusedBeforeAnythingIsFetched()
    {
        QFETCH(QString, element);
        QFETCH(QString, value);
        QFETCH(bool, signedAfter);
        QFETCH(QString, refusal);
        if (element == QLatin1String("key"))
            qputenv("VESTORIA_UPDATE_KEY", "");
        // Held by the case as another program would hold it; released below to show that the
        // refusal lasts only as long as the lock.
        std::unique_ptr<QLockFile> other;
        if (element == QLatin1String("held")) {
            other = update_files::lockStaging(update_files::stagingFolder());
            QVERIFY(other);
        }
        Elements elements = offer(kNew);
        // A fresh SigningKey, not the maker's, so the signature never matches the public key set
        // in init.
        if (element == QLatin1String("stranger"))
            elements = signedBy(elements, update_making::SigningKey());
        // Sets the named element; the special rows match no element and leave the offer as made.
        for (auto &e : elements)
            if (element == QLatin1String(e.first))
                e.second = value;
        // Signed again over the changed value, except for the stranger, whose signature must stay
        // foreign.
        if (signedAfter && element != QLatin1String("stranger"))
            elements = signedBy(elements, maker());
        Actualizador *a = answered(describe(elements));
        a->show();
        QVERIFY(a->Descragar_btn->isEnabled());
        QTest::mouseClick(a->Descragar_btn, Qt::LeftButton);
        QCOMPARE(UpdateWindow::message(), refusal);
        QCOMPARE(a->Descarga_http->isBusy(), refusal.isEmpty());
        QCOMPARE(a->Descarga_cont->isVisible(), refusal.isEmpty());
        QCOMPARE(a->Descragar_btn->isEnabled(), !refusal.isEmpty());
        QVERIFY(!QFileInfo::exists(update_files::archivePath(update_files::stagingFolder())));
        if (other) {
            // Given back, the folder can be had again.
            other.reset();
            // The busy refusal raised a Problema window; it is closed before Download is pressed
            // again.
            vst::find<Problema>()->close();
            QTest::mouseClick(a->Descragar_btn, Qt::LeftButton);
            QVERIFY(a->Descarga_http->isBusy());
        }
    }

    void downloadShowsItsProgressAndCancels()
    {
        Actualizador *a = answered(describe(offer(kNew)));
        // Replaced after the answer, so the click starts a request that cannot succeed while
        // progress is driven by hand.
        a->Descarga_url = QStringLiteral("http://127.0.0.1:9/u.zip");
        a->show();
        QTest::mouseClick(a->Descragar_btn, Qt::LeftButton);
        QVERIFY(!a->Descragar_btn->isEnabled());
        QVERIFY(a->Descarga_cont->isVisible());
        QCOMPARE(a->Descargado_txt->text(), QStringLiteral("0 Kbytes download"));

        // 250 of 412 bytes: the bar takes 412 as its maximum and 250 as its value, and the text
        // says 0 Kbytes, since 250 bytes make less than one Kbyte.
        a->Descarga_http_ReceiveProgress(250, 412);
        QCOMPARE(a->Progreso->maximum(), 412);
        QCOMPARE(a->Progreso->value(), 250);
        QCOMPARE(a->Descargado_txt->text(), QStringLiteral("0 Kbytes received"));

        // Cancel stops the request and gives Download back without any message.
        QTest::mouseClick(a->Cancelar_btn, Qt::LeftButton);
        QVERIFY(a->Descragar_btn->isEnabled());
        QVERIFY(a->Descarga_cont->isHidden());
        QVERIFY(!a->Descarga_http->isBusy());
        QCOMPARE(a->Progreso->value(), 250); // kept until the next report
        QVERIFY(UpdateWindow::message().isEmpty());
    }

    // A download that brings no archive says why: a server that could not be
    // reached or broke the connection off is told as such, an error status as a
    // download that failed; neither is called an update that did not verify.
    void aDownloadThatFailsSaysWhy_data()
    {
        // The server column picks nothing listening, a dropped connection, or a 404 reply for
        // u.zip.
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing listens") << "none" << Actualizador::unreachableText();
        QTest::newRow("the connection dropped") << "drop" << Actualizador::unreachableText();
        QTest::newRow("an error status") << "404" << Actualizador::notDownloadedText();
    }
    void aDownloadThatFailsSaysWhy()
    {
        QFETCH(QString, server);
        QFETCH(QString, message);
        ReplyServer replies;
        QVERIFY(replies.listening());
        if (server == QLatin1String("drop"))
            replies.answer("u.zip", ReplyServer::dropped());
        else if (server == QLatin1String("404"))
            replies.answer("u.zip", {404, "Not Found", false, "text/html"});
        // The offer's signed address stays; only the window's download address is pointed at the
        // chosen server, since the signature does not cover the address.
        Actualizador *a = answered(describe(offer(kNew)));
        // Port 9 on loopback: nothing listens there.
        a->Descarga_url = server == QLatin1String("none") ? QStringLiteral("http://127.0.0.1:9/u.zip")
                                                          : replies.base(QStringLiteral("/u.zip")).toString();
        a->show();
        QTest::mouseClick(a->Descragar_btn, Qt::LeftButton);
        VST_TRY_COMPARE(UpdateWindow::message(), message);
        QCOMPARE(a->Version_nueva_txt->text(), QStringLiteral("Last version is: ") + kNew);
        QVERIFY(a->Descarga_cont->isHidden());
        QVERIFY(a->Descragar_btn->isEnabled());
        QVERIFY(!QFileInfo::exists(update_files::archivePath(update_files::stagingFolder())));
    }

    void aBodyLongerThanTheArchiveIsCutShort()
    {
        // The maker announced 412 bytes; the server sends more.
        ReplyServer server;
        QVERIFY(server.listening());
        // 5000 bytes against the 412 that the offer signs.
        server.answer("Vestoria_updater.zip", {200, QByteArray(5000, 'x')});
        auto elements = offer(kNew);
        for (auto &e : elements)
            if (qstrcmp(e.first, "descargaurl") == 0)
                e.second = server.base(QStringLiteral("/comunicacion_soft/Vestoria_updater.zip")).toString();
        Actualizador *a = answered(describe(elements));
        a->show();
        // Both signals are watched to prove that the socket gave up with TooLarge and never
        // reported a finished download.
        QSignalSpy completed(a->Descarga_http, &vst::HttpSocket::downloadComplete);
        QSignalSpy failed(a->Descarga_http, &vst::HttpSocket::error);
        QTest::mouseClick(a->Descragar_btn, Qt::LeftButton);
        VST_TRY_COMPARE(UpdateWindow::message(), Actualizador::unverifiedText());
        // Given up on the way: the download never completed.
        QCOMPARE(completed.count(), 0);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toInt(), vst::HttpSocket::TooLarge);
        QVERIFY(!QFileInfo::exists(update_files::archivePath(update_files::stagingFolder())));
        QVERIFY(!a->Descarga_http->isBusy());
        QVERIFY(a->Descarga_cont->isHidden());
    }

    // A server that never ends the archive, on an offer of the largest length the
    // program takes: the download stops at that bound, and nothing of it stays.
    // Answered with an error status, the body is neither written nor read on past
    // a small bound, and the download is refused as any failed one is.
    void anEndlessArchiveStopsAtTheBound_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("ok") << 200;
        QTest::newRow("not found") << 404;
    }
    void anEndlessArchiveStopsAtTheBound()
    {
        QFETCH(int, status);
        EndlessServer server;
        server.status = status;
        Elements elements = offer(kNew);
        valueOf(elements, "descargaurl") = server.url().toString();
        // The length is changed after offer signed it, so the elements are signed again below over
        // MaxArchiveBytes.
        valueOf(elements, "bytes") = QString::number(update_rules::MaxArchiveBytes);
        Actualizador *a = answered(describe(signedBy(elements, maker())));
        a->show();
        QSignalSpy failed(a->Descarga_http, &vst::HttpSocket::error);
        QSignalSpy completed(a->Descarga_http, &vst::HttpSocket::downloadComplete);
        QTest::mouseClick(a->Descragar_btn, Qt::LeftButton);
        // Past the signed length: refused; an error status: no download at all.
        VST_TRY_COMPARE(UpdateWindow::message(),
                        status == 200 ? Actualizador::unverifiedText() : Actualizador::notDownloadedText());
        if (status == 200) {
            QCOMPARE(failed.count(), 1);
            QCOMPARE(failed.at(0).at(0).toInt(), vst::HttpSocket::TooLarge);
            // The client read at least up to the bound before giving up, since the server's
            // sending follows the client's reading.
            QVERIFY(server.sent >= update_rules::MaxArchiveBytes);
        } else {
            // An error status is not a failure of the socket: the download completes with that
            // status, given as the second argument of downloadComplete.
            QCOMPARE(failed.count(), 0);
            QCOMPARE(completed.count(), 1);
            QCOMPARE(completed.at(0).at(1).toInt(), status);
            // What was sent is what was read, and what the system's buffers hold.
            QVERIFY2(server.sent < update_rules::MaxArchiveBytes / 2, qPrintable(QString::number(server.sent)));
        }
        // The connection is given up, and the staging folder holds nothing at all.
        VST_TRY_COMPARE(server.open, 0);
        const QString staging = update_files::stagingFolder();
        // Hidden and system entries are listed too, so nothing at all may remain in the staging
        // folder.
        QCOMPARE(QDir(staging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList());
        QVERIFY(a->Descarga_cont->isHidden());
        QVERIFY(a->Descragar_btn->isEnabled());
    }

    void handOff_data()
    {
        // starts sets whether the fake program start succeeds; closedFirst and cancelledFirst end
        // the window or press Cancel during the twelve-second wait.
        QTest::addColumn<bool>("starts");
        QTest::addColumn<bool>("closedFirst");
        QTest::addColumn<bool>("cancelledFirst");
        QTest::newRow("the updater starts") << true << false << false;
        QTest::newRow("the updater does not start") << false << false << false;
        QTest::newRow("the window closed before the hand-off") << true << true << false;
        QTest::newRow("Cancel pressed before the hand-off") << true << false << true;
    }
    void handOff()
    {
        QFETCH(bool, starts);
        QFETCH(bool, closedFirst);
        QFETCH(bool, cancelledFirst);
        // An archive of our own, signed, as the socket would have written it.
        const QString staging = update_files::stagingFolder();
        const QString archive = update_files::archivePath(staging);
        // An archive holding one executable entry, mode 0755, under the program name the offer
        // states.
        QVERIFY(update_making::writeArchive(
            archive, {{QStringLiteral("Vestoria_updater.app"), update_making::updaterScript(), update_making::Entry::File, 0755, {}}}));
        // claimFor reads the written archive and gives its length, digest and signature, which
        // replace the offer's values directly, without signedBy.
        const update_verify::Claim claim = update_making::claimFor(archive, kNew, maker());
        Elements elements = offer(kNew);
        valueOf(elements, "bytes") = claim.bytes;
        valueOf(elements, "sha256") = claim.sha256;
        valueOf(elements, "firma") = claim.firma;
        Actualizador *a = answered(describe(elements));
        a->show();
        QTest::mouseClick(a->Descragar_btn, Qt::LeftButton);
        a->Descarga_http->close(); // the socket's work is done by hand here
        // Written again after the click and its digest checked against the claim, so the file
        // handed to DownloadComplete is the signed one whatever the started download did to it.
        QVERIFY(update_making::writeArchive(
            archive, {{QStringLiteral("Vestoria_updater.app"), update_making::updaterScript(), update_making::Entry::File, 0755, {}}}));
        QCOMPARE(update_verify::fileSha256(archive), claim.sha256);
        // Called by hand, as the socket would on a finished download of status 200.
        a->Descarga_http_DownloadComplete(QUrl(), 200, archive);

        // "Please wait..." for twelve seconds, centred on the window.
        const Mensajecito *note = vst::find<Mensajecito>();
        QVERIFY(note && note->isVisible());
        QCOMPARE(note->Mensaje_txt->text(), QStringLiteral("Please wait..."));
        QCOMPARE(note->Reloj->interval(), 12000);
        QCOMPARE(note->geometry().center().x(), a->geometry().center().x());
        QVERIFY(UpdateWindow::message().isEmpty());
        QVERIFY(a->Reloj->isActive() && a->Reloj->isSingleShot());
        // The updater is the unpacked archive's entry, and it keeps the executable mode it was
        // written with.
        QCOMPARE(a->updaterPath(), update_files::unpackedFolder(staging) + QStringLiteral("/Vestoria_updater.app"));
        QVERIFY(QFileInfo(a->updaterPath()).isExecutable());
        // A second start of the program meanwhile (one refused a moment later, on a
        // wardrobe this one holds) clears leftovers first: the waiting updater is
        // none, and stays.
        update_files::removeLeftovers();
        QVERIFY(QFileInfo(a->updaterPath()).isExecutable());

        // Set before the hand-off, which starts the updater through the fake.
        w.fake->programStarts = starts;
        QPointer<Actualizador> guard(a);
        if (closedFirst) {
            // Closed in the twelve seconds: nothing is started and the program goes on.
            a->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!guard);
            QVERIFY(w.fake->programs.empty());
            QVERIFY(!w.main->Reloj_quit->isActive());
            QVERIFY(w.fake->quits.empty());
            // Nobody is asked to wait any more.
            const Mensajecito *wait = vst::find<Mensajecito>();
            QVERIFY(!wait || !wait->isVisible());
            // The folder is given back: a later start clears what it holds.
            update_files::removeLeftovers();
            QVERIFY(!QFileInfo::exists(update_files::unpackedFolder(staging)));
            return;
        }
        if (cancelledFirst) {
            // Cancel in the twelve seconds: nothing is started, not even by a late tick.
            QVERIFY(a->Cancelar_btn->isVisible());
            QTest::mouseClick(a->Cancelar_btn, Qt::LeftButton);
            QVERIFY(!a->Reloj->isActive());
            const Mensajecito *wait = vst::find<Mensajecito>();
            QVERIFY(!wait || !wait->isVisible());
            // A tick that fires after Cancel must start nothing.
            a->Reloj_Action();
            QVERIFY(w.fake->programs.empty());
            QVERIFY(!w.main->Reloj_quit->isActive());
            QVERIFY(a->Descragar_btn->isEnabled());
            return;
        }
        // Stopped and fired by hand rather than waiting twelve seconds.
        a->Reloj->stop();
        a->Reloj_Action();
        QCOMPARE(w.fake->programs.size(), size_t(1));
        QCOMPARE(w.fake->programs[0].program, update_files::unpackedFolder(staging) + QStringLiteral("/Vestoria_updater.app"));
        // The updater is started once, with no arguments.
        QVERIFY(w.fake->programs[0].arguments.isEmpty());
        if (starts) {
            // A started updater arms the main window's single-shot quit timer, and the update
            // window is deleted.
            QVERIFY(w.main->Reloj_quit->isActive() && w.main->Reloj_quit->isSingleShot());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!guard);
            w.main->Reloj_quit->stop();
            // The quit action ends the program with code 0.
            w.main->Reloj_quit_Action();
            QCOMPARE(w.fake->quits, std::vector<int>{0});
        } else {
            // A failed start reports notStartedText and leaves the window as before the download.
            QCOMPARE(UpdateWindow::message(), Actualizador::notStartedText());
            QVERIFY(guard && guard->isVisible());
            QVERIFY(!w.main->Reloj_quit->isActive());
            QVERIFY(w.fake->quits.empty());
            // Back where Download can be pressed again, and pressed it fetches anew.
            QVERIFY(a->Descarga_cont->isHidden());
            QVERIFY(a->Descragar_btn->isEnabled());
            const Mensajecito *wait = vst::find<Mensajecito>();
            QVERIFY(!wait || !wait->isVisible());
            vst::find<Problema>()->close();
            QTest::mouseClick(a->Descragar_btn, Qt::LeftButton);
            QVERIFY(a->Descarga_http->isBusy());
            QVERIFY(a->Descarga_cont->isVisible());
        }
    }
};

VESTORIA_TEST(TestActualizador)
#include "tst_actualizador.moc"
