/*
 * Tests the wardrobe editor Editor_guardarropas on wardrobe 1 of the fixture. It covers the
 * editorGridPositions layout, the placard icons with their garment counts and opacity, clicks that
 * toggle a placard's visible flag and write it at once, and renames that retitle at once but are
 * written on closing. Failure cases refuse writes with triggers, lock the file from a second
 * QSQLITE connection, or overwrite the ropa table's root page with damageTable. Each failure case
 * checks the message shown and that the file still holds what it held. Other wardrobes' rows are
 * compared before and after.
 */
#include "Waits.h"
#include "WardrobeWindows.h"

#include "TestMain.h"
#include "core/SchemaUpgrade.h"
#include "wardrobes/Editor_guardarropas.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtEndian>

namespace {

// Overwrites the first page of a table's tree in the database file with garbage,
// as a failing disk might: the file still opens, and any read of that table fails.
bool damageTable(const QString &path, const QString &table)
{
    // A connection of its own only to look up the table's root page in the schema.
    vst::Db db;
    if (!db.connect(path))
        return false;
    vst::RecordSet rs = db.select(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type='table' AND name=?"), {table});
    // A missing table yields 0, which the next check rejects.
    const qint64 root = rs.eof() ? 0 : rs.integer(QStringLiteral("rootpage"));
    // Page 1 holds the file header and the schema, so a table's root is page 2 or later.
    if (root < 2)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // The SQLite file header is the first 100 bytes; a shorter file is not a database to damage.
    const QByteArray header = file.read(100);
    if (header.size() < 100)
        return false;
    // Bytes 16 and 17 hold the page size, big-endian.
    qint64 pageSize = qFromBigEndian<quint16>(header.constData() + 16);
    // In the SQLite format a stored page size of 1 means 65536, which does not fit in 16 bits.
    if (pageSize == 1)
        pageSize = 65536;
    // Pages are numbered from 1, so page n starts at (n − 1) × pageSize; root 3 with 4096-byte
    // pages starts at 8192, and the whole page is overwritten.
    return file.seek((root - 1) * pageSize) && file.write(QByteArray(int(pageSize), '\xA5')) == pageSize;
}

} // namespace

class TestWardrobeEditor : public QObject {
    Q_OBJECT
    WardrobeWindows w;
    using closet_cv = Editor_guardarropas::closet_cv;

    Editor_guardarropas *openEditor()
    {
        // win makes the editor and show displays it, so clicks and visibility checks work on a
        // shown window.
        Editor_guardarropas *e = vst::win<Editor_guardarropas>();
        e->show();
        return e;
    }
    // Finds the icon of a placard key by its Placard_id rather than its grid index; it returns
    // null when the grid has no such placard, and null slots are skipped.
    Editor_guardarropas::closet_cv *iconOf(Editor_guardarropas *e, int placard)
    {
        for (const auto &icon : e->closet_icons)
            if (icon && icon->Placard_id == placard)
                return icon;
        return nullptr;
    }
    // The stored visible flag of one wardrobe and placard pair, or an empty string when no such
    // row exists.
    QString visible(int wardrobe, int placard)
    {
        return w.onFile(QStringLiteral("SELECT visible FROM guardarropas_det WHERE guardarropa_fk=? AND placard_fk=?"),
                        {wardrobe, placard})
            .value(0);
    }

private slots:
    void init() { w.start(1); }
    void cleanup() { w.stop(); }

    // own counts the current sex's placards and other the other sex's, laid out in the rectangle
    // (20, 70, 610, 480).
    void gridPositions_data()
    {
        QTest::addColumn<int>("own");
        QTest::addColumn<int>("other");
        QTest::addColumn<QPoint>("lastOwn");
        QTest::addColumn<QPoint>("firstOther");
        // Cells are 60 apart across and rows 90 apart down, starting 10 in from the corner; ten
        // cells fill the first row, ending at 30 + 9 × 60 = 570.
        QTest::newRow("ten of its own") << 10 << 3 << QPoint(570, 80) << QPoint(30, 290);
        // Index 16 lies on the second row in column 6: 30 + 6 × 60 = 390, 80 + 90 = 170.
        QTest::newRow("seventeen") << 17 << 3 << QPoint(390, 170) << QPoint(30, 290);
        QTest::newRow("twenty") << 20 << 3 << QPoint(570, 170) << QPoint(30, 380);
        // With no placards of the other sex there is no first one to place.
        QTest::newRow("none of the other sex") << 3 << 0 << QPoint(150, 80) << QPoint();
    }
    void gridPositions()
    {
        QFETCH(int, own);
        QFETCH(int, other);
        QFETCH(QPoint, lastOwn);
        QFETCH(QPoint, firstOther);
        // false marks the current sex's placards and true the other's, in that order, as the
        // editor lists them.
        std::vector<bool> rows(size_t(own), false);
        rows.insert(rows.end(), size_t(other), true);
        const auto at = editorGridPositions(rows, QRect(20, 70, 610, 480));
        QCOMPARE(at.size(), rows.size());
        QCOMPARE(at.front(), QPoint(30, 80));
        QCOMPARE(at[size_t(own - 1)], lastOwn);
        if (other)
            QCOMPARE(at[size_t(own)], firstOther);
    }

