/*
 * Drives the date picker window. The cases cover how it lays out a month in its 37 day cells,
 * marks the given day, and moves between months and years within 1904 to 2039, and what GetDate
 * returns to a caller. Most cases lay the window out with shownOn. The GetDate cases go through
 * runPicker, where FakeSeams hands the modal dialog to a callback that plays the user's clicks
 * while the dialog is up. Each case gets fresh fakes, and cleanup closes all registered windows
 * before dropping them.
 */
#include "FakeSeams.h"
#include "TestMain.h"
#include "platform/Registry.h"
#include "shared/BevelButton.h"
#include "shared/Calendar.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

// Lets QTest carry dates in data columns.
Q_DECLARE_METATYPE(vst::Date)

namespace {

// The visible day cell that shows this day, or null.
BevelButton *cellOf(Calendar *c, int day)
{
    for (int i = 0; i < c->BevelButton1.size(); ++i)
        if (!c->BevelButton1[i]->isHidden() && c->BevelButton1[i]->text() == QString::number(day))
            return c->BevelButton1[i];
    return nullptr;
}

// Indexes of the visible cells that carry the mark.
QList<int> markedCells(Calendar *c)
{
    QList<int> marked;
    for (int i = 0; i < c->BevelButton1.size(); ++i)
        if (!c->BevelButton1[i]->isHidden() && !c->BevelButton1[i]->icon().isNull())
            marked << i;
    return marked;
}

// The calendar laid out on a date and on screen, as GetDate shows it, but without
// waiting for it to close.
Calendar *shownOn(const vst::Date &d)
{
    Calendar *c = vst::win<Calendar>();
    c->begin(d);
    c->show();
    return c;
}

struct PickerRun {
    // The result is compared against a date's totalSeconds, so GetDate answers in seconds.
    double result = 0;
    bool wasModal = false;
    bool rescued = false; // the window was still up after the user was done
};

// Calls GetDate as a caller does; the user's steps run while the picker is up
// (the modal seam hands the shown dialog to them).
PickerRun runPicker(vst::test::FakeSeams &fake, const vst::Date &given, const std::function<void(Calendar *)> &user)
{
    PickerRun run;
    Calendar *c = vst::win<Calendar>();
    // The hook captures run and c by reference, so it must be cleared before this function
    // returns, as it is below.
    fake.onModal = [&](QDialog *d) {
        // Counts as modal only if the dialog was this very calendar, already visible and modal
        // when the hook ran.
        run.wasModal = d == c && d->isVisible() && d->isModal();
        user(static_cast<Calendar *>(d));
        // Checked after the user's steps: a calendar that is still registered and visible means
        // that picking or closing did not end it.
        run.rescued = vst::find<Calendar>() != nullptr && d->isVisible();
    };
    run.result = c->GetDate(given);
    fake.onModal = nullptr;
    return run;
}

void press(QWidget *w)
{
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton);
}

} // namespace

class TestCalendar : public QObject {
    Q_OBJECT
    std::unique_ptr<vst::test::FakeSeams> m_fake;

private slots:
    void init() { m_fake = std::make_unique<vst::test::FakeSeams>(); }
    void cleanup()
    {
        // Closes every registered window so that no calendar outlasts its case; the fakes are
        // reset only after that.
        vst::registry::closeAll();
        m_fake.reset();
    }

    void openFillsTheYearsAndLaysOutNoMonth()
    {
        Calendar *c = vst::win<Calendar>();
        QCOMPARE(c->size(), QSize(213, 229));
        QCOMPARE(c->windowTitle(), QStringLiteral("Calendar"));
        // The list has 136 entries, 1904 to 2039 inclusive, so year index i stands for 1904 + i.
        QCOMPARE(c->PopupYear->count(), 136);
        QCOMPARE(c->PopupYear->itemText(0), QStringLiteral("1904"));
        QCOMPARE(c->PopupYear->itemText(135), QStringLiteral("2039"));
        QCOMPARE(c->PopupMonth->currentText(), QStringLiteral("January"));
        QString headers;
        for (int i = 0; i < c->StaticText1.size(); ++i)
            headers += c->StaticText1[i]->text();
        QCOMPARE(headers, QStringLiteral("SMTWTFS"));
        QCOMPARE(c->BevelButton1.size(), 37);
        // Before any month is laid out, each of the 37 cells shows 1 and is visible.
        for (int i = 0; i < 37; ++i) {
            QCOMPARE(c->BevelButton1[i]->text(), QStringLiteral("1"));
            QVERIFY(!c->BevelButton1[i]->isHidden());
        }
        QCOMPARE(c->BevelButton1[0]->geometry(), QRect(13, 61, 24, 22));
        QCOMPARE(c->BevelButton1[6]->geometry(), QRect(175, 61, 24, 22));
        // Cells run seven to a row, 27 pixels apart across and 23 down: cell 36 is in row 5,
        // column 1, so it sits at x 13 + 27 = 40 and y 61 + 5 × 23 = 176.
        QCOMPARE(c->BevelButton1[36]->geometry(), QRect(40, 176, 24, 22));
    }

