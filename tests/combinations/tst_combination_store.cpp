/*
 * Checks the combination store against a database that each test connects anew from
 * vst::test::copyOfTemplate. The tests cover saving an outfit's header and garment placements,
 * reading them back, modifying them, removing an outfit along with its events, and listing one
 * wardrobe's outfits. writesAreWholeOrNothing plants a trigger that aborts one statement of a
 * write. It then compares every row of the three outfit tables before and after, so a failure at
 * any step must roll back the steps before it and leave no transaction open.
 */
#include "Fixtures.h"
#include "TestMain.h"

#include "combinations/CombinationStore.h"
#include "combinations/EventStore.h"
#include "platform/Db.h"

#include <QTest>
#include <memory>

using combination::Failure;
using combination::Placement;

// Lets Failure be a column of writesAreWholeOrNothing_data.
Q_DECLARE_METATYPE(combination::Failure)

namespace {

combination::Header header(const QString &name, int day = 1)
{
    // The day argument sets only the modified day, so listIsTheWardrobesNewestFirst can order
    // outfits by it; the notes are derived from the name.
    return {name, QStringLiteral("notes of ") + name, vst::Date(2026, 3, day, 9, 15, 30)};
}

QStringList placementTexts(const std::vector<Placement> &rows)
{
    // Keeps the rows' order: {12, 30, 40} reads as "12@30,40".
    QStringList texts;
    for (const Placement &p : rows)
        texts << QStringLiteral("%1@%2,%3").arg(p.ropaId).arg(p.izquierda).arg(p.arriba);
    return texts;
}

} // namespace

class TestCombinationStore : public QObject {
    Q_OBJECT

    std::unique_ptr<vst::Db> db;

    // Every row of the three outfit tables, as text.
    QStringList snapshot()
    {
        // Each table is ordered by its key, and the garment rows by rowid, so two snapshots of
        // unchanged tables compare equal row for row.
        QStringList rows;
        for (const char *sql : {"SELECT * FROM combinaciones_enc ORDER BY combinacion_pk",
                                "SELECT * FROM combinaciones_det ORDER BY rowid",
                                "SELECT * FROM eventos ORDER BY evento_pk"}) {
            vst::RecordSet rs = db->select(QString::fromLatin1(sql));
            for (rs.first(); !rs.eof(); rs.next()) {
                QStringList cells;
                for (const QString &f : rs.fieldNames())
                    cells << rs.text(f);
                rows << cells.join(QLatin1Char('|'));
            }
        }
        return rows;
    }

    int count(const QString &sql, const vst::Binds &binds = {})
    {
        // Returns the first column of the result as an integer; the tests read keys and the
        // wardrobe through it, not only counts.
        vst::RecordSet rs = db->select(sql, binds);
        return int(rs.integer(rs.fieldNames().value(0)));
    }

    void trigger(const QString &when)
    {
        // The trigger aborts every statement that matches when, such as BEFORE DELETE ON eventos,
        // with the message refused.
        QVERIFY(db->execute(QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(when)));
        // Committed before the snapshot, so the trigger is part of the state the failed write must
        // return to.
        QVERIFY(db->commit());
    }

private slots:
    void init()
    {
        db = std::make_unique<vst::Db>();
        QVERIFY(db->connect(vst::test::copyOfTemplate()));
    }
    // Dropping the Db after each test means the next init starts with a new connection.
    void cleanup() { db.reset(); }

    void savedCombinationReadsBack()
    {
        // The name's leading and trailing spaces are expected back untouched, in the notes too.
        const auto saved = combination::saveNew(*db, header(QStringLiteral(" Sunday best ")), 4,
                                                {{11, 0, 0}, {12, 30, 40}, {11, 5, 5}});
        QCOMPARE(saved.failure, Failure::None);
        // The key is the new row's own.
        QCOMPARE(count(QStringLiteral("SELECT combinacion_pk FROM combinaciones_enc WHERE nombre=?"),
                       {QStringLiteral(" Sunday best ")}),
                 saved.key);
        const auto stored = combination::header(*db, saved.key);
        QVERIFY(stored);
        QCOMPARE(stored->nombre, QStringLiteral(" Sunday best "));
        QCOMPARE(stored->notas, QStringLiteral("notes of  Sunday best "));
        QCOMPARE(stored->modificado, vst::Date(2026, 3, 1, 9, 15, 30));
        QCOMPARE(count(QStringLiteral("SELECT guardarropa_fk FROM combinaciones_enc WHERE combinacion_pk=?"),
                       {saved.key}),
                 4);
        // A garment placed twice gives two rows.
        QCOMPARE(placementTexts(combination::placements(*db, saved.key)),
                 (QStringList{QStringLiteral("11@0,0"), QStringLiteral("12@30,40"), QStringLiteral("11@5,5")}));
        // saveNew must leave no transaction open once it succeeds.
        QVERIFY(!db->inTransaction());
    }

