/*
 * Exercises a store server from outside: each test posts a form to one of its paths and reads the
 * XML reply through Xml, checking confirmation words, keys and which elements are present. A
 * single server, m_server, is started once with light hashes and shared by the tests, so accounts
 * pile up. Later tests rely on accounts made earlier, such as "Atelier Nord" and "taken.name",
 * which makes the declaration order of the slots part of the contract. Some tests also open the
 * server's SQLite file directly, start servers of their own, or run the binary with arguments it
 * must refuse.
 */
#include "StandinsTestUtil.h"
#include "TestMain.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace standins_test;

namespace {

// Paths that account, collection and showroom forms are posted to; the query part is sent exactly
// as written.
const QString kLogin = QStringLiteral("/orbel/tienda_consulta.php?nada=4711");
const QString kSave = QStringLiteral("/orbel/tienda_abm_libre.php?nada=12");
const QString kCollectionQuery = QStringLiteral("/orbel/tienda_colecciones_consulta.php?nada=99");
const QString kCollectionSave = QStringLiteral("/orbel/tienda_colecciones_abm.php");
const QString kShowroom = QStringLiteral("/orbel/muestra_soft.php?nada=0");

// The thirteen elements every login reply must carry, whether the login succeeded or failed.
const char *const kAccountElements[] = {"nombre", "direccion1", "direccion2", "ciudad", "estado", "postal",
                                        "pais",   "telefono",   "fax",        "webpage", "email", "mensaje", "activa"};

// Builds the account form for "alta" or "modificacion". The address holds '<' and '&' so that XML
// escaping is checked on the way back, and direccion2 and fax are sent empty.
Form accountForm(const QString &service, const QString &user, const QString &password, const QString &name,
                 const QString &city = QStringLiteral("Lyon"), const QString &active = QStringLiteral("1"))
{
    return {{QStringLiteral("servicio"), service}, {QStringLiteral("texto_un"), user},
            {QStringLiteral("texto_ps"), password}, {QStringLiteral("nombre"), name},
            {QStringLiteral("direccion1"), QStringLiteral("1 Rue <Haute> & Co")}, {QStringLiteral("direccion2"), QString()},
            {QStringLiteral("ciudad"), city}, {QStringLiteral("estado"), QStringLiteral("Rhone")},
            {QStringLiteral("pais"), QStringLiteral("France")}, {QStringLiteral("postal"), QStringLiteral("69001")},
            {QStringLiteral("telefono"), QStringLiteral("+33 4 00 00 00")}, {QStringLiteral("fax"), QString()},
            {QStringLiteral("email"), QStringLiteral("shop@example.org")},
            {QStringLiteral("webpage"), QStringLiteral("http://shop.example.org/")}, {QStringLiteral("activa"), active}};
}

// Just the two credential fields; login and collection queries need nothing more.
Form credentials(const QString &user, const QString &password)
{
    return {{QStringLiteral("texto_un"), user}, {QStringLiteral("texto_ps"), password}};
}

// Credentials plus a collection with nine items named "<name> piece <i>". For example, "Night Sky"
// gives item 9 "Night Sky piece 9", which is read back later as item9_nombre.
Form collectionForm(const QString &user, const QString &password, const QString &name, const QString &sex,
                    const QString &active = QStringLiteral("1"))
{
    Form f = credentials(user, password);
    f << std::pair{QStringLiteral("nombre_coleccion"), name} << std::pair{QStringLiteral("texto_sx"), sex}
      << std::pair{QStringLiteral("activa"), active};
    for (int i = 1; i <= 9; ++i)
        f << std::pair{QStringLiteral("nombre_item%1").arg(i), QStringLiteral("%1 piece %2").arg(name).arg(i)};
    return f;
}

} // namespace