    // Day 1 stands in the cell of its weekday; the month fills the cells after it
    // and the rest are hidden. The given day carries the mark.
    void monthLayout_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("shownMonth");
        QTest::addColumn<QString>("shownYear");
        QTest::addColumn<int>("firstCell");
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("marked");
        // firstCell is the weekday of day 1, counting Sunday as 0; February 2024 starts on a
        // Thursday, so day 1 is in cell 4.
        QTest::newRow("February 2024, leap year") << 2024 << 2 << "February" << "2024" << 4 << 29 << true;
        QTest::newRow("February 2000, leap year") << 2000 << 2 << "February" << "2000" << 2 << 29 << true;
        QTest::newRow("February 2001") << 2001 << 2 << "February" << "2001" << 4 << 28 << true;
        QTest::newRow("March 2014 starts on Saturday") << 2014 << 3 << "March" << "2014" << 6 << 31 << true;
        QTest::newRow("February 2015 starts on Sunday") << 2015 << 2 << "February" << "2015" << 0 << 28 << true;
        // A year past 2039 or before 1904 is shown as that end of the range, and no cell is
        // marked.
        QTest::newRow("February 2100 shows February 2039") << 2100 << 2 << "February" << "2039" << 2 << 28 << false;
        QTest::newRow("June 1850 shows June 1904") << 1850 << 6 << "June" << "1904" << 3 << 30 << false;
    }
    void monthLayout()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(QString, shownMonth);
        QFETCH(QString, shownYear);
        QFETCH(int, firstCell);
        QFETCH(int, days);
        QFETCH(bool, marked);
        Calendar *c = shownOn(vst::Date(year, month, 10, 9, 45));
        QCOMPARE(c->PopupMonth->currentText(), shownMonth);
        QCOMPARE(c->PopupYear->currentText(), shownYear);
        for (int i = 0; i < 37; ++i) {
            const bool inMonth = i >= firstCell && i < firstCell + days;
            QCOMPARE(!c->BevelButton1[i]->isHidden(), inMonth);
            if (inMonth)
                QCOMPARE(c->BevelButton1[i]->text(), QString::number(i - firstCell + 1));
        }
        // The given day is the 10th, which sits 9 cells after day 1; for February 2024 that is
        // cell 13.
        QCOMPARE(markedCells(c), marked ? QList<int>{firstCell + 9} : QList<int>{});
    }

    void markFollowsTheGivenDay()
    {
        Calendar *c = shownOn(vst::Date(2010, 3, 15, 10, 30));
        // March 2010 starts on a Monday, in cell 1, so the 15th is in cell 15.
        QCOMPARE(markedCells(c), QList<int>{15});
        const QImage mark = c->BevelButton1[15]->icon().pixmap(QSize(24, 22)).toImage();
        // The mark is drawn as an icon, and its middle pixel must have exactly this colour.
        QCOMPARE(mark.pixelColor(12, 11), QColor(0xAE, 0x8C, 0x67));
        press(c->PushButton1);
        QCOMPARE(c->PopupMonth->currentText(), QStringLiteral("April"));
        // A month that does not hold the given day shows no mark, and going back to that day's
        // month restores it.
        QVERIFY(markedCells(c).isEmpty());
        press(c->PushButton2);
        QCOMPARE(markedCells(c), QList<int>{15});
    }

    void navigation_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("shownMonth");
        QTest::addColumn<QString>("shownYear");
        QTest::addColumn<int>("firstCell");
        QTest::newRow("> within a year") << 2010 << 6 << true << "July" << "2010" << 4;
        QTest::newRow("> on December") << 2010 << 12 << true << "January" << "2011" << 6;
        QTest::newRow("< on January") << 2011 << 1 << false << "December" << "2010" << 3;
        // At either end of the range, the arrow leaves the month where it is.
        QTest::newRow("> on December 2039") << 2039 << 12 << true << "December" << "2039" << 4;
        QTest::newRow("< on January 1904") << 1904 << 1 << false << "January" << "1904" << 5;
    }
    void navigation()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(bool, forward);
        QFETCH(QString, shownMonth);
        QFETCH(QString, shownYear);
        QFETCH(int, firstCell);
        Calendar *c = shownOn(vst::Date(year, month, 20, 7, 5));
        press(forward ? c->PushButton1 : c->PushButton2);
        QCOMPARE(c->PopupMonth->currentText(), shownMonth);
        QCOMPARE(c->PopupYear->currentText(), shownYear);
        QCOMPARE(c->BevelButton1[firstCell]->text(), QStringLiteral("1"));
        QCOMPARE(QString::number(c->whichDate.year), shownYear);
        // Moving sets the held date to day 1 of the shown month.
        QCOMPARE(c->whichDate.day, 1);
    }

    void popupsChangeOnlyTheirPart()
    {
        Calendar *c = shownOn(vst::Date(2010, 3, 15, 10, 30));
        // Index 108 is 2012 because the list starts at 1904; only the year changes, and the month
        // stays March.
        c->PopupYear->setCurrentIndex(2012 - 1904);
        QCOMPARE(c->PopupMonth->currentText(), QStringLiteral("March"));
        QCOMPARE(c->BevelButton1[4]->text(), QStringLiteral("1")); // 1 March 2012, a Thursday
        // Month index 7 is August, counting January as 0.
        c->PopupMonth->setCurrentIndex(7);
        QCOMPARE(c->PopupYear->currentText(), QStringLiteral("2012"));
        QCOMPARE(c->BevelButton1[3]->text(), QStringLiteral("1")); // 1 August 2012, a Wednesday
        QVERIFY(markedCells(c).isEmpty());
    }

    // GetDate from a caller's point of view: shown modally, and what comes back.
    void getDate_data()
    {
        QTest::addColumn<vst::Date>("given");
        QTest::addColumn<int>("pick"); // 0: the close box
        QTest::addColumn<vst::Date>("expected");
        const vst::Date march(2010, 3, 15, 10, 30, 17);
        QTest::newRow("pick keeps the time of day") << march << 20 << vst::Date(2010, 3, 20, 10, 30, 17);
        QTest::newRow("close box gives the date back") << march << 0 << march;
        // A date past 2039 is shown as 2039, so a pick there comes back in 2039 with the given
        // time of day.
        QTest::newRow("pick after 2039") << vst::Date(2050, 5, 20, 8, 0) << 3 << vst::Date(2039, 5, 3, 8, 0);
        // Closing returns the given date untouched, even when it lies outside the range.
        QTest::newRow("close after 2039") << vst::Date(2050, 5, 20, 8, 0) << 0 << vst::Date(2050, 5, 20, 8, 0);
        QTest::newRow("close before 1904") << vst::Date(1850, 6, 10, 23, 59, 59) << 0
                                           << vst::Date(1850, 6, 10, 23, 59, 59);
    }
    void getDate()
    {
        QFETCH(vst::Date, given);
        QFETCH(int, pick);
        QFETCH(vst::Date, expected);
        QPointer<Calendar> window = vst::win<Calendar>();
        const PickerRun run = runPicker(*m_fake, given, [pick](Calendar *c) {
            if (pick)
                press(cellOf(c, pick));
            else
                c->close();
        });
        // The window is gone once GetDate returns: the guarded pointer is null, so the window was
        // deleted, and no calendar stays registered.
        QVERIFY(!run.rescued);
        QVERIFY(run.wasModal);
        QCOMPARE(run.result, expected.totalSeconds());
        QVERIFY(!window);
        QVERIFY(!vst::find<Calendar>());
    }

    void todayButtonShowsTheCurrentMonthWithItsTime()
    {
        // Today takes its date from the fakes' clock, not from the real one.
        m_fake->now = QDateTime(QDate(2026, 7, 4), QTime(8, 15, 30));
        const PickerRun run = runPicker(*m_fake, vst::Date(2010, 3, 15, 10, 30), [](Calendar *c) {
            press(c->PushButton3);
            QCOMPARE(c->PopupMonth->currentText(), QStringLiteral("July"));
            QCOMPARE(c->PopupYear->currentText(), QStringLiteral("2026"));
            QVERIFY(markedCells(c).isEmpty());
            press(cellOf(c, 9));
        });
        QVERIFY(!run.rescued);
        // After Today, the time of day comes from the clock, 08:15:30, not from the given 10:30.
        QCOMPARE(run.result, vst::Date(2026, 7, 9, 8, 15, 30).totalSeconds());
    }
};

VESTORIA_TEST(TestCalendar)
#include "tst_calendar.moc"
