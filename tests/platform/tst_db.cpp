/*
 * Exercises vst::Db and RecordSet against a fresh copy of the template database for each test. It
 * covers how bound values compare, how keys are handed out, how text and dates are stored, how an
 * edited row is written back, and how the error flag behaves over a round of statements ending in
 * commit or rollback. It also covers locking by a second connection and the refusal to write once
 * a damaged page has been met. Changes count only after commit, and a second Db on the same path
 * shows what another connection would see.
 */
#include "Fixtures.h"
#include "TestMain.h"
#include "platform/Db.h"

#include <QFile>
#include <QTest>

using vst::Db;
using vst::RecordSet;

class TestDb : public QObject {
    Q_OBJECT

    std::unique_ptr<Db> db;

    // Inserts one summer garment and returns its new key, or -1 when the insert yields none.
    qint64 addGarment(const QString &placard, const QString &name = QStringLiteral("g"))
    {
        auto key = db->insert(QStringLiteral("ropa"), {{QStringLiteral("placard_fk"), placard},
                                                       {QStringLiteral("nombre"), name},
                                                       {QStringLiteral("verano"), 1},
                                                       {QStringLiteral("media"), 0},
                                                       {QStringLiteral("invierno"), 0}});
        // The -1 can never equal a real key, so a failed insert shows up in the QCOMPARE checks
        // that expect keys 1 and 2.
        return key.value_or(-1);
    }

private slots:
    void init()
    {
        db = std::make_unique<Db>();
        QVERIFY(db->connect(vst::test::copyOfTemplate()));
    }
    void cleanup() { db.reset(); }

    // The conventions every statement of the program relies on.
    void conventions_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("binds");
        QTest::addColumn<QStringList>("names"); // garment names found, in order

