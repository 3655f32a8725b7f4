// The main window's statements on a garment's row: the move to another placard and
// the deletion, with what each leaves behind when it fails.

#include "Fixtures.h"
#include "TestMain.h"

#include "garments/GarmentStore.h"
#include "platform/Db.h"

#include <QColor>
#include <QSqlQuery>
#include <QTest>
#include <memory>

using garment_store::Change;

// Lets the data table hold a Change column and lets moveAndRemove QFETCH it.
Q_DECLARE_METATYPE(garment_store::Change)

namespace {

// Every garment starts on placard kFrom; kTo differs from it so that a move shows in the lines
// rows() returns.
constexpr qint64 kFrom = 59;
constexpr qint64 kTo = 40;

} // namespace

class TestGarmentStore : public QObject {
    Q_OBJECT

    std::unique_ptr<vst::Db> db;
    // Set by init: garment is the row each case changes, and other is the row that must stay
    // untouched and later proves the connection still stores a change.
    qint64 garment = 0;
    qint64 other = 0;

    // Inserts on placard kFrom in wardrobe 4 and commits at once; gives -1 when the insert returns
    // no key or the commit fails, and init rejects that.
    qint64 addGarment(const QString &name)
    {
        const auto key = db->insert(QStringLiteral("ropa"), {{QStringLiteral("placard_fk"), kFrom},
                                                             {QStringLiteral("guardarropa_fk"), 4},
                                                             {QStringLiteral("nombre"), name}});
        return key && db->commit() ? *key : -1;
    }

    // Every garment row as "key|placard|name", read through a connection of its own.
    QStringList rows() const
    {
        // A connection of its own sees only committed rows, so a change left open on db cannot
        // pass for a stored one.
        vst::Db reader;
        if (!reader.connect(db->path()))
            return {QStringLiteral("no connection")};
        QStringList out;
        vst::RecordSet rs = reader.select(QStringLiteral("SELECT ropa_pk, placard_fk, nombre FROM ropa ORDER BY ropa_pk"));
        // This marker is what moveAndRemove expects to read while the table is renamed.
        if (!rs.isValid())
            return {QStringLiteral("unreadable")};
        for (; !rs.eof(); rs.next())
            out << QStringLiteral("%1|%2|%3").arg(rs.text(QStringLiteral("ropa_pk")), rs.text(QStringLiteral("placard_fk")),
                                                   rs.text(QStringLiteral("nombre")));
        return out;
    }

    // The ways a statement on a garment fails, each made on the database first.
    void damage(const QString &how)
    {
        // The damage uses the connection the statements run on, because foreign_keys is set per
        // connection.
        QSqlDatabase &c = db->connection();
        QSqlQuery q(c);
        if (how == QLatin1String("damaged table")) {
            // The table is not where the statements look for it: every one fails.
            QVERIFY(q.exec(QStringLiteral("ALTER TABLE ropa RENAME TO ropa_damaged")));
        } else if (how == QLatin1String("refused change")) {
            // A BEFORE trigger raising ABORT makes the statement itself fail, before any commit.
            QVERIFY(q.exec(QStringLiteral(
                "CREATE TRIGGER refuse_update BEFORE UPDATE ON ropa BEGIN SELECT RAISE(ABORT, 'refused'); END")));
            QVERIFY(q.exec(QStringLiteral(
                "CREATE TRIGGER refuse_delete BEFORE DELETE ON ropa BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        } else if (how == QLatin1String("failed commit")) {
            // Each change leaves a dangling reference that the commit refuses.
            QVERIFY(q.exec(QStringLiteral("PRAGMA foreign_keys=ON")));
            // The deferred check runs only at commit: the UPDATE or DELETE succeeds and only the
            // commit is refused.
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE keeper (ropa_fk INTEGER REFERENCES ropa(ropa_pk) "
                                          "DEFERRABLE INITIALLY DEFERRED)")));
            QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER dangle_update AFTER UPDATE ON ropa BEGIN "
                                          "INSERT INTO keeper VALUES (999999); END")));
            // OLD.ropa_pk is the key of the row just deleted, so this reference dangles too.
            QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER dangle_delete AFTER DELETE ON ropa BEGIN "
                                          "INSERT INTO keeper VALUES (OLD.ropa_pk); END")));
        }
    }