    void aFailedReadBeforeDoesNotFailTheSave()
    {
        // The failed select leaves db->error() set; saveNew must not take that earlier error as
        // its own.
        db->select(QStringLiteral("SELECT * FROM no_such_table"));
        QVERIFY(db->error());
        const auto saved = combination::saveNew(*db, header(QStringLiteral("After a failed read")), 4, {{11, 1, 2}});
        QCOMPARE(saved.failure, Failure::None);
        QVERIFY(saved.key > 0);
    }

    void modifyReplacesTheGarmentsAndKeepsTheWardrobe()
    {
        const auto saved = combination::saveNew(*db, header(QStringLiteral("Before")), 4,
                                                {{11, 0, 0}, {12, 30, 40}, {13, 50, 60}});
        const auto other = combination::saveNew(*db, header(QStringLiteral("Other")), 4, {{13, 1, 1}});
        // modify takes no wardrobe, so the stored wardrobe, 4, must survive; day 9 changes the
        // modified time.
        QCOMPARE(combination::modify(*db, saved.key, header(QStringLiteral("After"), 9), {{14, 7, 8}}), Failure::None);
        QCOMPARE(placementTexts(combination::placements(*db, saved.key)), QStringList{QStringLiteral("14@7,8")});
        // Only the modified outfit's rows are replaced; Other's row, with the same garment 13,
        // stays.
        QCOMPARE(placementTexts(combination::placements(*db, other.key)), QStringList{QStringLiteral("13@1,1")});
        const auto stored = combination::header(*db, saved.key);
        QCOMPARE(stored->nombre, QStringLiteral("After"));
        QCOMPARE(stored->modificado, vst::Date(2026, 3, 9, 9, 15, 30));
        QCOMPARE(count(QStringLiteral("SELECT guardarropa_fk FROM combinaciones_enc WHERE combinacion_pk=?"),
                       {saved.key}),
                 4);
        // With nothing placed, no garment row is left.
        QCOMPARE(combination::modify(*db, saved.key, header(QStringLiteral("Empty")), {}), Failure::None);
        QVERIFY(combination::placements(*db, saved.key).empty());
    }

    void deleteTakesTheGarmentsAndEventsWithIt()
    {
        const auto gone = combination::saveNew(*db, header(QStringLiteral("Gone")), 4, {{11, 0, 0}, {12, 1, 1}});
        const auto kept = combination::saveNew(*db, header(QStringLiteral("Kept")), 4, {{11, 2, 2}});
        QVERIFY(combination::addEvent(*db, gone.key, {QStringLiteral("Party"), QString(), vst::Date(2026, 4, 1)}));
        QVERIFY(combination::addEvent(*db, kept.key, {QStringLiteral("Dinner"), QString(), vst::Date(2026, 4, 2)}));
        // Gone and Kept each have garments and an event, so removal must pick rows by key alone.
        QCOMPARE(combination::remove(*db, gone.key), Failure::None);
        QVERIFY(!combination::header(*db, gone.key));
        QVERIFY(combination::placements(*db, gone.key).empty());
        QVERIFY(combination::events(*db, gone.key).empty());
        QVERIFY(combination::header(*db, kept.key));
        QCOMPARE(combination::placements(*db, kept.key).size(), size_t(1));
        QCOMPARE(combination::events(*db, kept.key).size(), size_t(1));
    }

