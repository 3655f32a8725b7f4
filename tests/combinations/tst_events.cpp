/*
 * Exercises the event panel of an open combination through the main window. It checks which of the
 * events strip and the event detail panel shows, and which event buttons are enabled, after
 * scripted step sequences. It also checks how new and modified events are stored and how a refused
 * insert is reported. Each test starts from a fresh wardrobe with one garment and a combination
 * named Worn, whose two events, Picnic and Theatre, are stored directly through the store, and
 * then opens the main window. The act helper turns step names into clicks and key presses, so data
 * rows can describe user sessions as space-separated words.
 */
#include "OutfitFixture.h"
#include "TestMain.h"

#include "combinations/CombinationStore.h"
#include "combinations/EventStore.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using namespace outfit_test;

namespace {

void clickRow(QTableWidget *list, int row)
{
    // Same row click as in the combination window tests: a real mouse event at the centre of the
    // row's first cell.
    const QRect r = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

} // namespace

class TestEvents : public QObject {
    Q_OBJECT

    WardrobeFixture f;
    Principal *p = nullptr;
    // Header key of the Worn combination created in init.
    qint32 key = 0;

    // The user's steps, by name.
    void act(const QString &step)
    {
        if (step == QLatin1String("reopen")) {
            // Shows the combinations list and picks row 0, which holds Worn, the only combination
            // stored in init.
            p->outfit()->Combinaciones_btn->click();
            clickRow(p->outfit()->Combinaciones_list, 0);
        } else if (step == QLatin1String("new")) {
            p->outfit()->Evento_nuevo_btn->click();
        } else if (step == QLatin1String("name")) {
            QTest::keyClicks(p->outfit()->Evento_nombre, QStringLiteral("Wedding"));
        } else if (step == QLatin1String("open")) {
            clickRow(p->outfit()->Eventos_list, 0);
        } else if (step == QLatin1String("notes")) {
            QTest::keyClicks(p->outfit()->Evento_notas_txt, QStringLiteral("!"));
        } else if (step == QLatin1String("date")) {
            // Day 2 is queued on the fake calendar and applied when the date label is clicked.
            pickDay(*f.fake, 2);
            QTest::mouseClick(p->outfit()->Evento_fecha_txt, Qt::LeftButton);
        } else if (step == QLatin1String("save")) {
            p->outfit()->Evento_agregar_btn->click();
        } else if (step == QLatin1String("modify")) {
            p->outfit()->Evento_modificar_btn->click();
        } else if (step == QLatin1String("delete")) {
            p->outfit()->Evento_borrar_btn->click();
        } else if (step == QLatin1String("exit")) {
            p->outfit()->Evento_salir_btn->click();
        } else if (step == QLatin1String("clean")) {
            p->outfit()->Comb_limpiar_btn->click();
        } else {
            // An unknown step name fails the test instead of being skipped, so a misspelt data row
            // cannot pass.
            QFAIL(qPrintable(step));
        }
    }

private slots:
    void init()
    {
        f.start(kWoman);
        f.addGarment(kWoman, kPlacard, QStringLiteral("Coat"), true, true, true, 5);
        vst::Db &db = *App().Db;
        // Stored with no garments; only its events matter here.
        key = combination::saveNew(db, {QStringLiteral("Worn"), QString(), vst::Date(2026, 6, 1)}, kWoman, {}).key;
        QVERIFY(combination::addEvent(db, key, {QStringLiteral("Picnic"), QStringLiteral("sunny"),
                                                vst::Date(2026, 7, 4, 12, 0)}));
        // In the expected lists, Theatre appears above Picnic.
        QVERIFY(combination::addEvent(db, key, {QStringLiteral("Theatre"), QString(), vst::Date(2026, 9, 1, 20, 0)}));
        p = f.open();
        QVERIFY(p);
    }
    void cleanup() { f.finish(); }

