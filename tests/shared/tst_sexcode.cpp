/*
 * Checks how a one-letter sex code is read: H, in either case and with blanks around it, is a man,
 * and M a woman; empty text, any other symbol, a longer word or two letters read as neither.
 */
#include "TestMain.h"
#include "shared/SexCode.h"

#include <QTest>

class TestSexCode : public QObject {
    Q_OBJECT

private slots:
    void oneReadingOfTheCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("man");
        QTest::addColumn<bool>("woman");
        QTest::newRow("H") << QStringLiteral("H") << true << false;
        QTest::newRow("h, lower case") << QStringLiteral("h") << true << false;
        // Blanks and tabs around the letter are ignored.
        QTest::newRow("H with blanks around it") << QStringLiteral(" H\t") << true << false;
        QTest::newRow("M") << QStringLiteral("M") << false << true;
        QTest::newRow("m with a blank after it") << QStringLiteral("m ") << false << true;
        QTest::newRow("empty") << QString() << false << false;
        QTest::newRow("no wardrobe row") << QStringLiteral("*") << false << false;
        // Only the whole trimmed text counts, so a word starting with H is not a man's code.
        QTest::newRow("a word beginning with H") << QStringLiteral("Hombre") << false << false;
        QTest::newRow("two letters") << QStringLiteral("H M") << false << false;
    }
    void oneReadingOfTheCode()
    {
        QFETCH(QString, code);
        QFETCH(bool, man);
        QFETCH(bool, woman);
        // No row reads as both a man and a woman.
        QCOMPARE(sex_code::isMan(code), man);
        QCOMPARE(sex_code::isWoman(code), woman);
    }
};

VESTORIA_TEST(TestSexCode)
#include "tst_sexcode.moc"
