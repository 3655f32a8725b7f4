/*
 * Checks the SQL text that the placard strip and the garment grid build, and what those queries
 * return from a fresh copy of the template database. init connects a new vst::Db to that copy and
 * cleanup drops it, so rows written by one test never reach the next. The text tests compare
 * strip::placardQuery and grid::garmentQuery with exact strings, spacing included. The order tests
 * change rows, commit, run the query with the wardrobe key (and placard key) bound as text, and
 * read one column or field of the result in row order.
 */
#include "Fixtures.h"
#include "TestMain.h"

#include "main_window/GarmentGrid.h"
#include "main_window/PlacardStrip.h"
#include "platform/Db.h"

#include <QTest>

namespace {

// Walks the record set from first to eof and gathers the integer of one column, so the list keeps
// the query's ORDER BY; an empty result gives an empty list.
QList<qint64> column(vst::RecordSet rs, const QString &name)
{
    QList<qint64> values;
    for (rs.first(); !rs.eof(); rs.next())
        values << rs.integer(name);
    return values;
}

} // namespace

class TestQueries : public QObject {
    Q_OBJECT

    std::unique_ptr<vst::Db> connection;
    vst::Db &db() { return *connection; }

    // A failed statement is recorded as a test failure carrying the database's own message. The
    // check returns only from exec, so the calling test goes on to its next step.
    void exec(const QString &sql, const QVariantList &binds = {})
    {
        QVERIFY2(db().execute(sql, binds), qPrintable(db().errorMessage()));
    }

private slots:
    void init()
    {
        // A new connection on a new copy for each test, so every test starts from the template's
        // rows whatever the last one changed.
        connection = std::make_unique<vst::Db>();
        QVERIFY(db().connect(vst::test::copyOfTemplate()));
    }
    void cleanup() { connection.reset(); }

    void placardQueryText_data()
    {
        QTest::addColumn<QString>("sexo");
        QTest::addColumn<QString>("order");
        // Only "H" sorts by placard.hombre; every other code, including "*", sorts by
        // placard.mujer. Ties then follow guardarropas_det.orden.
        QTest::newRow("man's wardrobe") << QStringLiteral("H") << QStringLiteral("ORDER BY placard.hombre DESC ,guardarropas_det.orden");
        QTest::newRow("woman's wardrobe") << QStringLiteral("M") << QStringLiteral("ORDER BY placard.mujer DESC ,guardarropas_det.orden");
        QTest::newRow("no wardrobe row") << QStringLiteral("*") << QStringLiteral("ORDER BY placard.mujer DESC ,guardarropas_det.orden");
    }
    void placardQueryText()
    {
        QFETCH(QString, sexo);
        QFETCH(QString, order);
        // The doubled spaces before JOIN and after WHERE are part of the expected text, so any
        // change to the query's spacing fails here.
        QCOMPARE(strip::placardQuery(sexo),
                 QStringLiteral("SELECT placard.placard_pk,placard.nombre,placard.hombre,placard.mujer,"
                                "placard.amazon_nodo,placard.notas FROM guardarropas_det  JOIN placard  WHERE  "
                                "placard.placard_pk=guardarropas_det.placard_fk AND guardarropas_det.guardarropa_fk=? "
                                "AND guardarropas_det.visible='1' ")
                     + order);
    }

    void garmentQueryText_data()
    {
        QTest::addColumn<bool>("verano");
        QTest::addColumn<bool>("media");
        QTest::addColumn<bool>("invierno");
        QTest::addColumn<QString>("condition");
        // One "col='1' or" is added per ticked season, always in the order verano, media,
        // invierno, and closed by 'False'. For example, mid season alone gives "(media='1' or
        // 'False' )", and none ticked gives "( 'False' )".
        QTest::newRow("all three") << true << true << true
                                   << QStringLiteral("(verano='1' or media='1' or invierno='1' or  'False' )");
        QTest::newRow("mid season") << false << true << false << QStringLiteral("(media='1' or  'False' )");
        QTest::newRow("summer and winter") << true << false << true
                                           << QStringLiteral("(verano='1' or invierno='1' or  'False' )");
        QTest::newRow("none") << false << false << false << QStringLiteral("( 'False' )");
    }
    void garmentQueryText()
    {
        QFETCH(bool, verano);
        QFETCH(bool, media);
        QFETCH(bool, invierno);
        QFETCH(QString, condition);
        QCOMPARE(grid::garmentQuery(verano, media, invierno),
                 QStringLiteral("SELECT * FROM ropa WHERE guardarropa_fk=? and placard_fk=? and ") + condition
                     + QStringLiteral(" ORDER BY puntaje DESC, ropa_pk DESC"));
    }

