#include "DecodeGate.h"
#include "EntryLimit.h"
#include "OutfitFixture.h"
#include "TestMain.h"

#include "app/MenuBar1.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPrintDialog>
#include <QTimer>
#include <QWindow>

using namespace outfit_test;

// Quit ends the program whatever is up: the print dialog, whichever window has the
// focus, or the large pictures of a mail still being read. The program runs here
// as it runs for the user: the real print dialog, the real quit, its own event
// loop, the menus made before any window.
class TestQuitWhilePrinting : public QObject {
    Q_OBJECT

    WardrobeFixture f;
    Principal *p = nullptr;
    // Placed on the selection area, each with a large picture.
    const QStringList placed{QStringLiteral("Coat"), QStringLiteral("Hat")};

    static QPrintDialog *printDialog()
    {
        auto *d = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        return d && d->isVisible() ? d : nullptr;
    }

private slots:
    void initTestCase() { MenuBar1::instance(); }

    void init()
    {
        f.start(kWoman);
        for (const QString &name : placed) {
            const qint64 key = f.addGarment(kWoman, kPlacard, name, true, true, true, 5, QSize(100, 75));
            QImage large(400, 300, QImage::Format_RGB32);
            large.fill(Qt::blue);
            QVERIFY(large.save(App().garmentPicturePath(QStringLiteral("grandes"), key), "JPEG"));
        }
        p = f.open();
        QVERIFY(p);
        for (int n = 0; n < placed.size(); ++n)
            placeFromGrid(p, placed[n], QPoint(30 + 170 * n, 40));
        vst::seams().printDialog = vst::realSeams().printDialog;
        vst::seams().quit = vst::realSeams().quit;
    }
    void cleanup()
    {
        p = nullptr;
        f.finish();
    }