    // What shows and what can be pressed after each series of steps.
    void states_data()
    {
        // Each row gives the steps for act, whether the detail panel shows, the states of the New,
        // Save, Modify and Delete event buttons, and the events list rows as name|date.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("panel");
        QTest::addColumn<bool>("newOn");
        QTest::addColumn<bool>("saveOn");
        QTest::addColumn<bool>("modifyOn");
        QTest::addColumn<bool>("deleteOn");
        QTest::addColumn<QStringList>("list");
        const QStringList both{QStringLiteral("Theatre|2026-09-01 20:00:00"), QStringLiteral("Picnic|2026-07-04 12:00:00")};
        // Save is on in the layout; the panel cannot be reached yet.
        QTest::newRow("window opened") << "" << false << false << true << false << false << QStringList{};
        QTest::newRow("combination reopened") << "reopen" << false << true << true << false << false << both;
        // A new event opens the panel with Save off until a name is typed.
        QTest::newRow("new event") << "reopen new" << true << true << false << false << false << both;
        QTest::newRow("new event named") << "reopen new name" << true << true << true << false << false << both;
        QTest::newRow("stored event opened") << "reopen open" << true << true << false << false << true << both;
        // Changing an opened event's notes or date switches Modify on; opening the event alone
        // does not.
        QTest::newRow("its notes changed") << "reopen open notes" << true << true << false << true << true << both;
        QTest::newRow("its date changed") << "reopen open date" << true << true << false << true << true << both;
        // Exit hides the panel but leaves the button states as they were.
        QTest::newRow("left with Exit") << "reopen open notes exit" << false << true << false << true << true << both;
        QTest::newRow("new event saved")
            << "reopen new name save" << false << true << true << false << false
            << QStringList{QStringLiteral(" Wedding|2026-12-12 10:30:00"), both[0], both[1]};
        QTest::newRow("stored event deleted")
            << "reopen open delete" << false << true << false << false << true << QStringList{both[1]};
        // Clean empties the list and turns New off, while Delete keeps the state set by the opened
        // event.
        QTest::newRow("area cleaned") << "reopen open exit clean" << false << false << false << false << true
                                      << QStringList{};
    }
    void states()
    {
        QFETCH(QString, steps);
        QFETCH(bool, panel);
        QFETCH(bool, newOn);
        QFETCH(bool, saveOn);
        QFETCH(bool, modifyOn);
        QFETCH(bool, deleteOn);
        QFETCH(QStringList, list);
        // Steps are split on spaces; the empty string of the first row runs none.
        for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            act(step);
        // Exactly one of the strip and the panel shows.
        QCOMPARE(p->outfit()->Rectangulo_evento_detalle->isVisible(), panel);
        QCOMPARE(p->outfit()->Rectangulo_eventos_list->isVisible(), !panel);
        QCOMPARE(p->outfit()->Evento_nuevo_btn->isEnabled(), newOn);
        QCOMPARE(p->outfit()->Evento_agregar_btn->isEnabled(), saveOn);
        QCOMPARE(p->outfit()->Evento_modificar_btn->isEnabled(), modifyOn);
        QCOMPARE(p->outfit()->Evento_borrar_btn->isEnabled(), deleteOn);
        QCOMPARE(rowsOf(p->outfit()->Eventos_list), list);
    }

    void openingAnEventFillsThePanel()
    {
        act(QStringLiteral("reopen"));
        // Row 1 is Picnic, the event with notes, so every panel field is checked against a
        // distinct stored value.
        clickRow(p->outfit()->Eventos_list, 1);
        QCOMPARE(p->outfit()->Evento_nombre->text(), QStringLiteral("Picnic"));
        QCOMPARE(p->outfit()->Evento_notas_txt->toPlainText(), QStringLiteral("sunny"));
        QCOMPARE(p->outfit()->Fecha_evento, vst::Date(2026, 7, 4, 12, 0));
        QCOMPARE(p->outfit()->Evento_fecha_txt->text(), vst::Date(2026, 7, 4).shortDate());
        // Exit keeps the list's rows and its selection.
        act(QStringLiteral("exit"));
        QCOMPARE(selectedRow(p->outfit()->Eventos_list), 1);
    }

    void newEventStoresTodayAndTheSpaces()
    {
        // New prefills the name and notes with one space and the date with today; typed text is
        // appended after that space, and nothing is trimmed when stored.
        act(QStringLiteral("reopen"));
        act(QStringLiteral("new"));
        QCOMPARE(p->outfit()->Evento_nombre->text(), QStringLiteral(" "));
        QCOMPARE(p->outfit()->Evento_notas_txt->toPlainText(), QStringLiteral(" "));
        QCOMPARE(p->outfit()->Evento_fecha_txt->text(), p->Hoy.shortDate());
        QTest::keyClicks(p->outfit()->Evento_nombre, QStringLiteral("Gala "));
        act(QStringLiteral("save"));
        const auto stored = combination::events(*App().Db, key);
        QCOMPARE(stored.front().nombre, QStringLiteral(" Gala "));
        QCOMPARE(stored.front().notas, QStringLiteral(" "));
        QCOMPARE(stored.front().date, std::optional<vst::Date>(p->Hoy));
        // Saving leaves no event row selected.
        QCOMPARE(selectedRow(p->outfit()->Eventos_list), -1);
    }