    void opensOverTheHiddenContentWithTheWardrobesPlacards()
    {
        // Two garments of placard 3 belong to wardrobe 1 and one to wardrobe 2; the editor counts
        // only the current wardrobe's.
        w.exec(QStringLiteral("INSERT INTO ropa (placard_fk, guardarropa_fk, nombre) VALUES ('3','1','a'), ('3','1','b'), ('3','2','c')"));
        Editor_guardarropas *e = openEditor();
        QVERIFY(!w.main->Contenedor_cv->isVisible());
        // Every placard of both sexes gets an icon, 17 plus 23.
        QCOMPARE(int(e->closet_icons.size()), 40);
        QCOMPARE(e->Placares_cuenta, 17); // the man's sections
        QCOMPARE(e->nombre_guard_txt->text(), QStringLiteral("Men - First Wardrobe"));
        // The man's sections come first; the woman's start a row of their own.
        QCOMPARE(e->closet_icons.front()->Placard_id, 26);
        QCOMPARE(e->closet_icons.front()->mapTo(e, QPoint(0, 0)), QPoint(30, 80));
        // Index 17 is the first of the woman's sections, placed on a new row.
        QCOMPARE(e->closet_icons[17]->mapTo(e, QPoint(0, 0)), QPoint(30, 290));
        int sweaters = -1;
        for (size_t i = 0; i < e->closet_icons.size(); ++i)
            if (e->closet_icons[i]->Placard_id == 3)
                sweaters = int(i);
        QCOMPARE(e->Cuenta_txt[size_t(sweaters)]->text(), QStringLiteral("2"));
        // Shown placards are opaque, hidden ones half see-through.
        QCOMPARE(iconOf(e, 3)->backdrop().maskGrey(25, 25), 0);
        QCOMPARE(iconOf(e, 40)->backdrop().maskGrey(25, 25), 128);
    }

    void clickTogglesAndSavesAtOnce()
    {
        Editor_guardarropas *e = openEditor();
        QTest::mouseClick(iconOf(e, 40), Qt::LeftButton);
        // Each click writes its flag at once; no closing is needed.
        QCOMPARE(visible(1, 40), QStringLiteral("1"));
        QCOMPARE(e->Placares_cuenta, 18);
        QCOMPARE(iconOf(e, 40)->backdrop().maskGrey(25, 25), 0);
        QTest::mouseClick(iconOf(e, 40), Qt::LeftButton);
        QCOMPARE(visible(1, 40), QStringLiteral("0"));
        QCOMPARE(e->Placares_cuenta, 17);
    }

    // A quick second click reaches a widget as a double click (press, release,
    // double click, release), here through the window system as a user's would.
    void quickSecondClickTogglesBack()
    {
        Editor_guardarropas *e = openEditor();
        // The double click goes through the window handle, so the window must be on screen before
        // events can reach it.
        QVERIFY(vst::test::waitForExposed(e));
        closet_cv *icon = iconOf(e, 40);
        // mouseDClick sends press, release, double click and release; both the press and the
        // double click toggle, so placard 40 ends hidden again.
        QTest::mouseDClick(e->windowHandle(), Qt::LeftButton, {}, icon->mapTo(e, QPoint(25, 25)));
        QCOMPARE(visible(1, 40), QStringLiteral("0")); // shown, then hidden again
        QCOMPARE(e->Placares_cuenta, 17);
        QVERIFY(!icon->Marcado);
        QCOMPARE(icon->backdrop().maskGrey(25, 25), 128);
        // One press after it toggles once.
        QTest::mouseClick(e->windowHandle(), Qt::LeftButton, {}, icon->mapTo(e, QPoint(25, 25)));
        QCOMPARE(visible(1, 40), QStringLiteral("1"));
        QCOMPARE(e->Placares_cuenta, 18);
    }

