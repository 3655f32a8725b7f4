/*
 * Checks how correo_adjunto hands a message to a mail program: the argument list built from its
 * values, the program setting, and what the user is told when the hand-off fails. FakeSeams
 * records each program run and sets how the run ends. The last case instead starts real programs
 * through realSeams, to check that the end report arrives once. init and cleanup unset
 * VESTORIA_MAIL_PROGRAM, so the default xdg-email is used unless a case sets the variable.
 */
#include "FakeSeams.h"
#include "TestMain.h"
#include "platform/Registry.h"
#include "shared/Correo.h"
#include "shared/Problema.h"
#include "Waits.h"

#include <QLabel>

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
        // The path goes over as one argument, with its quotes, spaces and shell characters
        // untouched.
        QTest::newRow("path with spaces and quotes, unchanged")
            << QVariantList{odd} << QStringList{attach, odd};
        QTest::newRow("missing file is still handed over")
            << QVariantList{QStringLiteral("/nowhere/at all.jpg")}
            << QStringList{attach, QStringLiteral("/nowhere/at all.jpg")};
        // Each value, whatever its type, becomes --attach followed by its text, in the given
        // order: 3 gives 3 and 2.5 gives 2.5.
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
        // There is exactly one program run per call, even when no values are given.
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
        // The whole variable is the program, spaces included; it is not split into words.
        QCOMPARE(fakes.programs[0].program, QStringLiteral("/opt/mail tools/compose"));
    }

    // A mail program that is missing or fails: the user reads it in the message
    // dialog, and the log keeps a line.
    void failedHandOffIsShown_data()
    {
        QTest::addColumn<bool>("starts");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("told");
        QTest::newRow("could not be started") << false << 0 << true;
        QTest::newRow("ended with an error") << true << 1 << true;
        QTest::newRow("handed over") << true << 0 << false;
    }
    void failedHandOffIsShown()
    {
        QFETCH(bool, starts);
        QFETCH(int, status);
        QFETCH(bool, told);
        vst::test::FakeSeams fakes;
        fakes.programStarts = starts;
        fakes.programExitStatus = status;
        // When the hand-off fails, this warning line must appear; an expected warning that never
        // comes fails the case.
        if (told)
            QTest::ignoreMessage(QtWarningMsg, "The mail program xdg-email could not be started or failed");
        correo_adjunto({QStringLiteral("/tmp/a.jpg")});
        QCOMPARE(fakes.programs.size(), size_t(1));
        Problema *dialog = vst::find<Problema>();
        // A dialog is shown only when the program could not start or ended with a non-zero status.
        QCOMPARE(dialog && dialog->isVisible(), told);
        if (told)
            QCOMPARE(dialog->Mensaje_txt->text(), QStringLiteral("The mail could not be handed to a mail program."));
        // Closes the dialog so that the next row does not find it.
        vst::registry::closeAll();
    }

    // The real runner reports how a program ended, without waiting for it.
    void programsRunToTheirEnd_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("ok");
        QTest::newRow("status 0") << QStringLiteral("true") << true;
        QTest::newRow("status 1") << QStringLiteral("false") << false;
        QTest::newRow("no such program") << QStringLiteral("/nonexistent/vestoria-mail") << false;
    }
    void programsRunToTheirEnd()
    {
        QFETCH(QString, program);
        QFETCH(bool, ok);
        int reports = 0;
        // The result starts at the opposite of the expected value, so a report that never sets it
        // cannot pass.
        bool result = !ok;
        vst::realSeams().runProgram(program, {}, [&](bool r) {
            ++reports;
            result = r;
        });
        // Waits for the asynchronous report, then checks that it came exactly once.
        VST_TRY_VERIFY(reports > 0);
        QCOMPARE(reports, 1);
        QCOMPARE(result, ok);
    }
};

VESTORIA_TEST(TestCorreo)
#include "tst_correo.moc"
