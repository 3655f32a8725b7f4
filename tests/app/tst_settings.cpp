/*
 * Tests how Vestoria loads its settings from the configuracion row of a copied template database,
 * how saveSettings writes them back, and how garment picture paths are built. Each test gets its
 * own database copy in init. exec edits that file through a separate connection and commits it.
 * start then builds a fresh Vestoria, connects App().Db and loads the first configuracion row, so
 * a test must call start after any exec whose effect it checks. FakeSeams collects the messages
 * that would be shown, so tests can check that none or exactly one appeared.
 */
#include "FakeSeams.h"
#include "Fixtures.h"
#include "TestMain.h"
#include "core/Vestoria.h"

#include <QTest>

class TestSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<Vestoria> vestoria;
    QString path;

    void start()
    {
        // Destroys the previous instance before building the next, so two Vestoria objects never
        // exist at once; App() refers to the newest one, as initialValues checks.
        vestoria.reset();
        vestoria = std::make_unique<Vestoria>();
        App().Db = std::make_unique<vst::Db>();
        QVERIFY(App().Db->connect(path));
        // loadSettings reads Configuracion_recordset, so the select and the move to its first row
        // must come before it.
        App().Configuracion_recordset = App().Db->select(QStringLiteral("select * from configuracion"));
        App().Configuracion_recordset.first();
        App().loadSettings();
    }
    void exec(const QString &sql, const QVariantList &binds = {})
    {
        // A separate connection that commits, so the connection made later in start sees the
        // change.
        vst::Db db;
        QVERIFY(db.connect(path));
        QVERIFY(db.execute(sql, binds));
        QVERIFY(db.commit());
    }