    void returnInTheNameFieldKeepsTheEditorOpen()
    {
        Editor_guardarropas *e = openEditor();
        // A default Salir_btn would take Return and close the editor.
        QVERIFY(!e->Salir_btn->isDefault());
        e->nombre_guard_txt->setFocus();
        QTest::keyClicks(e->nombre_guard_txt, QStringLiteral("X"));
        QTest::keyClick(e->nombre_guard_txt, Qt::Key_Return);
        QTest::keyClick(e->nombre_guard_txt, Qt::Key_Enter);
        QCoreApplication::processEvents();
        QCOMPARE(vst::find<Editor_guardarropas>(), e);
        QVERIFY(e->isVisible());
        // The typed character reaches App() at once, while the file keeps the old name until the
        // editor closes.
        QCOMPARE(App().Guardarropa_nombre, QStringLiteral("Men - First WardrobeX"));
        QCOMPARE(w.onFile(QStringLiteral("SELECT nombre FROM guardarropas WHERE guardarropa_pk='1'")),
                 QStringList{QStringLiteral("Men - First Wardrobe")}); // saved only on closing
    }

    // A write the database refuses: the user reads why, and the grid shows what is stored.
    void refusedToggleIsReportedAndUndone()
    {
        // Any update of guardarropas_det is refused with a message of its own, which the user must
        // see.
        w.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON guardarropas_det BEGIN SELECT RAISE(ABORT, 'placards locked'); END"));
        Editor_guardarropas *e = openEditor();
        QTest::mouseClick(iconOf(e, 40), Qt::LeftButton);
        QCOMPARE(w.fake->messages.size(), 1);
        // The database's reason is part of the message shown.
        QVERIFY2(w.fake->messages.front().contains(QLatin1String("placards locked")), qPrintable(w.fake->messages.front()));
        QCOMPARE(visible(1, 40), QStringLiteral("0"));
        QVERIFY(!iconOf(e, 40)->Marcado);
        QCOMPARE(iconOf(e, 40)->backdrop().maskGrey(25, 25), 128);
        // Icon, opacity and count go back to the stored state, hidden.
        QCOMPARE(e->Placares_cuenta, 17);
        // The next write that works is not held back by the failed one.
        w.exec(QStringLiteral("DROP TRIGGER refuse"));
        // The trigger is gone, so this click must write and add no message.
        QTest::mouseClick(iconOf(e, 40), Qt::LeftButton);
        QCOMPARE(visible(1, 40), QStringLiteral("1"));
        QCOMPARE(w.fake->messages.size(), 1);
    }