// Store accounts, their collection and the showroom query.
class TestStore : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before any test, so every test on m_server sees the same running server.
    void initTestCase()
    {
        // The accounts' rules are tested here; what the hashes cost, below.
        m_server.setLightHashes(true);
        // Cheap hashing has to be set before start; the hash costs themselves are checked later on
        // separate servers.
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }

    // Follows one account through creation, a login with padded fields, a modification and a
    // second login, checking each reply.
    void anAccountIsCreatedLoggedIntoTrimmedAndModified()
    {
        const Xml created(post(m_server, kSave, accountForm(QStringLiteral("alta"), QStringLiteral("maison.rive"),
                                                            QStringLiteral("s3cret-pass"), QStringLiteral("Maison Rive")))
                              .body);
        // A new account answers "alta" and a positive key.
        QVERIFY(created.ok());
        QCOMPARE(created.value("confirmacion"), QStringLiteral("alta"));
        const QString key = created.value("db_tienda_pk");
        QVERIFY(key.toLongLong() > 0);
        // The showroom test pads the key to eight digits in photo URLs, so a longer key would not
        // fit that name.
        QVERIFY(key.size() <= 8);

        // The login sends the fields as typed; the server trims them.
        const Xml login(post(m_server, kLogin, credentials(QStringLiteral("  maison.rive "), QStringLiteral(" s3cret-pass  "))).body);
        QVERIFY(login.ok());
        QCOMPARE(login.value("tienda_pk"), key);
        QCOMPARE(login.value("nombre"), QStringLiteral("Maison Rive"));
        // The '<' and '&' sent in the address come back unchanged, so the reply was escaped and
        // parsed back correctly.
        QCOMPARE(login.value("direccion1"), QStringLiteral("1 Rue <Haute> & Co"));
        QCOMPARE(login.value("ciudad"), QStringLiteral("Lyon"));
        QCOMPARE(login.value("webpage"), QStringLiteral("http://shop.example.org/"));
        QCOMPARE(login.value("activa"), QStringLiteral("1"));
        // Every account element must be present, including the empty ones.
        for (const char *e : kAccountElements)
            QVERIFY2(login.has(e), e);

        // Same user and password with a new name, a new city and activa "0". This must update the
        // existing account in place.
        const Xml modified(post(m_server, kSave, accountForm(QStringLiteral("modificacion"), QStringLiteral("maison.rive"),
                                                             QStringLiteral("s3cret-pass"), QStringLiteral("Maison Rive Gauche"),
                                                             QStringLiteral("Paris"), QStringLiteral("0")))
                               .body);
        // A successful modification answers "modifico" and keeps the original key rather than
        // making a new account.
        QCOMPARE(modified.value("confirmacion"), QStringLiteral("modifico"));
        QCOMPARE(modified.value("db_tienda_pk"), key);
        const Xml again(post(m_server, kLogin, credentials(QStringLiteral("maison.rive"), QStringLiteral("s3cret-pass"))).body);
        QCOMPARE(again.value("nombre"), QStringLiteral("Maison Rive Gauche"));
        QCOMPARE(again.value("ciudad"), QStringLiteral("Paris"));
        QCOMPARE(again.value("activa"), QStringLiteral("0"));
    }

    // User names are one whatever their case and width; control and format
    // characters are refused. Each row runs against the account "Atelier Nord" made
    // by the first row; a name taken by it logs into it.
    void userNamesAreOneWhateverTheirCaseAndWidth_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("confirmation");
        QTest::newRow("the account") << QStringLiteral("Atelier Nord") << QStringLiteral("alta");
        QTest::newRow("the same") << QStringLiteral("Atelier Nord") << QStringLiteral("cuenta usada");
        QTest::newRow("small letters") << QStringLiteral("atelier nord") << QStringLiteral("cuenta usada");
        QTest::newRow("capitals") << QStringLiteral("ATELIER NORD") << QStringLiteral("cuenta usada");
        QTest::newRow("full-width letters") << QStringLiteral("\uFF21telier Nord") << QStringLiteral("cuenta usada");
        QTest::newRow("a no-break space") << QStringLiteral("Atelier\u00A0Nord") << QStringLiteral("cuenta usada");
        QTest::newRow("a dot above an i") << QStringLiteral("Ateli\u0307er Nord") << QStringLiteral("cuenta usada");
        QTest::newRow("a control character") << QStringLiteral("Atelier\u0001Nord") << QStringLiteral("no modifico");
        QTest::newRow("a tab") << QStringLiteral("Atelier\tNord") << QStringLiteral("no modifico");
        QTest::newRow("a zero-width space") << QStringLiteral("Atelier\u200B Nord") << QStringLiteral("no modifico");
        QTest::newRow("a direction mark") << QStringLiteral("Atelier Nord\u200F") << QStringLiteral("no modifico");
        QTest::newRow("another name") << QStringLiteral("Atelier Sud") << QStringLiteral("alta");
    }

    // Each row tries to create an account with the row's user name and a password made from the
    // row's tag. For the first row, "the account", the password is "pw-the account".
    void userNamesAreOneWhateverTheirCaseAndWidth()
    {
        QFETCH(QString, user);
        QFETCH(QString, confirmation);
        const QString password = QStringLiteral("pw-%1").arg(QString::fromLatin1(QTest::currentDataTag()));
        const Xml saved(post(m_server, kSave, accountForm(QStringLiteral("alta"), user, password, QStringLiteral("Atelier"))).body);
        // Every row except the first and the last names the account the first row made, either
        // refused outright or reported as taken.
        QCOMPARE(saved.value("confirmacion"), confirmation);
        // When the name is taken, logging in with that variant and the first row's password opens
        // the first account. Its mensaje is built from that account's name, "Atelier".
        if (confirmation == QLatin1String("cuenta usada")) {
            const Xml login(post(m_server, kLogin, credentials(user, QStringLiteral("pw-the account"))).body);
            QCOMPARE(login.value("mensaje"), QStringLiteral("Welcome back, Atelier"));
        }
    }

    // A new user name is held to the rule of new forum nicknames: characters that
    // show as nothing, private-use characters and a combining mark with no letter
    // are refused, and a name that looks like the account "Atelier Nord" (made by
    // the test before) is taken.
    void userNamesFollowTheRuleOfNicknames_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("confirmation");
        QTest::newRow("a Hangul filler") << QStringLiteral("Atelier\u3164Nord") << QStringLiteral("no modifico");
        QTest::newRow("a variation selector") << QStringLiteral("Atelier Nord\uFE0F") << QStringLiteral("no modifico");
        QTest::newRow("a combining grapheme joiner") << QStringLiteral("Atelier\u034F Nord") << QStringLiteral("no modifico");
        QTest::newRow("a braille blank") << QStringLiteral("Atelier\u2800Nord") << QStringLiteral("no modifico");
        QTest::newRow("a private-use character") << QStringLiteral("Atelier Nord\uE000") << QStringLiteral("no modifico");
        QTest::newRow("a lone combining mark") << QStringLiteral("\u0301Atelier Est") << QStringLiteral("no modifico");
        QTest::newRow("a Cyrillic A") << QStringLiteral("\u0410telier Nord") << QStringLiteral("cuenta usada");
        QTest::newRow("a capital I for the l") << QStringLiteral("AteIier Nord") << QStringLiteral("cuenta usada");
        QTest::newRow("another name") << QStringLiteral("Atelier Ouest") << QStringLiteral("alta");
    }

    // Same shape as the test before, without the follow-up login; the "Atelier Nord" account
    // already exists from that test.
    void userNamesFollowTheRuleOfNicknames()
    {
        QFETCH(QString, user);
        QFETCH(QString, confirmation);
        const Xml saved(post(m_server, kSave, accountForm(QStringLiteral("alta"), user, QStringLiteral("pw-rule"), QStringLiteral("A"))).body);
        QCOMPARE(saved.value("confirmacion"), confirmation);
    }

    // The account "taken.name" with "first-pass" is created here, once, before the rows run.
    // aFailedLoginAnswersKeyZeroWithEveryElement later relies on it too.
    void refusalsCarryEveryElement_data()
    {
        QTest::addColumn<Form>("form");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("confirmation");
        post(m_server, kSave, accountForm(QStringLiteral("alta"), QStringLiteral("taken.name"), QStringLiteral("first-pass"),
                                          QStringLiteral("First")));
        QTest::newRow("taken name") << accountForm(QStringLiteral("alta"), QStringLiteral("taken.name"),
                                                   QStringLiteral("other-pass"), QStringLiteral("Second"))
                                    << kSave << "cuenta usada";
        // Correct user, wrong password: the modification must be refused, not applied.
        QTest::newRow("modification with a wrong password")
            << accountForm(QStringLiteral("modificacion"), QStringLiteral("taken.name"), QStringLiteral("wrong-pass"),
                           QStringLiteral("Hijack"))
            << kSave << "no modifico";
        QTest::newRow("modification of no account")
            << accountForm(QStringLiteral("modificacion"), QStringLiteral("nobody.here"), QStringLiteral("whatever"),
                           QStringLiteral("X"))
            << kSave << "no modifico";
        QTest::newRow("name too short") << accountForm(QStringLiteral("alta"), QStringLiteral("abc"), QStringLiteral("long-pass"),
                                                       QStringLiteral("X"))
                                        << kSave << "no modifico";
        // "baja" is not one of the services the other tests use; it is refused like any other
        // failure.
        QTest::newRow("unknown service") << accountForm(QStringLiteral("baja"), QStringLiteral("taken.name"),
                                                        QStringLiteral("first-pass"), QStringLiteral("X"))
                                         << kSave << "no modifico";
        QTest::newRow("collection with a wrong password")
            << collectionForm(QStringLiteral("taken.name"), QStringLiteral("wrong-pass"), QStringLiteral("C"), QStringLiteral("M"))
            << kCollectionSave << "coleccion no modificada";
        // Right credentials, but the sex code "X" is refused. Elsewhere in this file collections
        // use "M" and the showroom "H" and "M".
        QTest::newRow("collection of another sex code")
            << collectionForm(QStringLiteral("taken.name"), QStringLiteral("first-pass"), QStringLiteral("C"), QStringLiteral("X"))
            << kCollectionSave << "coleccion no modificada";
    }

    // Whatever the refusal, the reply is still HTTP 200 with well-formed XML, the expected
    // confirmation, and db_tienda_pk present and equal to "0".
    void refusalsCarryEveryElement()
    {
        QFETCH(Form, form);
        QFETCH(QString, path);
        QFETCH(QString, confirmation);
        const auto reply = post(m_server, path, form);
        QCOMPARE(reply.status, 200);
        const Xml xml(reply.body);
        QVERIFY(xml.ok());
        QCOMPARE(xml.value("confirmacion"), confirmation);
        QVERIFY(xml.has("db_tienda_pk"));
        QCOMPARE(xml.value("db_tienda_pk"), QStringLiteral("0"));
        // The first account was not changed by any of them.
        const Xml login(post(m_server, kLogin, credentials(QStringLiteral("taken.name"), QStringLiteral("first-pass"))).body);
        QCOMPARE(login.value("nombre"), QStringLiteral("First"));
    }

    void aFailedLoginAnswersKeyZeroWithEveryElement_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        // The password differs only in the case of its last letter, so passwords are compared
        // case-sensitively, unlike user names.
        QTest::newRow("wrong password") << "taken.name" << "first-pasS";
        QTest::newRow("unknown user") << "no.such.user" << "first-pass";
        // Empty user and password must also fail in the normal way.
        QTest::newRow("empty") << "" << "";
    }

    // A failed login still answers every account element, with tienda_pk "0".
    void aFailedLoginAnswersKeyZeroWithEveryElement()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        const Xml xml(post(m_server, kLogin, credentials(user, password)).body);
        QVERIFY(xml.ok());
        QCOMPARE(xml.value("tienda_pk"), QStringLiteral("0"));
        for (const char *e : kAccountElements)
            QVERIFY2(xml.has(e), e);
    }

    // The demo stores have no password: none opens them, and a first start makes no
    // password hash (two at the full cost were a quarter of a fresh server's work).
    void theDemoStoresOpenToNoPassword()
    {
        // Both demo users are tried with an empty password and with "x"; each of the four logins
        // must fail with key "0".
        for (const QString &user : {QStringLiteral("atelier.marisol"), QStringLiteral("sastreria.norte")})
            for (const QString &password : {QString(), QStringLiteral("x")})
                QCOMPARE(Xml(post(m_server, kLogin, credentials(user, password)).body).value("tienda_pk"), QStringLiteral("0"));
        // A named connection keeps this one apart from any other connection in the test.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo-stores"));
        // The handle is dropped before removeDatabase, because Qt warns if a connection is removed
        // while still in use.
        const auto forget = qScopeGuard([&db] {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("demo-stores"));
        });
        db.setDatabaseName(m_server.dataDir() + QStringLiteral("/vestoria-server.sqlite"));
        // Opened read-only, so the running shared server's file is not touched.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT username, password_hash FROM accounts WHERE username IN "
                                      "('atelier.marisol', 'sastreria.norte')")));
        int stores = 0;
        for (; q.next(); ++stores)
            QVERIFY2(q.value(1).toString().isEmpty(), qPrintable(q.value(0).toString()));
        // Counting the rows makes sure both demo accounts exist; otherwise the empty-hash loop
        // could pass over zero rows.
        QCOMPARE(stores, 2);
    }

    // Creates "casa.luna", saves and changes its "M" collection, checks the showroom shows it,
    // then deactivates it.
    void aCollectionIsSavedReturnedAndShownInTheShowroom()
    {
        const QString user = QStringLiteral("casa.luna"), password = QStringLiteral("luna-pass");
        const Xml account(post(m_server, kSave, accountForm(QStringLiteral("alta"), user, password, QStringLiteral("Casa Luna"))).body);
        const QString key = account.value("db_tienda_pk");
        QVERIFY(key.toLongLong() > 0);

        // Before any collection is saved, the query succeeds for the account, giving its key, but
        // does not answer "coleccion ok".
        const Xml before(post(m_server, kCollectionQuery, credentials(user, password)).body);
        QVERIFY(before.ok());
        QVERIFY(before.value("confirmacion") != QStringLiteral("coleccion ok"));
        QCOMPARE(before.value("tienda_pk"), key);

        // The first save for an account answers "alta coleccion"; a later save answers "coleccion
        // modificada".
        const Xml saved(post(m_server, kCollectionSave, collectionForm(user, password, QStringLiteral("Night Sky"), QStringLiteral("M"))).body);
        QCOMPARE(saved.value("confirmacion"), QStringLiteral("alta coleccion"));
        QCOMPARE(saved.value("db_tienda_pk"), key);

        // The padded user name is trimmed here just as it is at login.
        const Xml back(post(m_server, kCollectionQuery, credentials(QStringLiteral(" casa.luna "), password)).body);
        QCOMPARE(back.value("confirmacion"), QStringLiteral("coleccion ok"));
        QCOMPARE(back.value("tienda_pk"), key);
        QCOMPARE(back.value("nombre_coleccion"), QStringLiteral("Night Sky"));
        QCOMPARE(back.value("sexo"), QStringLiteral("M"));
        QCOMPARE(back.value("activa"), QStringLiteral("1"));
        QCOMPARE(back.value("item9_nombre"), QStringLiteral("Night Sky piece 9"));

        const Xml changed(post(m_server, kCollectionSave, collectionForm(user, password, QStringLiteral("Dawn"), QStringLiteral("M"))).body);
        QCOMPARE(changed.value("confirmacion"), QStringLiteral("coleccion modificada"));
        QCOMPARE(Xml(post(m_server, kCollectionQuery, credentials(user, password)).body).value("nombre_coleccion"),
                 QStringLiteral("Dawn"));

        // The newest collection of the side is the one the showroom shows.
        const Xml showroom(post(m_server, kShowroom, {{QStringLiteral("texto_sx"), QStringLiteral("M")}}).body);
        QCOMPARE(showroom.value("nombre_tienda"), QStringLiteral("Casa Luna"));
        QCOMPARE(showroom.value("nombre_coleccion"), QStringLiteral("Dawn"));
        QCOMPARE(showroom.value("tienda_webpage"), QStringLiteral("http://shop.example.org/"));
        QCOMPARE(showroom.value("item4_nombre"), QStringLiteral("Dawn piece 4"));
        // Pads the key to eight digits for the file name. For example, key "17" gives
        // tienda_00000017_item_00000004.jpg on m_server's address.
        const QString key8 = key.rightJustified(8, QLatin1Char('0'));
        QCOMPARE(showroom.value("item4_foto_url"),
                 m_server.url(QStringLiteral("/orbel/archivos/tienda_%1_item_00000004.jpg").arg(key8)).toString());
        // No artwork was uploaded for this store yet: no brand address.
        QCOMPARE(showroom.value("tienda_marca"), QString());

        // An inactive collection leaves the showroom to the one before it.
        post(m_server, kCollectionSave, collectionForm(user, password, QStringLiteral("Dawn"), QStringLiteral("M"), QStringLiteral("0")));
        const Xml after(post(m_server, kShowroom, {{QStringLiteral("texto_sx"), QStringLiteral("M")}}).body);
        QVERIFY(after.value("nombre_tienda") != QStringLiteral("Casa Luna"));
    }

    // "H" and "M" have demo collections; "Z" has none, but the reply must still carry all of the
    // elements.
    void theShowroomAnswersTwentyTwoElementsForEachSide_data()
    {
        QTest::addColumn<QString>("sex");
        QTest::addColumn<bool>("demo");
        QTest::newRow("men") << "H" << true;
        QTest::newRow("women") << "M" << true;
        QTest::newRow("unknown code") << "Z" << false;
    }

    void theShowroomAnswersTwentyTwoElementsForEachSide()
    {
        QFETCH(QString, sex);
        QFETCH(bool, demo);
        const Xml xml(post(m_server, kShowroom, {{QStringLiteral("texto_sx"), sex}}).body);
        QVERIFY(xml.ok());
        // Four store elements plus a name and a photo URL for each of nine items: 4 + 9 × 2 = 22.
        QStringList names = {QStringLiteral("nombre_tienda"), QStringLiteral("nombre_coleccion"),
                             QStringLiteral("tienda_webpage"), QStringLiteral("tienda_marca")};
        for (int i = 1; i <= 9; ++i)
            names << QStringLiteral("item%1_nombre").arg(i) << QStringLiteral("item%1_foto_url").arg(i);
        QCOMPARE(names.size(), 22);
        for (const QString &n : names)
            QVERIFY2(xml.has(n.toUtf8().constData()), qPrintable(n));
        // Only the sides with a demo collection name a store; for "Z" nombre_tienda is empty.
        QCOMPARE(!xml.value("nombre_tienda").isEmpty(), demo);
        if (!demo)
            return;
        // The demo store's pictures are there to download, as JPEG.
        for (const char *e : {"tienda_marca", "item1_foto_url", "item9_foto_url"}) {
            const QUrl url(xml.value(e));
            QCOMPARE(url.port(), m_server.makerUrl().port());
            const auto picture = StandinServer::fetch(url);
            QCOMPARE(picture.status, 200);
            QVERIFY(picture.body.startsWith("\xFF\xD8\xFF"));
        }
    }

    // Passwords are kept only as Argon2id hashes: at libsodium's interactive cost
    // (64 MB, two passes) on a server as it runs for real, at the least cost only on
    // one started with --test-controls --light-hashes; without --test-controls that
    // setting is refused and the server does not start.
    void passwordsAreStoredOnlyAsSlowHashes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("stored"); // the hash's parameters; empty: refused
        QTest::newRow("as it runs") << QStringList() << QByteArray("$argon2id$v=19$m=65536,t=2,p=1$");
        QTest::newRow("light, for the tests") << QStringList{QStringLiteral("--light-hashes")}
                                              << QByteArray("$argon2id$v=19$m=8,t=1,p=1$");
    }

    // Runs a server of its own with this row's arguments, creates "hash.check", checks that login
    // works, stops the server, and then inspects the stored file.
    void passwordsAreStoredOnlyAsSlowHashes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, stored);
        StandinServer server;
        server.setExtraArguments(arguments);
        QVERIFY(server.start());
        const QString password = QStringLiteral("Unmistakable-Passphrase-42");
        post(server, kSave, accountForm(QStringLiteral("alta"), QStringLiteral("hash.check"), password, QStringLiteral("Hash")));
        QCOMPARE(Xml(post(server, kLogin, credentials(QStringLiteral("hash.check"), password)).body).value("nombre"),
                 QStringLiteral("Hash"));
        // The server is stopped, with exit code 0, before its files are read, so that what it
        // wrote is on disk.
        QCOMPARE(server.stop(), 0);
        // Nowhere in the file or its write-ahead log is the password itself.
        QByteArray bytes;
        // SQLite in WAL mode may still hold recent writes in the "-wal" file. A file that fails to
        // open is simply skipped.
        for (const char *suffix : {"", "-wal"}) {
            QFile file(server.dataDir() + QStringLiteral("/vestoria-server.sqlite") + QLatin1String(suffix));
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll();
        }
        // The non-empty check makes sure the search actually looked at data before concluding the
        // password is absent.
        QVERIFY(!bytes.isEmpty() && !bytes.contains(password.toUtf8()));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("hash-check"));
        const auto forget = qScopeGuard([&db] {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("hash-check"));
        });
        db.setDatabaseName(server.dataDir() + QStringLiteral("/vestoria-server.sqlite"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT password_hash FROM accounts WHERE username = 'hash.check'")) && q.next());
        const QByteArray hash = q.value(0).toByteArray();
        // The stored hash must begin with the row's Argon2id parameters: m=65536 KiB (64 MB) with
        // t=2 as it runs for real, or m=8 with t=1 when light.
        QVERIFY2(hash.startsWith(stored), hash.constData());
    }

    void lightHashesAreOnlyForTheTestControls_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("why");
        QTest::newRow("without the test controls")
            << QStringList{QStringLiteral("--data"), QStringLiteral("DIR"), QStringLiteral("--light-hashes")}
            << QByteArray("--light-hashes is only for --test-controls");
        // The user's own data folder would keep the cheap hashes for later real runs.
        QTest::newRow("without a data folder of the test's own")
            << QStringList{QStringLiteral("--test-controls"), QStringLiteral("--light-hashes")}
            << QByteArray("--light-hashes needs --data DIR");
    }

    // Runs the binary directly and expects it to refuse its arguments: exit code 2 and the row's
    // reason on stderr.
    void lightHashesAreOnlyForTheTestControls()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, why);
        QTemporaryDir dir;
        // The placeholder "DIR" in the arguments is replaced with a temporary folder owned by this
        // test.
        arguments.replaceInStrings(QStringLiteral("DIR"), dir.path());
        // Should the refusal fail, the server's default folder is still one of this test's.
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME and XDG_DATA_HOME point at a temporary folder, so any default data folder the
        // server picks lies inside it.
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(StandinServer::binaryPath(), QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
        // If the server does not exit within the time left, it is killed and waited for, so no
        // process outlives the failed check.
        const bool ended = p.waitForFinished(vst::test::entryTimeLeftMs());
        if (!ended) {
            p.kill();
            p.waitForFinished(vst::test::entryTimeLeftMs());
        }
        QVERIFY(ended);
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // Exit code 2 with a normal exit marks the refusal, as opposed to a crash.
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().contains(why));
    }

private:
    // Shared by every test on the class, and started in initTestCase; accounts made by one test
    // stay there for the tests after it.
    StandinServer m_server;
};

VESTORIA_TEST(TestStore)
#include "tst_store.moc"