    void quitEndsTheProgram_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("quitFrom");
        QTest::newRow("print dialog up, Ctrl+Q typed into it") << QStringLiteral("print") << QStringLiteral("dialog");
        // The window system hands the dialog the focus a moment after it appears:
        // keys typed meanwhile, as on a busy machine, reach the main window.
        QTest::newRow("print dialog up, Ctrl+Q typed while the main window has the focus")
            << QStringLiteral("print") << QStringLiteral("main window");
        // Typed ahead as a menu closes, keys reach a window of the program while
        // none of them is active.
        QTest::newRow("print dialog up, Ctrl+Q reaching it while no window of the program is active")
            << QStringLiteral("print") << QStringLiteral("dialog, no window active");
        QTest::newRow("mail pictures being read, Ctrl+Q") << QStringLiteral("mail") << QStringLiteral("main window");
        QTest::newRow("mail pictures being read, File > Quit") << QStringLiteral("mail") << QStringLiteral("menu");
    }

    void quitEndsTheProgram()
    {
        QFETCH(QString, way);
        QFETCH(QString, quitFrom);
        QAction *quitItem = MenuBar1::instance().item(QStringLiteral("FileQuit"));
        QMenu *fileMenu = MenuBar1::instance().menu(QStringLiteral("FileMenu"));
        QVERIFY(quitItem && fileMenu);
        // Every large picture's read is held: all are still being read when the user
        // quits.
        vst::test::DecodeGate gate;
        bool chosen = false;
        const auto quitChosen = connect(quitItem, &QAction::triggered, this, [&] { chosen = true; });

        // Stands in for another program's window: with the focus there, no window of
        // the program is active.
        QWindow elsewhere;
        elsewhere.resize(50, 50);

        // The user, step by step, each step once what it waits for shows.
        QString step = QStringLiteral("nothing done");
        QTimer user;
        connect(&user, &QTimer::timeout, this, [&] {
            QPrintDialog *dialog = printDialog();
            if (step == QLatin1String("pressed")) {
                if (!p->outfit()->readingLargePictures() || gate.reached.available() < placed.size())
                    return;
                if (way == QLatin1String("print")) {
                    // Up, with the focus the window system gives it.
                    if (!dialog || QApplication::activeWindow() != dialog)
                        return;
                    if (quitFrom == QLatin1String("main window")) {
                        // The keys go where the focus was when they were typed.
                        p->activateWindow();
                        step = QStringLiteral("focus on the main window");
                        return;
                    }
                    if (quitFrom == QLatin1String("dialog, no window active")) {
                        elsewhere.show();
                        elsewhere.requestActivate();
                        step = QStringLiteral("focus elsewhere");
                        return;
                    }
                }
            } else if (step == QLatin1String("focus on the main window")) {
                if (QApplication::activeWindow() != p)
                    return;
            } else if (step == QLatin1String("focus elsewhere")) {
                if (QGuiApplication::focusWindow() != &elsewhere || QApplication::activeWindow())
                    return;
            } else if (step == QLatin1String("File menu opened")) {
                if (!fileMenu->isVisible())
                    return;
                QTest::mouseClick(fileMenu, Qt::LeftButton, {}, fileMenu->actionGeometry(quitItem).center());
                step = QStringLiteral("Quit clicked");
                return;
            } else {
                // Typed or clicked, Quit is chosen at once. When it was not, the
                // program would run on: the dialog is cancelled and the run ended.
                user.stop();
                if (!chosen) {
                    if (dialog)
                        dialog->reject();
                    QCoreApplication::exit(1);
                }
                return;
            }
            if (quitFrom == QLatin1String("menu")) {
                QMenuBar *bar = p->menuBar();
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(fileMenu->menuAction()).center());
                step = QStringLiteral("File menu opened");
                return;
            }
            // Delivered as the window system delivers keys: a window that the dialog
            // blocks takes none.
            QWindow *window = (dialog && quitFrom != QLatin1String("main window") ? static_cast<QWidget *>(dialog) : p)
                                  ->windowHandle();
            if (!window)
                return; // not shown yet: typed at the next step
            step = QStringLiteral("Ctrl+Q typed");
            // The press quits, and the window may go with it: the release goes to
            // it only while it is there, as the window system would send it.
            const QPointer<QWindow> target = window;
            QTest::keyPress(window, Qt::Key_Q, Qt::ControlModifier);
            if (target)
                QTest::keyRelease(target, Qt::Key_Q, Qt::ControlModifier);
        });
        QTimer::singleShot(0, this, [&] {
            step = QStringLiteral("pressed");
            user.start(5);
            // Print returns once its dialog has gone.
            QWidget *button = p->outfit()->Manda_mail_btn;
            if (way == QLatin1String("print"))
                button = p->outfit()->Comb_imprimir_btn;
            QTest::mouseClick(button, Qt::LeftButton);
        });
        // A program that runs on fails at the entry's limit.
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, this, [] { QCoreApplication::exit(2); });
        limit.start(vst::test::entryTimeLeftMs());

        const int status = QApplication::exec();
        disconnect(quitChosen);
        p = nullptr; // closed and deleted as the program quit
        // The held reads, let go, end at their next step before the gate goes.
        const auto letGo = [&gate] {
            if (const int held = gate.reached.available(); held > 0 && gate.reached.tryAcquire(held))
                gate.resume.release(held);
            return vst::PictureLoader::decodesUnderWay() == 0;
        };
        QVERIFY(QTest::qWaitFor(letGo, vst::test::entryTimeLeftMs()));
        QVERIFY2(chosen, qPrintable(QStringLiteral("Quit not chosen after: ") + step));
        QVERIFY2(status == 0, qPrintable(QStringLiteral("status %1 after: %2").arg(status).arg(step)));
        const auto windows = QApplication::topLevelWidgets();
        for (const QWidget *w : windows)
            QVERIFY2(!w->isVisible(), w->metaObject()->className());
    }
};

VESTORIA_TEST(TestQuitWhilePrinting)
#include "tst_quit_while_printing.moc"