    // Another program writing to the file: the user is told so in our words, not
    // the driver's, and the editor keeps what the file holds.
    void busyDatabaseIsSaidInOurWords_data()
    {
        // closing chooses between a placard toggle and the rename that is written when the editor
        // closes.
        QTest::addColumn<bool>("closing");
        QTest::addColumn<QString>("lock");
        // IMMEDIATE holds the write lock and lets reads through; EXCLUSIVE holds
        // reads out too.
        for (const QString &lock : {QStringLiteral("IMMEDIATE"), QStringLiteral("EXCLUSIVE")}) {
            // Both actions are run under each lock, four rows in all.
            QTest::addRow("a toggle, %s", qPrintable(lock)) << false << lock;
            QTest::addRow("the rename on closing, %s", qPrintable(lock)) << true << lock;
        }
    }
    void busyDatabaseIsSaidInOurWords()
    {
        QFETCH(bool, closing);
        QFETCH(QString, lock);
        // Must succeed before the editor opens; the messages are checked straight after each
        // action, not after a wait.
        QVERIFY(w.reconnectWithoutWaiting());
        Editor_guardarropas *e = openEditor();
        QCOMPARE(e->Placares_cuenta, 17);
        const QString title = w.main->windowTitle();
        QCOMPARE(title, QStringLiteral("Vestoria - Men - First Wardrobe"));
        {
            // A named connection of its own, so the default connection is left alone.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other program"));
            other.setDatabaseName(w.dbPath);
            QVERIFY(other.open());
            QSqlQuery q(other);
            // The lock is held while the editor writes, so the editor's write finds the file busy.
            QVERIFY(q.exec(QStringLiteral("BEGIN ") + lock));
            if (closing) {
                e->nombre_guard_txt->setText(QStringLiteral("Weekend"));
                QTest::mouseClick(e->Salir_btn, Qt::LeftButton);
                QVERIFY(!vst::find<Editor_guardarropas>());
            } else {
                QTest::mouseClick(iconOf(e, 40), Qt::LeftButton);
                QVERIFY(!iconOf(e, 40)->Marcado);
                QCOMPARE(e->Placares_cuenta, 17);
            }
            QCOMPARE(w.fake->messages,
                     QStringList{QStringLiteral("The wardrobe could not be saved.\n") + databaseBusyText()});
            QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
            // The query is released before close, and the block ends before removeDatabase, since
            // Qt wants no query or database handle using a connection when it is removed.
            q = QSqlQuery();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other program"));
        // Neither the toggle nor the rename reached the file.
        QCOMPARE(visible(1, 40), QStringLiteral("0"));
        QCOMPARE(w.onFile(QStringLiteral("SELECT nombre FROM guardarropas WHERE guardarropa_pk='1'")),
                 QStringList{QStringLiteral("Men - First Wardrobe")});
        // The main window names the wardrobe as the database kept it.
        QCOMPARE(w.main->windowTitle(), title);
        QCOMPARE(App().Guardarropa_nombre, QStringLiteral("Men - First Wardrobe"));
    }

    void refusedWritesOnClosingAreReported_data()
    {
        QTest::addColumn<QString>("table");
        // hideAll hides every shown placard first, so closing takes the reset path and writes
        // guardarropas_det.
        QTest::addColumn<bool>("hideAll");
        QTest::newRow("rename") << QStringLiteral("guardarropas") << false;
        QTest::newRow("reset to the defaults") << QStringLiteral("guardarropas_det") << true;
    }
    void refusedWritesOnClosingAreReported()
    {
        QFETCH(QString, table);
        QFETCH(bool, hideAll);
        Editor_guardarropas *e = openEditor();
        // These clicks write at once, before the trigger exists, so they are part of the state
        // taken next.
        if (hideAll)
            for (const auto &icon : e->closet_icons)
                if (icon->Marcado)
                    QTest::mouseClick(icon, Qt::LeftButton);
        const QStringList before = w.onFile(QStringLiteral("SELECT placard_fk FROM guardarropas_det WHERE guardarropa_fk='1' AND visible='1'"));
        // The trigger is created only now, so only the writes made on closing are refused.
        w.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON %1 BEGIN SELECT RAISE(ABORT, 'wardrobe locked'); END").arg(table));
        e->nombre_guard_txt->setText(QStringLiteral("Weekend"));
        QTest::mouseClick(e->Salir_btn, Qt::LeftButton);
        QVERIFY(!vst::find<Editor_guardarropas>());
        QCOMPARE(w.fake->messages.size(), 1);
        QVERIFY2(w.fake->messages.front().contains(QLatin1String("wardrobe locked")), qPrintable(w.fake->messages.front()));
        QCOMPARE(w.onFile(QStringLiteral("SELECT placard_fk FROM guardarropas_det WHERE guardarropa_fk='1' AND visible='1'")), before);
        // Rename and reset are separate writes: when only guardarropas_det is refused, the new
        // name is still saved.
        QCOMPARE(w.onFile(QStringLiteral("SELECT nombre FROM guardarropas WHERE guardarropa_pk='1'")),
                 QStringList{hideAll ? QStringLiteral("Weekend") : QStringLiteral("Men - First Wardrobe")});
        // The main window's content is shown again even after the refused writes.
        QVERIFY(w.main->Contenedor_cv->isVisible());
    }

    // Every write of the editor on a woman's wardrobe leaves the other five as they were.
    void writesTouchOnlyTheirOwnWardrobe()
    {
        // Wardrobe 5 is one of the woman's, so the editor lists the woman's sections first.
        w.chooseWardrobe(5);
        const QString others = QStringLiteral("SELECT guardarropa_fk||':'||placard_fk||':'||visible||':'||orden FROM guardarropas_det "
                                              "WHERE guardarropa_fk<>'5' ORDER BY guardarropa_fk, placard_fk");
        const QString names = QStringLiteral("SELECT guardarropa_pk||':'||nombre FROM guardarropas ORDER BY guardarropa_pk");
        const QStringList othersBefore = w.onFile(others);
        QStringList namesAfter = w.onFile(names);
        // In key order the fifth row is wardrobe 5; only its name should change.
        namesAfter[4] = QStringLiteral("5:Office");
        // Five other wardrobes with 40 placards each give 200 rows.
        QCOMPARE(othersBefore.size(), 200);

        Editor_guardarropas *e = openEditor();
        QCOMPARE(e->Placares_cuenta, 23); // the woman's sections
        // Shows one of the man's placards, which the woman's defaults keep hidden.
        QTest::mouseClick(iconOf(e, 26), Qt::LeftButton); // a man's placard shown
        QCOMPARE(visible(5, 26), QStringLiteral("1"));
        // Hiding every shown placard makes closing reset this wardrobe.
        for (const auto &icon : e->closet_icons)
            if (icon->Marcado)
                QTest::mouseClick(icon, Qt::LeftButton);
        e->nombre_guard_txt->setText(QStringLiteral("Office"));
        QTest::mouseClick(e->Salir_btn, Qt::LeftButton);

        QVERIFY(w.fake->messages.isEmpty());
        // After the reset every visible flag of wardrobe 5 equals its placard's mujer column.
        QCOMPARE(w.onFile(QStringLiteral("SELECT count(*) FROM guardarropas_det d, placard p WHERE d.placard_fk=p.placard_pk "
                                         "AND d.guardarropa_fk='5' AND d.visible<>p.mujer")),
                 QStringList{QStringLiteral("0")}); // reset to the woman's defaults
        QCOMPARE(w.onFile(others), othersBefore);
        QCOMPARE(w.onFile(names), namesAfter);
    }

    void hidingEverythingResetsThisWardrobeOnly()
    {
        // Wardrobe 2 gets a shown placard 40, so a reset that reached past wardrobe 1 would be
        // seen.
        w.exec(QStringLiteral("UPDATE guardarropas_det SET visible='1' WHERE guardarropa_fk='2' AND placard_fk='40'"));
        Editor_guardarropas *e = openEditor();
        QTest::mouseClick(iconOf(e, 40), Qt::LeftButton); // shown
        for (const auto &icon : e->closet_icons)
            if (icon->Marcado)
                QTest::mouseClick(icon, Qt::LeftButton);
        // Nothing shown is left when the editor closes, so closing resets wardrobe 1.
        QCOMPARE(e->Placares_cuenta, 0);
        QTest::mouseClick(e->Salir_btn, Qt::LeftButton);
        QVERIFY(!vst::find<Editor_guardarropas>());
        // The reset follows the hombre column, since wardrobe 1 is the man's.
        QCOMPARE(w.onFile(QStringLiteral("SELECT count(*) FROM guardarropas_det d, placard p WHERE d.placard_fk=p.placard_pk "
                                         "AND d.guardarropa_fk='1' AND d.visible<>p.hombre")),
                 QStringList{QStringLiteral("0")});
        QCOMPARE(visible(2, 40), QStringLiteral("1")); // another wardrobe untouched
        QVERIFY(w.main->Contenedor_cv->isVisible());
    }

    // One shown placard is not "nothing shown", so closing keeps the choice rather than resetting
    // to defaults.
    void oneShownPlacardIsKept()
    {
        Editor_guardarropas *e = openEditor();
        for (const auto &icon : e->closet_icons)
            if (icon->Marcado && icon->Placard_id != 5)
                QTest::mouseClick(icon, Qt::LeftButton);
        e->close();
        QCOMPARE(w.onFile(QStringLiteral("SELECT placard_fk FROM guardarropas_det WHERE guardarropa_fk='1' AND visible='1'")),
                 QStringList{QStringLiteral("5")});
    }

    void renamingRetitlesAtOnceAndSavesOnClosing()
    {
        Editor_guardarropas *e = openEditor();
        e->nombre_guard_txt->clear();
        QTest::keyClicks(e->nombre_guard_txt, QStringLiteral("  Weekend "));
        // The name is trimmed and reaches App() and the title with each key, without being saved.
        QCOMPARE(App().Guardarropa_nombre, QStringLiteral("Weekend"));
        QCOMPARE(w.main->windowTitle(), QStringLiteral("Vestoria - Weekend"));
        QCOMPARE(w.onFile(QStringLiteral("SELECT nombre FROM guardarropas WHERE guardarropa_pk='1'")),
                 QStringList{QStringLiteral("Men - First Wardrobe")});
        // reject closes the editor as Escape does, and the rename is still written.
        e->reject(); // Escape
        QCOMPARE(w.onFile(QStringLiteral("SELECT nombre FROM guardarropas WHERE guardarropa_pk='1'")),
                 QStringList{QStringLiteral("Weekend")});
        QVERIFY(w.main->Contenedor_cv->isVisible()); // never left blank
    }

    // With a damaged page in the garments table the grid cannot be read: the user
    // hears that the file is damaged, and closing the editor writes nothing (an empty grid
    // must not pass for "no placard shown", which would reset them all).
    void aFailedReadShowsTheErrorAndWritesNothing()
    {
        // Sixty garments in wardrobe 1, placard 5, fill ropa before its root page is damaged.
        for (int i = 0; i < 60; ++i)
            QVERIFY(w.addGarment(1, 5, QStringLiteral("shirt %1").arg(i), true, false, false, 3, QSize()) > 0);
        // Hides placard 5 in wardrobe 1, so the file no longer matches the defaults and a reset
        // would change this row.
        w.exec(QStringLiteral("UPDATE guardarropas_det SET visible='0' WHERE guardarropa_fk='1' AND placard_fk='5'"));
        const QString rows = QStringLiteral("SELECT guardarropa_fk||':'||placard_fk||':'||visible FROM guardarropas_det "
                                            "ORDER BY guardarropa_fk, placard_fk");
        const QString names = QStringLiteral("SELECT guardarropa_pk||':'||nombre FROM guardarropas ORDER BY guardarropa_pk");
        const QStringList rowsBefore = w.onFile(rows);
        const QStringList namesBefore = w.onFile(names);
        // Six wardrobes of 40 placards each give 240 rows.
        QCOMPARE(rowsBefore.size(), 240);

        // The program's connection is made anew, so that nothing of the file is cached.
        QVERIFY(damageTable(w.dbPath, QStringLiteral("ropa")));
        // The settings recordset is selected again from the new connection, since App() keeps one
        // of its own.
        App().Db = std::make_unique<vst::Db>();
        QVERIFY(App().Db->connect(w.dbPath));
        App().Configuracion_recordset = App().Db->select(QStringLiteral("select * from configuracion"));
        // Confirms that the damage makes reads of ropa fail before the editor runs.
        QVERIFY(!App().Db->select(QStringLiteral("SELECT count(*) FROM ropa")).isValid());
        // Only messages caused by the editor count from here on.
        w.fake->messages.clear();

        Editor_guardarropas *e = openEditor();
        QCOMPARE(int(e->closet_icons.size()), 0);
        // The damage is told once, by the application, naming the file.
        VST_TRY_COMPARE(w.fake->messages, QStringList{databaseDamagedText(w.dbPath)});
        // The name field is disabled, so no rename can be saved from a grid that could not be
        // read.
        QVERIFY(!e->nombre_guard_txt->isEnabled());
        QTest::mouseClick(e->Salir_btn, Qt::LeftButton);
        QVERIFY(!vst::find<Editor_guardarropas>());
        // Closing adds no second message.
        QCOMPARE(w.fake->messages.size(), 1);
        QCOMPARE(w.onFile(rows), rowsBefore);
        QCOMPARE(w.onFile(names), namesBefore);
        // The content is shown again even after the failed read.
        QVERIFY(w.main->Contenedor_cv->isVisible());
    }

    void noWardrobeChosenDoesNotFail()
    {
        // No wardrobe is current, so the editor has no placards to list.
        App().Guardarropa_id = 0;
        App().Sexo = QStringLiteral("*");
        Editor_guardarropas *e = openEditor();
        // An empty grid here must not be taken for "nothing shown" and reset on closing.
        QCOMPARE(int(e->closet_icons.size()), 0);
        e->close();
        QVERIFY(!vst::find<Editor_guardarropas>());
        QCOMPARE(w.onFile(QStringLiteral("SELECT count(*) FROM guardarropas_det WHERE visible='1'")),
                 QStringList{QStringLiteral("120")}); // 3 × 17 + 3 × 23, as seeded
    }
};

VESTORIA_TEST(TestWardrobeEditor)
#include "tst_wardrobe_editor.moc"