private slots:
    // A fresh copy for every test keeps one test's writes out of the next.
    void init() { path = vst::test::copyOfTemplate(); }
    void cleanup() { vestoria.reset(); }

    void initialValues()
    {
        Vestoria v;
        QVERIFY(!v.Db);
        QCOMPARE(v.Guardarropa_id, 0);
        QVERIFY(v.Sexo.isEmpty());
        QVERIFY(!v.Autoactualiza);
        QVERIFY(!v.Autoupdate_fecha);
        QVERIFY(v.Icono_placard.empty());
        QCOMPARE(&App(), &v);
    }

    void currentWardrobe_data()
    {
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("sexo");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("nick");
        // An empty key loads as id 0 with sexo "*" and empty name and nick; a key with no matching
        // row (9) keeps its id but gets the same fallbacks.
        QTest::newRow("empty key: no wardrobe yet") << QVariant() << 0 << QStringLiteral("*") << QString() << QString();
        QTest::newRow("row 2, trimmed") << QVariant(2) << 2 << QStringLiteral("H") << QStringLiteral("Weekend")
                                        << QStringLiteral("nick2");
        QTest::newRow("row 5") << QVariant(5) << 5 << QStringLiteral("M") << QStringLiteral("Women - Second Wardrobe")
                               << QStringLiteral("vozorozad");
        QTest::newRow("key without a row") << QVariant(9) << 9 << QStringLiteral("*") << QString() << QString();
    }
    void currentWardrobe()
    {
        QFETCH(QVariant, key);
        QFETCH(int, id);
        QFETCH(QString, sexo);
        QFETCH(QString, nombre);
        QFETCH(QString, nick);
        exec(QStringLiteral("UPDATE configuracion SET guardarropa_fk=?"), {key});
        // Only row 2 gets padded values, so the "row 2, trimmed" case checks that loading trims
        // them, for example "  Weekend " becomes "Weekend".
        exec(QStringLiteral("UPDATE guardarropas SET nombre=?, sexo=?, nick_name=?, nick_password=? WHERE guardarropa_pk='2'"),
             {QStringLiteral("  Weekend "), QStringLiteral(" H"), QStringLiteral("nick2 "), QStringLiteral(" pw2 ")});
        start();
        QCOMPARE(App().Guardarropa_id, id);
        QCOMPARE(App().Sexo, sexo);
        QCOMPARE(App().Guardarropa_nombre, nombre);
        QCOMPARE(App().Nick_name, nick);
        // Only row 2's password is set here, so it is the only row whose password is checked.
        if (id == 2)
            QCOMPARE(App().Nick_password, QStringLiteral("pw2"));
    }

    void textSettingsAreTrimmed()
    {
        exec(QStringLiteral("UPDATE configuracion SET clima_pais=?, clima_ciudad=?, clima_grados=?, regalado_por=?, "
                            "tienda_username=?, tienda_password=?, autoactualiza=?, autoupdate_fecha=?"),
             {QStringLiteral(" Chile "), QStringLiteral("Santiago "), QStringLiteral(" C"), QStringLiteral("For you "),
              QStringLiteral(" anna"), QStringLiteral("secret "), 1, vst::Date(2026, 11, 30).sqlText()});
        start();
        QCOMPARE(App().Clima_pais, QStringLiteral("Chile"));
        QCOMPARE(App().Clima_ciudad, QStringLiteral("Santiago"));
        QCOMPARE(App().Clima_grados, QStringLiteral("C"));
        QCOMPARE(App().Regalado_por, QStringLiteral("For you"));
        QCOMPARE(App().Tienda_username, QStringLiteral("anna"));
        QCOMPARE(App().Tienda_password, QStringLiteral("secret"));
        QVERIFY(App().Autoactualiza);
        QCOMPARE(App().Autoupdate_fecha, std::optional<vst::Date>(vst::Date(2026, 11, 30)));
    }

    void savedSettingIsWrittenAsGivenAndLoadedTrimmed()
    {
        start();
        vst::test::FakeSeams fake;
        const auto loadedDate = App().Autoupdate_fecha;
        // The template's autoupdate_fecha loads as 2000-01-01; that value is kept to compare
        // against after the save.
        QCOMPARE(loadedDate, std::optional<vst::Date>(vst::Date(2000, 1, 1)));
        App().Regalado_por = QStringLiteral("To Ana ");
        // The callback sets columns on the configuracion record. The second call passes true
        // instead of false, and neither call shows a message.
        QVERIFY(App().saveSettings([](vst::RecordSet &c) { c.setText(QStringLiteral("regalado_por"), App().Regalado_por); },
                                   false));
        App().saveSettings([](vst::RecordSet &c) { c.setDate(QStringLiteral("autoupdate_fecha"), vst::today()); }, true);
        QVERIFY(fake.messages.isEmpty());
        vst::Db db;
        QVERIFY(db.connect(path));
        vst::RecordSet c = db.select(QStringLiteral("select * from configuracion"));
        // The stored text keeps its trailing space; trimming happens only when settings are
        // loaded, as the second start shows.
        QCOMPARE(c.text(QStringLiteral("regalado_por")), QStringLiteral("To Ana "));
        QCOMPARE(c.date(QStringLiteral("autoupdate_fecha")), std::optional<vst::Date>(vst::today()));
        QCOMPARE(App().Autoupdate_fecha, loadedDate); // seen by App only at the next start
        start();
        QCOMPARE(App().Regalado_por, QStringLiteral("To Ana"));
    }

    void failedSaveShowsTheMessageOnce()
    {
        start();
        vst::test::FakeSeams fake;
        App().Sexo = QStringLiteral("M");
        App().Guardarropa_id = 4;
        const bool ok = App().saveSettings(
            [](vst::RecordSet &c) {
                c.setText(QStringLiteral("sexo"), App().Sexo);
                // A column that does not exist makes the save fail after sexo was set, so both the
                // false result and the single error message are checked.
                c.setInteger(QStringLiteral("no_such_column"), App().Guardarropa_id);
            },
            true);
        QVERIFY(!ok);
        QCOMPARE(fake.messages, QStringList{QStringLiteral("¡ERROR! ¡No se pudo actualizar la configuracion!")});
        QCOMPARE(App().Guardarropa_id, 4); // App keeps the new value for this run
    }

    void garmentPictureNames_data()
    {
        QTest::addColumn<qint64>("key");
        QTest::addColumn<QString>("name");
        // The key is zero-padded to eight digits, so 42 becomes ropa_m_00000042.
        QTest::newRow("7") << qint64(7) << QStringLiteral("ropa_m_00000007");
        QTest::newRow("42") << qint64(42) << QStringLiteral("ropa_m_00000042");
        QTest::newRow("99999999") << qint64(99999999) << QStringLiteral("ropa_m_99999999");
    }
    void garmentPictureNames()
    {
        QFETCH(qint64, key);
        QFETCH(QString, name);
        Vestoria v;
        v.Directorio = QStringLiteral("/data/Vestoria");
        QCOMPARE(v.garmentPicturePath(QStringLiteral("mini"), key), QStringLiteral("/data/Vestoria/Cloth_database/mini/") + name);
        // The grandes folder uses "_g_" where mini uses "_m_", for example ropa_g_00000042 for key
        // 42.
        QCOMPARE(v.garmentPicturePath(QStringLiteral("grandes"), key),
                 QStringLiteral("/data/Vestoria/Cloth_database/grandes/") + QString(name).replace(QStringLiteral("_m_"), QStringLiteral("_g_")));
    }
};

VESTORIA_TEST(TestSettings)
#include "tst_settings.moc"