    // A write that fails at any step leaves the tables as they were.
    void writesAreWholeOrNothing_data()
    {
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("write");
        QTest::addColumn<Failure>("failure");
        // The rows follow each write's steps. Refusing a later step, such as the header in delete,
        // means the earlier deletes must be undone for the snapshot to match.
        QTest::newRow("save, header") << "BEFORE INSERT ON combinaciones_enc" << "save" << Failure::HeaderInsert;
        QTest::newRow("save, garment row") << "BEFORE INSERT ON combinaciones_det" << "save" << Failure::DetailInsert;
        QTest::newRow("modify, header") << "BEFORE UPDATE ON combinaciones_enc" << "modify" << Failure::HeaderUpdate;
        QTest::newRow("modify, old rows") << "BEFORE DELETE ON combinaciones_det" << "modify" << Failure::DetailDelete;
        QTest::newRow("modify, new rows") << "BEFORE INSERT ON combinaciones_det" << "modify" << Failure::DetailInsert;
        QTest::newRow("delete, garment rows") << "BEFORE DELETE ON combinaciones_det" << "delete" << Failure::DetailDelete;
        QTest::newRow("delete, events") << "BEFORE DELETE ON eventos" << "delete" << Failure::EventDelete;
        QTest::newRow("delete, header") << "BEFORE DELETE ON combinaciones_enc" << "delete" << Failure::HeaderDelete;
    }
    void writesAreWholeOrNothing()
    {
        QFETCH(QString, refused);
        QFETCH(QString, write);
        QFETCH(Failure, failure);
        const auto saved = combination::saveNew(*db, header(QStringLiteral("Stored")), 4, {{11, 0, 0}, {12, 1, 1}});
        QVERIFY(combination::addEvent(*db, saved.key, {QStringLiteral("Party"), QString(), vst::Date(2026, 4, 1)}));
        trigger(refused);
        const QStringList before = snapshot();

        Failure result = Failure::None;
        if (write == QLatin1String("save")) {
            const auto again = combination::saveNew(*db, header(QStringLiteral("New")), 4, {{13, 2, 2}});
            // A failed save reports key 0.
            QCOMPARE(again.key, 0);
            result = again.failure;
        } else if (write == QLatin1String("modify")) {
            result = combination::modify(*db, saved.key, header(QStringLiteral("Changed")), {{13, 2, 2}});
        } else {
            result = combination::remove(*db, saved.key);
        }
        QCOMPARE(result, failure);
        QVERIFY(!combination::failureMessage(result).isEmpty());
        QVERIFY(!db->inTransaction());
        // Equal snapshots show that the steps done before the refused one were rolled back too.
        QCOMPARE(snapshot(), before);
    }

    void modifyOfAMissingCombinationWritesNothing()
    {
        const QStringList before = snapshot();
        // Key 999 matches no row; an update that changes nothing counts as HeaderUpdate, and no
        // garment rows are inserted for it.
        QCOMPARE(combination::modify(*db, 999, header(QStringLiteral("Ghost")), {{11, 0, 0}}), Failure::HeaderUpdate);
        QCOMPARE(snapshot(), before);
    }

    void listIsTheWardrobesNewestFirst()
    {
        // Saved out of order by day (5, 20, 12), so the list's order must come from modificado,
        // not from insertion.
        combination::saveNew(*db, header(QStringLiteral("March 5"), 5), 4, {});
        combination::saveNew(*db, header(QStringLiteral("Other wardrobe"), 9), 1, {});
        combination::saveNew(*db, header(QStringLiteral("March 20"), 20), 4, {});
        combination::saveNew(*db, header(QStringLiteral("March 12"), 12), 4, {});
        QStringList names;
        for (const auto &row : combination::list(*db, 4))
            names << row.nombre + QLatin1Char('|') + row.modificado;
        QCOMPARE(names, (QStringList{QStringLiteral("March 20|2026-03-20 09:15:30"),
                                     QStringLiteral("March 12|2026-03-12 09:15:30"),
                                     QStringLiteral("March 5|2026-03-05 09:15:30")}));
        // Wardrobe 2 has no outfits here, so its list is empty.
        QVERIFY(combination::list(*db, 2).empty());
    }
};

VESTORIA_TEST(TestCombinationStore)
#include "tst_combination_store.moc"
