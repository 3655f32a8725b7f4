/*
 * Checks what the template database holds before any user data is added: row counts per table, the
 * settings row, the seeded wardrobes and sections, the section rows each wardrobe gets, and which
 * tables declare AUTOINCREMENT. The single Db member is connected once in initTestCase to the path
 * copyOfTemplate returns. The slots after it only read through that member, so they do not depend
 * on each other's order. The keys helper reduces a query to the integers of its first column so
 * that whole key lists can be compared at once.
 */
#include "Fixtures.h"
#include "TestMain.h"
#include "platform/Db.h"

#include <QTest>

using vst::Db;
using vst::RecordSet;

class TestTemplate : public QObject {
    Q_OBJECT

    Db db;

    // Reads the first selected column of every row as an integer, in the order the query returns
    // them, so the caller's ORDER BY sets the list order; a query that matches no rows gives an
    // empty list.
    QList<qint64> keys(const QString &sql, const QVariantList &binds = {})
    {
        QList<qint64> out;
        for (RecordSet rs = db.select(sql, binds); !rs.eof(); rs.next())
            out << rs.value(rs.fieldNames().first()).toLongLong();
        return out;
    }

private slots:
    // If initTestCase fails, QtTest runs none of the other slots, so a missing or unreadable
    // template is reported once here.
    void initTestCase() { QVERIFY(db.connect(vst::test::copyOfTemplate())); }

