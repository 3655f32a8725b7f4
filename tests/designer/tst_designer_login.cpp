// The designer's saved login: the name in the configuration row, the password in
// the keyring (a fake one here), never in the database.
#include "TestMain.h"
#include "WardrobeFixture.h"

#include "core/DesignerLogin.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestDesignerLogin : public QObject {
    Q_OBJECT

    WardrobeFixture w;

    QString column(const char *name) const
    {
        const QStringList v = w.onFile(u"SELECT COALESCE(%1, '') FROM configuracion"_s.arg(QLatin1String(name)));
        return v.value(0);
    }
    // Start-up again on the same file, then the designer window's first need of
    // the password.
    void reload()
    {
        start();
        designer_login::readPassword();
    }
    void start()
    {
        App().Configuracion_recordset = App().Db->select(u"select * from configuracion"_s);
        App().Configuracion_recordset.first();
        App().Tienda_username.clear();
        App().Tienda_password.clear();
        designer_login::load();
    }

private slots:
    void init() { w.start(1); }
    void cleanup() { w.finish(); }

    void savedInTheKeyring()
    {
        QVERIFY(designer_login::remember(u"maria"_s, u"pw1234"_s));
        QCOMPARE(column("tienda_username"), u"maria"_s);
        QCOMPARE(column("tienda_password"), QString());
        QCOMPARE(w.fake->keyring[QLatin1String(designer_login::keyringKey)], u"pw1234"_s);
        reload();
        QCOMPARE(App().Tienda_username, u"maria"_s);
        QCOMPARE(App().Tienda_password, u"pw1234"_s);
    }

    // The start does not wait on the keyring (it may be locked, and ask for its
    // password): it is read when the designer window first needs it, and once.
    void keyringReadWhenFirstNeeded()
    {
        QVERIFY(designer_login::remember(u"maria"_s, u"pw1234"_s));
        const int before = w.fake->keyringReads;
        start();
        QCOMPARE(w.fake->keyringReads, before);
        QCOMPARE(App().Tienda_username, u"maria"_s);
        QCOMPARE(App().Tienda_password, QString());
        designer_login::readPassword();
        QCOMPARE(w.fake->keyringReads, before + 1);
        QCOMPARE(App().Tienda_password, u"pw1234"_s);
        designer_login::readPassword();
        QCOMPARE(w.fake->keyringReads, before + 1);
    }

    void noUserNameNoPassword()
    {
        w.fake->keyring[QLatin1String(designer_login::keyringKey)] = u"stale"_s;
        const int before = w.fake->keyringReads;
        reload();
        QCOMPARE(App().Tienda_username, QString());
        QCOMPARE(App().Tienda_password, QString());
        QCOMPARE(w.fake->keyringReads, before); // nothing to ask for
    }

    void notRememberedWithoutAKeyring()
    {
        w.fake->keyringAnswers = false;
        QVERIFY(designer_login::remember(u"maria"_s, u"pw1234"_s));
        QCOMPARE(App().Tienda_password, u"pw1234"_s); // for this run
        QCOMPARE(column("tienda_password"), QString());
        reload();
        QCOMPARE(App().Tienda_username, u"maria"_s);
        QCOMPARE(App().Tienda_password, QString()); // typed again
    }

    void movedOutOfAnOldFile_data()
    {
        QTest::addColumn<bool>("keyring");
        QTest::newRow("keyring") << true;
        QTest::newRow("no keyring") << false;
    }
    void movedOutOfAnOldFile()
    {
        QFETCH(bool, keyring);
        w.fake->keyringAnswers = keyring;
        w.exec(u"UPDATE configuracion SET tienda_username = ?, tienda_password = ?"_s, {u"old"_s, u" oldpw "_s});
        reload();
        QCOMPARE(App().Tienda_username, u"old"_s);
        QCOMPARE(App().Tienda_password, u"oldpw"_s);
        QCOMPARE(column("tienda_password"), QString()); // out of the database either way
        QCOMPARE(w.fake->keyring.count(QLatin1String(designer_login::keyringKey)) == 1, keyring);
        reload();
        QCOMPARE(App().Tienda_password, keyring ? u"oldpw"_s : QString());
    }
};

VESTORIA_TEST(TestDesignerLogin)
#include "tst_designer_login.moc"