    void emptyNameRule_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::newRow("save") << "new";
        QTest::newRow("modify") << "open";
    }
    void emptyNameRule()
    {
        QFETCH(QString, steps);
        act(QStringLiteral("reopen"));
        act(steps);
        // A name of spaces only becomes the default name for both Save and Modify; front() is the
        // event just saved or modified in each case.
        p->outfit()->Evento_nombre->setText(QStringLiteral("   "));
        (steps == QLatin1String("new") ? p->outfit()->Evento_agregar_btn : p->outfit()->Evento_modificar_btn)->click();
        QCOMPARE(p->outfit()->Evento_nombre->text(), QStringLiteral("Event without name"));
        QCOMPARE(combination::events(*App().Db, key).front().nombre, QStringLiteral("Event without name"));
    }

    // A picked day keeps the event's time of day; closing the calendar keeps the date.
    void modifyWithADate()
    {
        act(QStringLiteral("reopen"));
        clickRow(p->outfit()->Eventos_list, 1);
        // 0 closes the calendar without a pick.
        pickDay(*f.fake, 0);
        QTest::mouseClick(p->outfit()->Evento_fecha_txt, Qt::LeftButton);
        QCOMPARE(p->outfit()->Fecha_evento, vst::Date(2026, 7, 4, 12, 0));
        pickDay(*f.fake, 9);
        QTest::mouseClick(p->outfit()->Evento_fecha_txt, Qt::LeftButton);
        // Day 9 replaces only the day; the event's 12:00 time of day stays.
        QCOMPARE(p->outfit()->Fecha_evento, vst::Date(2026, 7, 9, 12, 0));
        // Hoy is at 10:30, so the 12:00 above comes from the event, not from today.
        QCOMPARE(p->Hoy, vst::Date(2026, 12, 12, 10, 30));
        act(QStringLiteral("modify"));
        const auto stored = combination::events(*App().Db, key);
        QCOMPARE(stored.size(), size_t(2));
        QCOMPARE(stored.back().nombre, QStringLiteral("Picnic"));
        // Picnic is still the last row, and its stored text date carries the new day.
        QCOMPARE(stored.back().fecha, QStringLiteral("2026-07-09 12:00:00"));
    }

    // Each combination lists its own events only, whichever was stored first.
    void eventsOfTwoCombinations()
    {
        vst::Db &db = *App().Db;
        const qint32 later = combination::saveNew(db, {QStringLiteral("Gala"), QString(), vst::Date(2026, 8, 1)}, kWoman, {}).key;
        // The later combination has the larger key, so key order and list order can be told apart.
        QVERIFY(later > key);
        QVERIFY(combination::addEvent(db, later, {QStringLiteral("Ball"), QString(), vst::Date(2026, 5, 2, 21, 0)}));

        const auto names = [&db](qint32 of) {
            QStringList out;
            for (const combination::EventRow &e : combination::events(db, of))
                out << e.nombre;
            return out;
        };
        QCOMPARE(names(key), (QStringList{QStringLiteral("Theatre"), QStringLiteral("Picnic")}));
        QCOMPARE(names(later), QStringList{QStringLiteral("Ball")});

        // The same through the window: the list is ordered by change, the newer first.
        p->outfit()->Combinaciones_btn->click();
        // Row 0 is Gala, dated 2026-08-01, later than Worn's 2026-06-01.
        clickRow(p->outfit()->Combinaciones_list, 0);
        QCOMPARE(rowsOf(p->outfit()->Eventos_list), QStringList{QStringLiteral("Ball|2026-05-02 21:00:00")});
        p->outfit()->Combinaciones_btn->click();
        clickRow(p->outfit()->Combinaciones_list, 1);
        QCOMPARE(rowsOf(p->outfit()->Eventos_list),
                 (QStringList{QStringLiteral("Theatre|2026-09-01 20:00:00"), QStringLiteral("Picnic|2026-07-04 12:00:00")}));
    }

    void aRefusedSaveStillReturnsToTheList()
    {
        act(QStringLiteral("reopen"));
        // From here on every insert into eventos aborts.
        f.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON eventos BEGIN SELECT RAISE(ABORT, 'no'); END"));
        act(QStringLiteral("new"));
        act(QStringLiteral("name"));
        act(QStringLiteral("save"));
        QCOMPARE(f.fake->messages, QStringList{QStringLiteral("¡ERROR! ¡No se pudo cargar el evento!")});
        // After the refusal the panel still closes and the strip returns, with the two stored
        // events unchanged.
        QVERIFY(!p->outfit()->Rectangulo_evento_detalle->isVisible() && p->outfit()->Rectangulo_eventos_list->isVisible());
        QCOMPARE(p->outfit()->Eventos_list->rowCount(), 2);
    }
};

// The moc output included after this line supplies the meta-object code for this class declared in
// a .cpp file.
VESTORIA_TEST(TestEvents)
#include "tst_events.moc"
