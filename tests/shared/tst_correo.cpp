#include "FakeSeams.h"
#include "TestMain.h"
#include "shared/Correo.h"

#include <QTest>

class TestCorreo : public QObject {
    Q_OBJECT

private slots:
    void init() { qunsetenv("VESTORIA_MAIL_PROGRAM"); }
    void cleanup() { qunsetenv("VESTORIA_MAIL_PROGRAM"); }

    void arguments_data()
    {
        QTest::addColumn<QVariantList>("parametros");
        QTest::addColumn<QStringList>("arguments");

        const QString mail = QStringLiteral("/tmp/vestoria-1000/temporal_mail.jpg");
        const QString odd = QStringLiteral("/home/ana/My \"best\" outfits/it's; $(mail) `x`.jpg");
        const QString attach = QStringLiteral("--attach");

        QTest::newRow("no values: a blank message") << QVariantList() << QStringList();
        QTest::newRow("one path") << QVariantList{mail} << QStringList{attach, mail};
        QTest::newRow("path with spaces and quotes, unchanged")
            << QVariantList{odd} << QStringList{attach, odd};
        QTest::newRow("missing file is still handed over")
            << QVariantList{QStringLiteral("/nowhere/at all.jpg")}
            << QStringList{attach, QStringLiteral("/nowhere/at all.jpg")};
        QTest::newRow("integer, digit text and real, in order")
            << QVariantList{3, QStringLiteral("3"), 2.5}
            << QStringList{attach, QStringLiteral("3"), attach, QStringLiteral("3"), attach,
                           QStringLiteral("2.5")};
    }
    void arguments()
    {
        QFETCH(QVariantList, parametros);
        QFETCH(QStringList, arguments);
        vst::test::FakeSeams fakes;
        correo_adjunto(parametros);
        QCOMPARE(fakes.programs.size(), size_t(1));
        QCOMPARE(fakes.programs[0].program, QStringLiteral("xdg-email"));
        QCOMPARE(fakes.programs[0].arguments, arguments);
    }

    void programIsASetting()
    {
        vst::test::FakeSeams fakes;
        qputenv("VESTORIA_MAIL_PROGRAM", "/opt/mail tools/compose");
        correo_adjunto({QStringLiteral("/tmp/a.jpg")});
        QCOMPARE(fakes.programs.size(), size_t(1));
        QCOMPARE(fakes.programs[0].program, QStringLiteral("/opt/mail tools/compose"));
    }

    void failedStartIsLogged()
    {
        vst::test::FakeSeams fakes;
        fakes.programStarts = false;
        QTest::ignoreMessage(QtWarningMsg, "The mail program xdg-email could not be started");
        correo_adjunto({QStringLiteral("/tmp/a.jpg")});
        QCOMPARE(fakes.programs.size(), size_t(1));
    }
};

VESTORIA_TEST(TestCorreo)
#include "tst_correo.moc"
