/*
 * Checks vst::Date against second counts from the start of 1904, its weekday numbers, how it
 * normalises fields that are out of range, and the text form it stores and parses. Each table case
 * runs both ways: the date gives its seconds and weekday, and those seconds set on an empty Date
 * must rebuild an equal date.
 */
#include "TestMain.h"
#include "platform/Date.h"

#include <QTest>

using vst::Date;

class TestDate : public QObject {
    Q_OBJECT
private slots:
    void totalSeconds_data()
    {
        QTest::addColumn<Date>("date");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("weekday");
        // The epoch is a Friday and reads 6, so Sunday is 1 and Saturday 7, as the 2000-01-01 row
        // confirms.
        QTest::newRow("epoch") << Date(1904, 1, 1) << 0.0 << 6; // a Friday
        // January's 31 days and February's 28 make 59 whole days before 29 February, and noon adds
        // 43200 seconds.
        QTest::newRow("leap day 1904") << Date(1904, 2, 29, 12, 0, 0) << (59 * 86400.0 + 43200.0) << 2;
        QTest::newRow("1 March 1904") << Date(1904, 3, 1) << 60 * 86400.0 << 3;
        // The 96 years from 1904 hold 24 leap days (1904 to 1996), so 96 * 365 + 24 = 35064 days,
        // times 86400.
        QTest::newRow("2000-01-01") << Date(2000, 1, 1) << 3029529600.0 << 7;
        QTest::newRow("2026-12-12 10:30") << Date(2026, 12, 12, 10, 30, 0) << 3879916200.0 << 7;
        // Dates before the epoch count negative seconds.
        QTest::newRow("before the epoch") << Date(1903, 12, 31) << -86400.0 << 5;
    }
    void totalSeconds()
    {
        QFETCH(Date, date);
        QFETCH(double, seconds);
        QFETCH(int, weekday);
        QCOMPARE(date.totalSeconds(), seconds);
        QCOMPARE(date.dayOfWeek(), weekday);
        Date back;
        back.setTotalSeconds(seconds);
        QCOMPARE(back, date);
    }

    void outOfRangeFieldsNormalise_data()
    {
        QTest::addColumn<Date>("raw");
        QTest::addColumn<Date>("normal");
        QTest::newRow("month 13") << Date(2026, 13, 5) << Date(2027, 1, 5);
        QTest::newRow("month 0") << Date(2026, 0, 5) << Date(2025, 12, 5);
        QTest::newRow("31 February") << Date(2026, 2, 31) << Date(2026, 3, 3);
        QTest::newRow("day 0") << Date(2024, 3, 0) << Date(2024, 2, 29);
        QTest::newRow("hour 25") << Date(2026, 12, 31, 25, 0, 0) << Date(2027, 1, 1, 1, 0, 0);
    }
    void outOfRangeFieldsNormalise()
    {
        QFETCH(Date, raw);
        QFETCH(Date, normal);
        // Normalising is a round trip through seconds. For example, 31 February 2026 is three days
        // past 28 February, so it comes back as 3 March.
        raw.setTotalSeconds(raw.totalSeconds());
        QCOMPARE(raw, normal);
    }

    void storedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<Date>("date");
        QTest::newRow("date and time") << QStringLiteral("2026-03-04 05:06:07") << true << Date(2026, 3, 4, 5, 6, 7);
        QTest::newRow("date only") << QStringLiteral("2026-03-04") << true << Date(2026, 3, 4);
        QTest::newRow("empty") << QString() << false << Date();
        QTest::newRow("not a date") << QStringLiteral("yesterday") << false << Date();
        // The parser rejects an impossible day, while the constructor's fields would roll it over.
        QTest::newRow("30 February") << QStringLiteral("2026-02-30") << false << Date();
    }
    void storedText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(Date, date);
        const auto d = Date::fromSqlText(text);
        QCOMPARE(d.has_value(), valid);
        if (valid) {
            QCOMPARE(*d, date);
            QCOMPARE(Date::fromSqlText(d->sqlText()), d);
        }
    }

    void storedTextSortsInDateOrder()
    {
        // Year 999 must sort before 2026 as text, which a bare "999" would not do, because '9'
        // sorts after '2'.
        const Date a(999, 1, 1), b(2026, 2, 3, 9, 0, 0), c(2026, 10, 1);
        QVERIFY(a.sqlText() < b.sqlText());
        QVERIFY(b.sqlText() < c.sqlText());
    }
};

VESTORIA_TEST(TestDate)
#include "tst_date.moc"