private slots:
    // Each test starts on a fresh copy of the template database holding two committed garments on
    // kFrom.
    void init()
    {
        db = std::make_unique<vst::Db>();
        QVERIFY(db->connect(vst::test::copyOfTemplate()));
        garment = addGarment(QStringLiteral("Coat"));
        other = addGarment(QStringLiteral("Hat"));
        QVERIFY(garment > 0 && other > 0);
    }
    void cleanup() { db.reset(); }

    void moveAndRemove_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("missingKey");
        QTest::addColumn<Change>("result");
        // Five rows per operation: a success, a key with no row, and three kinds of damage that
        // must each give Failed.
        for (const bool move : {true, false}) {
            const char *op = move ? "move: " : "remove: ";
            QTest::newRow(qPrintable(QString::fromLatin1(op) + QStringLiteral("done"))) << move << QString() << false
                                                                                          << Change::Done;
            QTest::newRow(qPrintable(QString::fromLatin1(op) + QStringLiteral("missing row")))
                << move << QString() << true << Change::Missing;
            QTest::newRow(qPrintable(QString::fromLatin1(op) + QStringLiteral("damaged table")))
                << move << QStringLiteral("damaged table") << false << Change::Failed;
            QTest::newRow(qPrintable(QString::fromLatin1(op) + QStringLiteral("refused change")))
                << move << QStringLiteral("refused change") << false << Change::Failed;
            QTest::newRow(qPrintable(QString::fromLatin1(op) + QStringLiteral("failed commit")))
                << move << QStringLiteral("failed commit") << false << Change::Failed;
        }
    }
    void moveAndRemove()
    {
        QFETCH(bool, move);
        QFETCH(QString, damage);
        QFETCH(bool, missingKey);
        QFETCH(Change, result);
        // Taken before the damage, because after the rename rows() cannot read the table.
        const QStringList before = rows();
        this->damage(damage);
        // other + 1000 lies well past both keys init made, so the statement finds no row.
        const qint64 key = missingKey ? other + 1000 : garment;

        const Change got = move ? garment_store::moveToPlacard(*db, key, kTo) : garment_store::remove(*db, key);
        QCOMPARE(got, result);

        // The renamed table must read as unreadable; renaming it back lets the comparison and the
        // follow-up move below read it.
        if (damage == QLatin1String("damaged table")) {
            QCOMPARE(rows(), QStringList{QStringLiteral("unreadable")});
            QVERIFY(QSqlQuery(db->connection()).exec(QStringLiteral("ALTER TABLE ropa_damaged RENAME TO ropa")));
        }
        // Only Done may change rows: with garment 1, "1|59|Coat" becomes "1|40|Coat" on a move or
        // disappears on a remove; Missing and Failed must leave the snapshot exactly as it was.
        QStringList expected = before;
        if (result == Change::Done) {
            const QString coat = QStringLiteral("%1|%2|Coat").arg(garment).arg(kFrom);
            QVERIFY(expected.contains(coat));
            if (move)
                expected.replace(expected.indexOf(coat), QStringLiteral("%1|%2|Coat").arg(garment).arg(kTo));
            else
                expected.removeAll(coat);
        }
        QCOMPARE(rows(), expected); // the other garment is always untouched

        // A failure does not stay on the connection: the next change is stored.
        QSqlQuery(db->connection()).exec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_update"));
        // Only the update triggers are dropped, since the follow-up is a move; IF EXISTS makes
        // both drops harmless in the cases that never created them.
        QSqlQuery(db->connection()).exec(QStringLiteral("DROP TRIGGER IF EXISTS dangle_update"));
        // The move runs on the connection that just failed, and it must be visible to the separate
        // connection rows() opens.
        QCOMPARE(garment_store::moveToPlacard(*db, other, kTo), Change::Done);
        QVERIFY(rows().contains(QStringLiteral("%1|%2|Hat").arg(other).arg(kTo)));
    }

    // The UPDATE of a Modify refused by the database itself: nothing stays open on
    // the connection, and the next Modify is stored by its own commit.
    void aRefusedModifyLeavesNoTransactionOpen()
    {
        const QStringList before = rows();
        damage(QStringLiteral("refused change"));
        garment_store::Garment g;
        g.nombre = QStringLiteral("Long coat");
        g.verano = true;
        g.colour = QColor(10, 20, 30);
        g.guardarropa = 4;
        QCOMPARE(garment_store::modifyPending(*db, garment, g), garment_store::Outcome::Failed);
        QVERIFY(!db->inTransaction());
        QCOMPARE(rows(), before);

        QVERIFY(QSqlQuery(db->connection()).exec(QStringLiteral("DROP TRIGGER refuse_update")));
        // A Modify takes two calls: modifyPending runs the UPDATE and keepPending commits it.
        QCOMPARE(garment_store::modifyPending(*db, other, g), garment_store::Outcome::Stored);
        QVERIFY(garment_store::keepPending(*db));
        QVERIFY(!db->inTransaction());
        // Only other's name changes and both keep placard kFrom; Coat shows nothing of the refused
        // attempt.
        QCOMPARE(rows(), (QStringList{QStringLiteral("%1|%2|Coat").arg(garment).arg(kFrom),
                                      QStringLiteral("%1|%2|Long coat").arg(other).arg(kFrom)}));
    }

    void nonPositiveKeysAreMissing()
    {
        const QStringList before = rows();
        // Zero and a negative key answer Missing from both operations, not Failed.
        for (const qint64 key : {qint64(0), qint64(-1)}) {
            QCOMPARE(garment_store::moveToPlacard(*db, key, kTo), Change::Missing);
            QCOMPARE(garment_store::remove(*db, key), Change::Missing);
        }
        QCOMPARE(rows(), before);
    }
};

VESTORIA_TEST(TestGarmentStore)
#include "tst_garment_store.moc"
