// What a start tells of the journals it set aside, could neither read nor set
// aside, or could not settle: each part names ten of them at most, then counts the
// rest, so that the box fits however many there are.

#include "TestMain.h"

#include "garments/GarmentJournal.h"

#include <QTest>

using garment_journal::Unsettled;

namespace {

// The journal of the n-th garment (eight digits: no name is part of another).
QString journal(int n)
{
    return QStringLiteral("/data/Cloth_database/ropa_%1.journal").arg(n, 8, 10, QLatin1Char('0'));
}

} // namespace

class TestJournalMessage : public QObject {
    Q_OBJECT

private slots:
    void eachPartNamesTenAndCountsTheRest_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("journals");
        for (const char *part : {"set aside", "stuck", "unsettled"})
            for (int journals : {2, 10, 11, 25}) {
                const QByteArray name = QByteArray(part) + ", " + QByteArray::number(journals);
                QTest::newRow(name.constData()) << QString::fromLatin1(part) << journals;
            }
    }
    void eachPartNamesTenAndCountsTheRest()
    {
        QFETCH(QString, part);
        QFETCH(int, journals);
        QStringList setAside, stuck;
        std::vector<Unsettled> unsettled;
        for (int n = 1; n <= journals; ++n) {
            if (part == QLatin1String("set aside"))
                setAside << journal(n) + QStringLiteral(".damaged-0000abcd");
            else if (part == QLatin1String("stuck"))
                stuck << journal(n);
            else
                unsettled.push_back({QStringLiteral("Coat %1").arg(n), n, journal(n),
                                     {QStringLiteral("/data/Cloth_database/mini/ropa_m_%1.jpg is a folder").arg(n)}});
        }
        const QString text = garment_journal::startText(setAside, stuck, unsettled);
        const int named = std::min(journals, 10);
        for (int n = 1; n <= journals; ++n)
            QVERIFY2(text.contains(journal(n)) == (n <= named), qPrintable(QString::number(n) + u'\n' + text));
        const QString more = QStringLiteral("(and %1 more)").arg(journals - named);
        QVERIFY2(text.contains(more) == (journals > named), qPrintable(text));
        QCOMPARE(text.count(QStringLiteral("(and ")), journals > named ? 1 : 0);
        // The opening line counts them all.
        if (part == QLatin1String("set aside"))
            QVERIFY2(text.startsWith(QStringLiteral("The records of %1 unfinished").arg(journals)), qPrintable(text));
        else if (part == QLatin1String("unsettled"))
            QVERIFY2(text.startsWith(QStringLiteral("%1 interrupted changes").arg(journals)), qPrintable(text));
    }

    // A start with journals of all three kinds tells each part in turn.
    void allThreePartsAreTold()
    {
        std::vector<Unsettled> unsettled;
        for (int n = 31; n <= 42; ++n)
            unsettled.push_back({std::nullopt, n, journal(n), {QStringLiteral("in the way")}});
        QStringList setAside, stuck;
        for (int n = 1; n <= 11; ++n)
            setAside << journal(n) + QStringLiteral(".damaged-0000abcd");
        for (int n = 12; n <= 24; ++n)
            stuck << journal(n);
        const QString text = garment_journal::startText(setAside, stuck, unsettled);
        QCOMPARE(text.count(QStringLiteral("(and 1 more)")), 1);
        QCOMPARE(text.count(QStringLiteral("(and 3 more)")), 1);
        QCOMPARE(text.count(QStringLiteral("(and 2 more)")), 1);
        QVERIFY(text.contains(QStringLiteral("A new garment (number 31)")));
        QVERIFY(!text.contains(journal(11)) && !text.contains(journal(22)) && !text.contains(journal(41)));
        QVERIFY(text.indexOf(journal(1)) < text.indexOf(journal(12)));
        QVERIFY(text.indexOf(journal(12)) < text.indexOf(journal(31)));
    }
};

VESTORIA_TEST(TestJournalMessage)
#include "tst_journal_message.moc"