        // Rows have placard_fk 5 and 40. Compared as text, "5" > "39" and "40" > "39", so nothing
        // would match. Compared as numbers, only 5 < 39 matches.
        QTest::newRow("quoted key compares as a number (<)")
            << QStringLiteral("SELECT nombre FROM ropa WHERE placard_fk<? ORDER BY ropa_pk")
            << QVariantList{QStringLiteral("39")} << QStringList{QStringLiteral("five")};
        // As text both "5" and "40" exceed "38". As numbers only 40 does, so a match of just
        // "forty" proves numeric comparison.
        QTest::newRow("quoted key compares as a number (>)")
            << QStringLiteral("SELECT nombre FROM ropa WHERE placard_fk>? ORDER BY ropa_pk")
            << QVariantList{QStringLiteral("38")} << QStringList{QStringLiteral("forty")};
        QTest::newRow("table name in another case, quoted key")
            << QStringLiteral("SELECT * from ROPA where ropa_pk=?") << QVariantList{QStringLiteral("2")}
            << QStringList{QStringLiteral("forty")};
        // Both rows were added with verano 1, so the text bind "1" must match them as a true
        // boolean.
        QTest::newRow("boolean true tested with '1'")
            << QStringLiteral("SELECT nombre FROM ropa WHERE verano=? ORDER BY ropa_pk")
            << QVariantList{QStringLiteral("1")} << QStringList{QStringLiteral("five"), QStringLiteral("forty")};
        // Every row has media 0, so "1" must match none.
        QTest::newRow("boolean false matches nothing true")
            << QStringLiteral("SELECT nombre FROM ropa WHERE media=?") << QVariantList{QStringLiteral("1")}
            << QStringList{};
    }
    void conventions()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, binds);
        QFETCH(QStringList, names);
        // The template's ropa table starts empty, so the keys start at 1.
        QCOMPARE(addGarment(QStringLiteral("5"), QStringLiteral("five")), 1);
        QCOMPARE(addGarment(QStringLiteral("40"), QStringLiteral("forty")), 2);
        QVERIFY(db->commit());
        RecordSet rs = db->select(sql, binds);
        QVERIFY(rs.isValid());
        QStringList found;
        // The field name is looked up in any case, so "NOMBRE" reads the nombre column.
        for (rs.first(); !rs.eof(); rs.next())
            found << rs.text(QStringLiteral("NOMBRE"));
        QCOMPARE(found, names);
    }

    void newKeyIsLargerThanEveryEarlierOne()
    {
        addGarment(QStringLiteral("1"));
        const qint64 second = addGarment(QStringLiteral("1"));
        // The largest key is deleted before the next insert, so a new key greater than it shows
        // that keys are not reused.
        QVERIFY(db->execute(QStringLiteral("DELETE FROM ropa WHERE ropa_pk=?"), {second}));
        const qint64 third = addGarment(QStringLiteral("1"));
        QVERIFY(db->commit());
        QVERIFY(third > second);
        RecordSet rs = db->select(QStringLiteral("select ropa_pk from ropa"));
        // The last row must hold the third key.
        rs.last();
        QCOMPARE(rs.integer(QStringLiteral("ropa_pk")), third);
    }

    void versionTextStaysText()
    {
        RecordSet c = db->select(QStringLiteral("select * from configuracion"));
        c.edit();
        // A version written as text must read back exactly as written.
        c.setText(QStringLiteral("db_version"), QStringLiteral("1.0"));
        QVERIFY(c.update());
        QVERIFY(db->commit());
        RecordSet again = db->select(QStringLiteral("select * from configuracion"));
        QCOMPARE(again.text(QStringLiteral("db_version")), QStringLiteral("1.0"));
    }

    void datesSortInDateOrder()
    {
        const QList<vst::Date> dates = {vst::Date(2026, 2, 3, 9, 5, 0), vst::Date(1999, 12, 31, 23, 59, 59),
                                        vst::Date(2026, 11, 1, 0, 0, 0), vst::Date(2026, 2, 3, 10, 0, 0)};
        for (int i = 0; i < dates.size(); ++i) {
            // Dates are stored as sqlText, so ORDER BY on the column sorts them in date order.
            auto key = db->insert(QStringLiteral("eventos"), {{QStringLiteral("nombre"), QString::number(i)},
                                                               {QStringLiteral("fecha"), dates[i].sqlText()}});
            QVERIFY(key);
        }
        QVERIFY(db->commit());
        RecordSet rs = db->select(QStringLiteral("SELECT * FROM eventos ORDER BY fecha DESC"));
        QStringList order;
        // No first() call here: a fresh select already stands on its first row.
        for (; !rs.eof(); rs.next()) {
            order << rs.text(QStringLiteral("nombre"));
            QVERIFY(rs.date(QStringLiteral("fecha")).has_value());
        }
        // Newest first: 2026-11-01 (2), then 2026-02-03 10:00 (3), then 09:05 (0), then 1999 (1).
        QCOMPARE(order, (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("1")}));
        rs.first();
        QCOMPARE(*rs.date(QStringLiteral("fecha")), dates[2]);
    }

    void editedRowIsWrittenBackWithFieldsInAnyCase()
    {
        addGarment(QStringLiteral("3"));
        addGarment(QStringLiteral("4"));
        QVERIFY(db->commit());
        RecordSet rs = db->select(QStringLiteral("SELECT * FROM ropa"));
        // Moves from the first row to the second, whose key is 2, as checked below.
        rs.next();
        rs.edit();
        // Field names in mixed or upper case must still match the columns when the row is written
        // back.
        rs.setInteger(QStringLiteral("Rojo"), 200);
        rs.setBoolean(QStringLiteral("INVIERNO"), true);
        QVERIFY(rs.update());
        QVERIFY(db->commit());
        QCOMPARE(rs.integer(QStringLiteral("rojo")), 200); // the snapshot follows the edit
        RecordSet check = db->select(QStringLiteral("SELECT * FROM ropa WHERE invierno=?"), {QStringLiteral("1")});
        QCOMPARE(check.count(), 1);
        QCOMPARE(check.integer(QStringLiteral("ropa_pk")), 2);
        QCOMPARE(check.integer(QStringLiteral("rojo")), 200);
    }

    void valuesAreBoundNotSpliced()
    {
        // Quotes, a statement separator and a comment marker must be stored and matched as plain
        // text.
        const QString hostile = QStringLiteral("x'); DROP TABLE ropa; --");
        addGarment(QStringLiteral("1"), hostile);
        QVERIFY(db->commit());
        RecordSet rs = db->select(QStringLiteral("SELECT * FROM ropa WHERE nombre=?"), {hostile});
        QCOMPARE(rs.count(), 1);
        QCOMPARE(rs.text(QStringLiteral("nombre")), hostile);
    }

    void errorFlagCoversTheWholeRound()
    {
        QVERIFY(!db->execute(QStringLiteral("UPDATE no_such_table SET a=?"), {1}));
        QVERIFY(db->execute(QStringLiteral("UPDATE configuracion SET notas=?"), {QStringLiteral("n")}));
        // One failed step anywhere in the round makes commit report failure, even though the
        // successful update was committed.
        QVERIFY(!db->commit());
        QVERIFY(db->error()); // a failed step is an error even though the commit itself went through
        // A new round after commit starts with the flag cleared.
        QVERIFY(db->execute(QStringLiteral("UPDATE configuracion SET notas=?"), {QStringLiteral("m")}));
        QVERIFY(db->commit());
        QVERIFY(!db->error());
    }

    void aFailedReadDoesNotFailALaterChange()
    {
        // A failed read sets error() but does not count against the next commit.
        QVERIFY(!db->select(QStringLiteral("SELECT * FROM no_such_table")).isValid());
        QVERIFY(db->error());
        QVERIFY(db->execute(QStringLiteral("UPDATE configuracion SET notas=?"), {QStringLiteral("n")}));
        QVERIFY(db->commit());
        QVERIFY(!db->error());
    }

    void rollbackLeavesTheFileAsCommitted()
    {
        QVERIFY(db->execute(QStringLiteral("UPDATE configuracion SET db_version=?"), {QStringLiteral("1.9")}));
        db->rollback();
        RecordSet c = db->select(QStringLiteral("select * from configuracion"));
        // The template's stored version is still there, because the uncommitted change was rolled
        // back.
        QCOMPARE(c.text(QStringLiteral("db_version")), QStringLiteral("1.6"));
    }

    void connectsOnlyAnExistingDatabase()
    {
        const QString folder = vst::test::newFolder();
        Db missing;
        // A missing path is refused rather than created as a new database.
        QVERIFY(!missing.connect(folder + QStringLiteral("/none.rsd")));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/none.rsd"))); // never created
        const QString junk = folder + QStringLiteral("/junk.rsd");
        // A file with content that is not a database must also be refused and leave error() set.
        QVERIFY(vst::test::writeFile(junk, QByteArray("this is not a database, just some text\n").repeated(50)));
        Db notADb;
        QVERIFY(!notADb.connect(junk));
        QVERIFY(notADb.error());
    }

    // Another connection writing to the file: this one is told it is busy, and
    // may write again once the other has finished. Other failures are not busy.
    void anotherWriterMakesTheFileBusy()
    {
        const int wait = Db::busyTimeout();
        // With the timeout at zero during connect, this connection's attempts on a locked file
        // fail at once. The old value is put back for the connections made later.
        Db::setBusyTimeout(0);
        Db mine;
        QVERIFY(mine.connect(db->path()));
        Db::setBusyTimeout(wait);
        QVERIFY(mine.canWrite());
        QVERIFY(!mine.busy());
        // The fixture's connection holds an uncommitted write, which locks the file against this
        // one.
        QVERIFY(db->execute(QStringLiteral("UPDATE configuracion SET notas=?"), {QStringLiteral("other")}));
        QVERIFY(!mine.canWrite());
        QVERIFY(mine.busy());
        QVERIFY(!mine.execute(QStringLiteral("UPDATE configuracion SET notas=?"), {QStringLiteral("mine")}));
        QVERIFY(mine.busy());
        // Rolling back this connection's failed attempt and committing the other releases the
        // lock.
        mine.rollback();
        QVERIFY(db->commit());
        QVERIFY(mine.canWrite());
        QVERIFY(!mine.busy());
        // A bad table is an error but not busy, so busy() marks lock conflicts only.
        QVERIFY(!mine.select(QStringLiteral("SELECT * FROM no_such_table")).isValid());
        QVERIFY(mine.error());
        QVERIFY(!mine.busy());
        RecordSet c = mine.select(QStringLiteral("select * from configuracion"));
        QCOMPARE(c.text(QStringLiteral("notas")), QStringLiteral("other")); // the probe changed nothing
    }

    void fieldsOfAMissingRowReadEmpty()
    {
        RecordSet rs = db->select(QStringLiteral("SELECT * FROM ropa"));
        QVERIFY(rs.isValid());
        QCOMPARE(rs.count(), 0);
        QVERIFY(rs.eof());
        QCOMPARE(rs.text(QStringLiteral("nombre")), QString());
        QCOMPARE(rs.integer(QStringLiteral("ropa_pk")), 0);
        rs.edit();
        rs.setText(QStringLiteral("nombre"), QStringLiteral("x"));
        QVERIFY(!rs.update());
        QVERIFY(db->error());
    }

    // Once a statement meets a damaged page, nothing more reaches the file: not the
    // change pending when it was met, nor any later one. The handler hears of it once.
    void aDamagedFileTakesNoMoreWrites_data()
    {
        QTest::addColumn<QString>("write");
        QTest::newRow("a statement") << QStringLiteral("execute");
        QTest::newRow("an insert") << QStringLiteral("insert");
        QTest::newRow("an edited row") << QStringLiteral("update");
        QTest::newRow("the change pending when the damage was met") << QStringLiteral("pending");
    }
    void aDamagedFileTakesNoMoreWrites()
    {
        QFETCH(QString, write);
        const QString path = db->path();
        // The intact copy must show no damage before the test breaks it.
        QVERIFY(!Db::findDamage(path));
        RecordSet config = db->select(QStringLiteral("SELECT * FROM configuracion"));
        QVERIFY(config.isValid() && !config.eof());
        // eventos lives on this page. A root above 1 keeps the overwrite off the first page, which
        // holds the schema.
        const qint64 root = db->select(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name='eventos'"))
                                .integer(QStringLiteral("rootpage"));
        QVERIFY(root > 1);
        // The connection is closed before the file is written by hand.
        db.reset();
        {
            QFile file(path);
            // Pages are numbered from 1, and the test takes them to be 4096 bytes long, so page
            // root starts at (root - 1) * 4096.
            QVERIFY(file.open(QIODevice::ReadWrite) && file.seek((root - 1) * 4096));
            QCOMPARE(file.write(QByteArray(4096, '\xA5')), qint64(4096));
        }
        QVERIFY(Db::findDamage(path));
        // The damaged bytes are kept so the end of the test can show that nothing more was
        // written.
        const QByteArray damaged = vst::test::readFile(path);

        QStringList told;
        Db::setDamageHandler([&told](const QString &file) { told << file; });
        db = std::make_unique<Db>();
        // Connecting still succeeds; the damage is only noticed when a statement reads the broken
        // page.
        QVERIFY(db->connect(path));
        if (write == QLatin1String("pending"))
            QVERIFY(db->execute(QStringLiteral("UPDATE placard SET nombre='changed'")));
        QVERIFY(!db->damaged());
        // Reading eventos meets the damaged page, which flips damaged() and calls the handler.
        QVERIFY(!db->select(QStringLiteral("SELECT * FROM eventos")).isValid());
        QVERIFY(db->damaged());
        QCOMPARE(told, QStringList{path});

        if (write == QLatin1String("execute"))
            QVERIFY(!db->execute(QStringLiteral("UPDATE placard SET nombre='changed'")));
        else if (write == QLatin1String("insert"))
            QVERIFY(!db->insert(QStringLiteral("placard"), {{QStringLiteral("nombre"), QStringLiteral("new")}}));
        else if (write == QLatin1String("update")) {
            RecordSet rs = db->select(QStringLiteral("SELECT * FROM configuracion"));
            QVERIFY(rs.isValid());
            rs.edit();
            rs.setText(QStringLiteral("clima_ciudad"), QStringLiteral("elsewhere"));
            QVERIFY(!rs.update());
        }
        QVERIFY(!db->commit());
        QVERIFY(!db->execute(QStringLiteral("PRAGMA user_version=7")));
        QVERIFY(!db->canWrite());
        // Reads still work where the file is whole.
        QVERIFY(db->select(QStringLiteral("SELECT * FROM placard")).isValid());
        db.reset();
        // The handler refers to the local list told, so it is removed before that list goes out of
        // scope.
        Db::setDamageHandler({});
        // The handler was told once, despite the several writes that failed afterwards.
        QCOMPARE(told.size(), 1);
        QCOMPARE(vst::test::readFile(path), damaged);
    }
};

VESTORIA_TEST(TestDb)
#include "tst_db.moc"