    // Wardrobe 2 shows every placard; the sex code decides which come first.
    void placardOrder_data()
    {
        QTest::addColumn<QString>("sexo");
        QTest::addColumn<QList<qint64>>("first");
        QTest::addColumn<QList<qint64>>("last");
        QTest::newRow("H: men's first, by the wardrobe's order")
            << QStringLiteral("H") << QList<qint64>{26, 4, 1} << QList<qint64>{57, 58};
        // Lower-case "h" is expected to sort exactly as "H", and "*" exactly as "M".
        QTest::newRow("h, in lower case, as H") << QStringLiteral("h") << QList<qint64>{26, 4, 1} << QList<qint64>{57, 58};
        QTest::newRow("M: women's first") << QStringLiteral("M") << QList<qint64>{59, 40, 63} << QList<qint64>{37, 38};
        QTest::newRow("*: as a woman's") << QStringLiteral("*") << QList<qint64>{59, 40, 63} << QList<qint64>{37, 38};
    }
    void placardOrder()
    {
        QFETCH(QString, sexo);
        QFETCH(QList<qint64>, first);
        QFETCH(QList<qint64>, last);
        // Makes every placard of wardrobe 2 visible before hiding placard 3, so the count below
        // does not depend on which rows the template hides. Both updates are committed before the
        // select runs.
        exec(QStringLiteral("UPDATE guardarropas_det SET visible=1 WHERE guardarropa_fk=2"));
        // One hidden placard, and an order of the wardrobe's own that puts Hats last among the men's.
        exec(QStringLiteral("UPDATE guardarropas_det SET visible=0 WHERE guardarropa_fk=2 AND placard_fk=3"));
        QVERIFY(db().commit());
        const QList<qint64> keys = column(db().select(strip::placardQuery(sexo), {QStringLiteral("2")}),
                                          QStringLiteral("placard_pk"));
        QVERIFY2(!db().error(), qPrintable(db().errorMessage()));
        // Wardrobe 2 lists 40 placards in the template; hiding placard 3 leaves 39.
        QCOMPARE(keys.size(), 40 - 1); // every placard but the hidden one
        QCOMPARE(keys.mid(0, first.size()), first);
        QCOMPARE(keys.mid(keys.size() - last.size()), last);
        QVERIFY(!keys.contains(3));
    }

    // With orden 999999, placard 26 sorts after every other placard of wardrobe 1. It leaves the
    // head of the list, where it stood before the "H" order case, so placard 4 comes first and 26
    // comes last of the 17.
    void placardOrderFollowsTheWardrobe()
    {
        // Wardrobe 1 (a man's) shows only the men's placards; moving Hats to the end moves its icon.
        exec(QStringLiteral("UPDATE guardarropas_det SET orden=999999 WHERE guardarropa_fk=1 AND placard_fk=26"));
        QVERIFY(db().commit());
        const QList<qint64> keys = column(db().select(strip::placardQuery(QStringLiteral("H")), {QStringLiteral("1")}),
                                          QStringLiteral("placard_pk"));
        QCOMPARE(keys.size(), 17);
        QCOMPARE(keys.first(), 4);
        QCOMPARE(keys.last(), 26);
    }

    void garmentOrderAndSeasons_data()
    {
        QTest::addColumn<bool>("verano");
        QTest::addColumn<bool>("media");
        QTest::addColumn<bool>("invierno");
        QTest::addColumn<QStringList>("names");
        // Score first (an empty score after every scored garment, even one scored 0),
        // then the newer key.
        QTest::newRow("all seasons") << true << true << true
                                     << QStringList{QStringLiteral("coat 5"), QStringLiteral("shirt 3 newer"),
                                                    QStringLiteral("shirt 3"), QStringLiteral("scarf 0"),
                                                    QStringLiteral("old, no score")};
        QTest::newRow("mid season only") << false << true << false
                                         << QStringList{QStringLiteral("shirt 3 newer"), QStringLiteral("scarf 0")};
        QTest::newRow("summer") << true << false << false
                                << QStringList{QStringLiteral("shirt 3"), QStringLiteral("old, no score")};
        QTest::newRow("winter") << false << false << true
                                << QStringList{QStringLiteral("coat 5"), QStringLiteral("scarf 0")};
        // No season ticked gives the always-false condition, so nothing is returned.
        QTest::newRow("no season ticked") << false << false << false << QStringList{};
    }
    void garmentOrderAndSeasons()
    {
        QFETCH(bool, verano);
        QFETCH(bool, media);
        QFETCH(bool, invierno);
        QFETCH(QStringList, names);
        // Inserts one garment with the given wardrobe, placard, seasons and score. An empty
        // QVariant binds NULL as the score.
        const auto add = [this](int wardrobe, int placard, const char *name, int v, int m, int i, const QVariant &score) {
            exec(QStringLiteral("INSERT INTO ropa (guardarropa_fk, placard_fk, nombre, verano, media, invierno, puntaje) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 {wardrobe, placard, QString::fromUtf8(name), v, m, i, score});
        };
        // The expected lists show a NULL score sorted after a score of 0. Between the two garments
        // scored 3, the later insert comes first by ropa_pk DESC.
        add(1, 5, "old, no score", 1, 0, 0, QVariant());
        add(1, 5, "shirt 3", 1, 0, 0, 3);
        add(1, 5, "scarf 0", 0, 1, 1, 0);
        add(1, 5, "coat 5", 0, 0, 1, 5);
        add(1, 5, "shirt 3 newer", 0, 1, 0, 3);
        // These two rows match every season but sit on another placard or another wardrobe, so the
        // bound keys 1 and 5 must keep them out of every case.
        add(1, 6, "another placard", 1, 1, 1, 5);
        add(2, 5, "another wardrobe", 1, 1, 1, 5);
        QVERIFY(db().commit());

        vst::RecordSet rs = db().select(grid::garmentQuery(verano, media, invierno), {QStringLiteral("1"), QStringLiteral("5")});
        QVERIFY2(!db().error(), qPrintable(db().errorMessage()));
        QStringList got;
        for (rs.first(); !rs.eof(); rs.next())
            got << rs.text(QStringLiteral("nombre"));
        QCOMPARE(got, names);
    }
};

VESTORIA_TEST(TestQueries)
#include "tst_queries.moc"