    void rowCounts_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("rows");
        // The template carries exactly one settings row and the seeded wardrobes and sections,
        // while the tables for the user's own garments, combinations and events start empty.
        QTest::newRow("configuracion") << QStringLiteral("configuracion") << 1;
        QTest::newRow("guardarropas") << QStringLiteral("guardarropas") << 6;
        QTest::newRow("placard") << QStringLiteral("placard") << 40;
        QTest::newRow("guardarropas_det") << QStringLiteral("guardarropas_det") << 240;
        QTest::newRow("ropa") << QStringLiteral("ropa") << 0;
        QTest::newRow("combinaciones_enc") << QStringLiteral("combinaciones_enc") << 0;
        QTest::newRow("combinaciones_det") << QStringLiteral("combinaciones_det") << 0;
        QTest::newRow("eventos") << QStringLiteral("eventos") << 0;
    }
    void rowCounts()
    {
        QFETCH(QString, table);
        QFETCH(int, rows);
        // The table name is joined into the text rather than bound, because a bind can carry a
        // value but not an identifier.
        QCOMPARE(db.select(QStringLiteral("SELECT * FROM ") + table).count(), rows);
    }

    void settingsRowStartsWithoutAWardrobe()
    {
        RecordSet c = db.select(QStringLiteral("select * from configuracion"));
        QCOMPARE(c.text(QStringLiteral("db_version")), QStringLiteral("1.6"));
        // Zero in guardarropa_fk is how the settings row says that no wardrobe has been chosen
        // yet.
        QCOMPARE(c.integer(QStringLiteral("guardarropa_fk")), 0);
        // A null QString and an empty one compare equal, so each of these columns passes whether
        // it is empty or NULL.
        for (const char *empty : {"clima_pais", "clima_ciudad", "clima_grados", "tienda_username", "tienda_password"})
            QCOMPARE(c.text(QLatin1String(empty)), QString());
        // Trimmed first, so a value made only of blanks fails just as an empty one does.
        QVERIFY(!c.text(QStringLiteral("regalado_por")).trimmed().isEmpty());
        // A date is required only when autoactualiza is set; with it off, the date column is not
        // looked at.
        if (c.boolean(QStringLiteral("autoactualiza")))
            QVERIFY(c.date(QStringLiteral("autoupdate_fecha")).has_value());
    }

    void wardrobeSeedRows()
    {
        const QStringList names = {QStringLiteral("Men - First Wardrobe"),   QStringLiteral("Men - Second Wardrobe"),
                                   QStringLiteral("Men - Third Wardrobe"),   QStringLiteral("Women - First Wardrobe"),
                                   QStringLiteral("Women - Second Wardrobe"), QStringLiteral("Women - Third Wardrobe")};
        RecordSet rs = db.select(QStringLiteral("SELECT * FROM guardarropas ORDER BY guardarropa_pk"));
        // The index and the record set advance together, so row i must be the wardrobe with key i
        // + 1; rows 0 to 2 are the men's wardrobes and rows 3 to 5 the women's.
        for (int i = 0; i < 6; ++i, rs.next()) {
            QCOMPARE(rs.integer(QStringLiteral("guardarropa_pk")), i + 1);
            QCOMPARE(rs.text(QStringLiteral("nombre")), names[i]);
            const bool man = i < 3;
            QCOMPARE(rs.text(QStringLiteral("sexo")), man ? QStringLiteral("H") : QStringLiteral("M"));
            QCOMPARE(rs.text(QStringLiteral("imagen")), man ? QStringLiteral("responsabilidad") : QStringLiteral("voluptuosidad"));
            QCOMPARE(rs.text(QStringLiteral("nick_name")), QStringLiteral("vozorozad"));
            QCOMPARE(rs.text(QStringLiteral("nick_password")), QStringLiteral("vozorozad"));
        }
    }

    void sectionKeysPerSide()
    {
        // Men's sections: 17 keys. Women's: 40 to 64 without 52 and 53, which is 23 keys. Together
        // 17 + 23 = 40, the whole placard table, so no section is flagged for both sides or for
        // neither.
        const QList<qint64> man = {1, 2, 3, 4, 5, 6, 7, 26, 27, 28, 29, 30, 32, 33, 34, 37, 38};
        QList<qint64> woman;
        for (int k = 40; k <= 64; ++k)
            if (k != 52 && k != 53)
                woman << k;
        QCOMPARE(keys(QStringLiteral("SELECT placard_pk FROM placard WHERE hombre=? AND mujer=? ORDER BY placard_pk"),
                      {QStringLiteral("1"), QStringLiteral("0")}),
                 man);
        QCOMPARE(keys(QStringLiteral("SELECT placard_pk FROM placard WHERE hombre=? AND mujer=? ORDER BY placard_pk"),
                      {QStringLiteral("0"), QStringLiteral("1")}),
                 woman);
    }

    void sectionValues_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("node");
        QTest::addColumn<int>("order");
        // An empty name skips the name comparison and an order of -1 skips the order comparison;
        // the node is compared on every row.
        QTest::newRow("1") << 1 << QString() << QStringLiteral("1045844") << -1;
        QTest::newRow("3") << 3 << QStringLiteral("Sweaters") << QStringLiteral("1045668") << -1;
        QTest::newRow("28") << 28 << QStringLiteral("Accessories") << QStringLiteral("1046522") << -1;
        QTest::newRow("41") << 41 << QStringLiteral("Sweaters") << QStringLiteral("1044456") << -1;
        QTest::newRow("47") << 47 << QStringLiteral("Accessories") << QStringLiteral("1046282") << -1;
        QTest::newRow("59") << 59 << QStringLiteral("Designer Tops") << QStringLiteral("14166101%2c14055341") << 105100;
        QTest::newRow("60") << 60 << QStringLiteral("Hats") << QStringLiteral("1046304") << 110650;
        QTest::newRow("61") << 61 << QStringLiteral("Boots") << QStringLiteral("1044832") << 109400;
        QTest::newRow("62") << 62 << QStringLiteral("Dress Suits") << QStringLiteral("1044460") << 107700;
        QTest::newRow("63") << 63 << QStringLiteral("Tops") << QStringLiteral("14292471") << 105300;
        QTest::newRow("64") << 64 << QStringLiteral("Short Shoes") << QStringLiteral("1044778") << 109300;
    }
    void sectionValues()
    {
        QFETCH(int, key);
        QFETCH(QString, name);
        QFETCH(QString, node);
        QFETCH(int, order);
        RecordSet rs = db.select(QStringLiteral("SELECT * FROM placard WHERE placard_pk=?"), {QString::number(key)});
        QCOMPARE(rs.count(), 1);
        if (!name.isEmpty())
            QCOMPARE(rs.text(QStringLiteral("nombre")), name);
        // The name must be non-empty even on rows where its exact value is not checked.
        QVERIFY(!rs.text(QStringLiteral("nombre")).isEmpty());
        QCOMPARE(rs.text(QStringLiteral("amazon_nodo")), node);
        if (order >= 0)
            QCOMPARE(rs.integer(QStringLiteral("orden")), order);
    }

    void wardrobeSectionsFollowTheSeedRule()
    {
        // Wardrobes 1 to 3 are compared against the hombre flag and wardrobes 4 to 6 against the
        // mujer flag.
        for (int w = 1; w <= 6; ++w) {
            const QString side = w <= 3 ? QStringLiteral("hombre") : QStringLiteral("mujer");
            // Visible exactly where the section belongs to the wardrobe's side.
            RecordSet wrong = db.select(
                QStringLiteral("SELECT * FROM guardarropas_det d, placard p WHERE d.placard_fk=p.placard_pk AND d.guardarropa_fk=? AND d.visible<>p.%1").arg(side),
                {QString::number(w)});
            // Checked first because an invalid record set could also report a count of 0 and let
            // the next comparison pass for the wrong reason.
            QVERIFY(wrong.isValid());
            QCOMPARE(wrong.count(), 0);
            // One row per section, inserted in section order, carrying its name and order.
            RecordSet rows = db.select(
                QStringLiteral("SELECT d.orden AS o, p.orden AS po, d.nombre AS dn, p.nombre AS pn FROM guardarropas_det d, placard p "
                               "WHERE d.placard_fk=p.placard_pk AND d.guardarropa_fk=? ORDER BY d.guardarropa_det_pk"),
                {QString::number(w)});
            // 40 rows for each wardrobe is one per section; over six wardrobes this is the 240
            // rows that rowCounts expects.
            QCOMPARE(rows.count(), 40);
            // Starting from -1 lets the first order value pass. Requiring each later value to be
            // strictly larger means insertion order and section order agree, with no two rows
            // sharing an order.
            qint64 previous = -1;
            for (; !rows.eof(); rows.next()) {
                QCOMPARE(rows.integer(QStringLiteral("o")), rows.integer(QStringLiteral("po")));
                QCOMPARE(rows.text(QStringLiteral("dn")), rows.text(QStringLiteral("pn")));
                QVERIFY(rows.integer(QStringLiteral("o")) > previous);
                previous = rows.integer(QStringLiteral("o"));
            }
        }
    }

    void keysAutoincrement()
    {
        // Reads each table's CREATE statement and keeps the tables whose text contains
        // AUTOINCREMENT.
        RecordSet rs = db.select(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='table'"));
        QStringList autoinc;
        for (; !rs.eof(); rs.next())
            if (rs.text(QStringLiteral("sql")).contains(QLatin1String("AUTOINCREMENT")))
                autoinc << rs.text(QStringLiteral("name"));
        // Sorted so that the order of the rows in sqlite_master does not affect the comparison.
        autoinc.sort();
        QCOMPARE(autoinc, (QStringList{QStringLiteral("combinaciones_enc"), QStringLiteral("eventos"),
                                       QStringLiteral("guardarropas"), QStringLiteral("guardarropas_det"),
                                       QStringLiteral("ropa")}));
    }
};

VESTORIA_TEST(TestTemplate)
#include "tst_template.moc"
