/*
 * Tests the Cuentenos feedback form against a local HTTP server that records each post and can be
 * given a fault for a path. initTestCase starts the server once. init resets its controls and
 * exports its environment before each test, so every form posts to it. The tests cover the fixed
 * layout and when Send is enabled. They also cover a delivered post that thanks the user and
 * closes the form, and answers the form ignores until the Reloj watchdog reports failure. Last
 * come the two links that open the maker's URL.
 */
#include "Dialogs.h"
#include "StandinServer.h"
#include "TestMain.h"
#include "UserEvents.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "online/Cuentenos.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/Problema.h"
#include "shared/ui/ProgressWheel.h"
#include "shared/ui/WindowLayout.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using vst::test::dialogText;
using vst::test::dismissDialog;

namespace {

// Path the form posts to; lastField, lastRequest, setFault and heldRequests are all keyed on it.
const QString kPath = u"/comunicacion_soft/mandar_mail.php"_s;
// Compared whole against the dialog text, so its line breaks must match exactly.
const QString kFailure = u"The message was not sent\nPlease try again later\nThanks you"_s;

} // namespace

// The feedback form against the stand-in maker's server on loopback.
class TestCuentenos : public QObject {
    Q_OBJECT

    vst::test::StandinServer server;
    WardrobeFixture w;

    // Tests that need the form still hidden, as layout does, call vst::win directly instead.
    Cuentenos *openForm()
    {
        Cuentenos *f = vst::win<Cuentenos>();
        f->show();
        return f;
    }

    // The user fills the form and presses Send.
    void send(Cuentenos *f, const QString &name, const QString &email, const QString &message)
    {
        f->Nombre_txt->setText(name);
        f->Email_txt->setText(email);
        f->Mensaje_txt->setPlainText(message);
        // A failing QVERIFY here returns only from send; the failure is recorded, but the calling
        // test goes on to its next line.
        QVERIFY(f->mandar_btn->isEnabled());
        QTest::mouseClick(f->mandar_btn, Qt::LeftButton);
    }

    // The message dialog's text, or nothing when it is not showing.

private slots:
    void initTestCase()
    {
        QString error;
        // Started once for the whole class; on failure the server's error text becomes the
        // message.
        QVERIFY2(server.start(&error), qPrintable(error));
    }
    void init()
    {
        // Clears faults left by an earlier test, such as "never", which would otherwise hold every
        // post of the next test unanswered.
        QVERIFY(server.resetControls());
        server.exportEnvironment();
        w.start(1);
    }
    void cleanup() { w.finish(); }

    // Each row pairs a wardrobe number with whether it is a man's; man picks the backdrop expected
    // at the end of layout.
    void layout_data()
    {
        QTest::addColumn<int>("wardrobe");
        QTest::addColumn<bool>("man");
        QTest::newRow("a man's wardrobe") << 1 << true;
        QTest::newRow("a woman's wardrobe") << 4 << false;
    }
    void layout()
    {
        QFETCH(int, wardrobe);
        QFETCH(bool, man);
        w.chooseWardrobe(wardrobe);
        Cuentenos *f = vst::win<Cuentenos>();
        QVERIFY(f->isHidden());
        QCOMPARE(f->windowTitle(), u"Tell us something"_s);
        // Minimum equal to maximum means the form cannot be resized.
        QCOMPARE(f->size(), QSize(700, 600));
        QCOMPARE(f->minimumSize(), f->maximumSize());
        QVERIFY(!(f->windowFlags() & Qt::WindowMaximizeButtonHint));
        // Centred on a 1440x900 screen: x = (1440-700)/2 = 370, y = (900-600)/2 = 150.
        QCOMPARE(f->pos(), QPoint((1440 - 700) / 2, (900 - 600) / 2));
        // Rects are in window coordinates; Modelo_cv starts at x = -146, partly past the left
        // edge. Each Sombra_cv sits 7 px right and down of its control, e.g. Nombre_txt at
        // (250,200) and Sombra_cv[1] at (257,207).
        const struct {
            QWidget *control;
            QRect r;
        } places[] = {
            {f->Fondo_trama, {200, 0, 500, 600}},     {f->Sombra_cv[4], {557, 547, 100, 30}},
            {f->Sombra_cv[3], {257, 317, 400, 200}},  {f->Sombra_cv[2], {257, 257, 400, 25}},
            {f->Sombra_cv[1], {257, 207, 400, 25}},   {f->www_txt, {250, 552, 176, 18}},
            {f->Modelo_cv, {-146, 0, 336, 599}},      {f->Logo_cv, {393, 30, 262, 139}},
            {f->Nombre_txt, {250, 200, 400, 25}},     {f->Email_txt, {250, 250, 400, 25}},
            {f->Mensaje_txt, {250, 310, 400, 200}},   {f->mandar_btn, {550, 540, 100, 30}},
            {f->Titulo_txt[1], {250, 181, 142, 13}},  {f->Titulo_txt[2], {250, 236, 142, 16}},
            {f->Titulo_txt[3], {250, 293, 105, 16}},  {f->Rueda, {511, 548, 16, 16}},
        };
        for (const auto &p : places)
            QCOMPARE(vst::layout::windowRect(p.control), p.r);
        QCOMPARE(f->Modelo_cv->parentWidget(), f);
        QCOMPARE(f->Mensaje_txt->parentWidget(), f->Fondo_trama);
        // Sibling widgets are stacked in children() order, so a shadow listed earlier is drawn
        // beneath its control.
        const QList<QObject *> order = f->Fondo_trama->children();
        QVERIFY(order.indexOf(f->Sombra_cv[3]) < order.indexOf(f->Mensaje_txt));
        QVERIFY(order.indexOf(f->Sombra_cv[4]) < order.indexOf(f->mandar_btn));

        QCOMPARE(f->Titulo_txt[1]->text(), u"Your name"_s);
        QCOMPARE(f->Titulo_txt[2]->text(), u"Your email"_s);
        QCOMPARE(f->Titulo_txt[3]->text(), u"Your message"_s);
        QCOMPARE(f->mandar_btn->text(), u"Send"_s);
        QVERIFY(!f->mandar_btn->isEnabled());
        QVERIFY(f->Rueda->isHidden());
        QVERIFY(!f->Reloj->isActive());
        // 30000 ms: the watchdog gives a post 30 s.
        QCOMPARE(f->Reloj->interval(), 30000);
        QVERIFY(f->Nombre_txt->text().isEmpty() && f->Email_txt->text().isEmpty());
        QVERIFY(f->Mensaje_txt->toPlainText().isEmpty());
        // Only the host of the maker URL is shown, not the whole URL.
        QCOMPARE(f->www_txt->text(), server.makerUrl().host());
        // Backdrops are compared by their composed images, not by object identity.
        QCOMPARE(f->Modelo_cv->backdrop().composed(), (man ? responsabilidad() : voluptuosidad())->composed());
    }

    // Send's enabled state follows the message alone: name and address don't count,
    // whitespace-only text (two spaces and a newline) doesn't count, one "x" enables it and
    // Backspace disables it again.
    void sendFollowsTheMessageOnly()
    {
        Cuentenos *f = openForm();
        QTest::keyClicks(f->Nombre_txt, u"Ann"_s);
        QTest::keyClicks(f->Email_txt, u"ann@example.org"_s);
        QVERIFY(!f->mandar_btn->isEnabled()); // a name and an address are no message
        QTest::keyClicks(f->Mensaje_txt, u"  "_s);
        QTest::keyClick(f->Mensaje_txt, Qt::Key_Return);
        QVERIFY(!f->mandar_btn->isEnabled());
        // Disabled, Send also looks disabled: its caption is not the window's ink.
        const QColor ink = f->mandar_btn->palette().color(QPalette::Active, QPalette::ButtonText);
        QVERIFY(f->mandar_btn->captionColour() != ink);
        QTest::keyClicks(f->Mensaje_txt, u"x"_s);
        QVERIFY(f->mandar_btn->isEnabled());
        QCOMPARE(f->mandar_btn->captionColour(), ink);
        QTest::keyClick(f->Mensaje_txt, Qt::Key_Backspace);
        QVERIFY(!f->mandar_btn->isEnabled());
    }

    void deliveredMessageThanksAndCloses()
    {
        Cuentenos *f = openForm();
        // A known position lets the dialog's placement be checked against it.
        f->move(100, 40);
        // Captured before sending, because the form closes and the dialog is then placed from this
        // rect.
        const QRect where = f->geometry();
        // Leading and trailing spaces, newlines, "&" and "%" test that the fields reach the server
        // unchanged.
        send(f, u" Ann "_s, u"ann@example.org "_s, u"\nHello,\n  the forum is great & 100% fun \n"_s);
        // Sending: the wheel turns, Send waits, the watchdog runs.
        QVERIFY(!f->Rueda->isHidden());
        QVERIFY(!f->mandar_btn->isEnabled());
        QVERIFY(f->Reloj->isActive() && f->Reloj->isSingleShot());
        QCOMPARE(f->Reloj->interval(), 30000);

        // Waits until no Cuentenos is found, i.e. the form closed after "correo=ok".
        VST_TRY_VERIFY(!vst::find<Cuentenos>());
        QCOMPARE(dialogText(), u"Thanks you for your message"_s);
        Problema *p = vst::find<Problema>();
        // The message dialog sits 150 px right and 200 px down from the form's top-left.
        QCOMPARE(p->pos(), where.topLeft() + QPoint(150, 200));
        QVERIFY(p->Ok_btn->isVisibleTo(p) && p->Cerrar_btn->isHidden());

        // What the server took, untrimmed.
        QCOMPARE(server.lastField(kPath, u"nombre_real"_s), u" Ann "_s);
        QCOMPARE(server.lastField(kPath, u"email"_s), u"ann@example.org "_s);
        // The subject is a fixed text, not taken from any field.
        QCOMPARE(server.lastField(kPath, u"tema"_s), u"Mensaje desde Duzadored izor UZ"_s);
        QCOMPARE(server.lastField(kPath, u"mensaje"_s), u"\nHello,\n  the forum is great & 100% fun \n"_s);
        QCOMPARE(server.lastRequest(kPath).value(u"method"_s).toString(), u"POST"_s);

        // Shown again, the form is a fresh, empty one.
        Cuentenos *again = openForm();
        // The reopened form starts empty with Send disabled.
        QVERIFY(again->Nombre_txt->text().isEmpty() && again->Mensaje_txt->toPlainText().isEmpty());
        QVERIFY(!again->mandar_btn->isEnabled());
    }

    // An answer that is not "correo=ok" is left to the watchdog, which reports the
    // message as not sent and keeps the form for another try.
    void otherAnswersAreReportedByTheWatchdog_data()
    {
        // Fault names handed to the server for kPath: "notxml" answers with a wrong body, "status"
        // with an HTTP error.
        QTest::addColumn<QString>("fault");
        QTest::newRow("a wrong answer text") << u"notxml"_s;
        QTest::newRow("an HTTP error") << u"status"_s;
    }
    void otherAnswersAreReportedByTheWatchdog()
    {
        QFETCH(QString, fault);
        QVERIFY(server.setFault(kPath, fault, 0, 500));
        Cuentenos *f = openForm();
        // An empty email is accepted; Send only needs a message.
        send(f, u"Ann"_s, QString(), u"hello"_s);
        // The answer has come and changed nothing.
        VST_TRY_VERIFY(!f->Consulta_http->isBusy());
        QVERIFY(f->sending());
        QVERIFY(f->isVisible());
        QVERIFY(!f->Rueda->isHidden());
        QVERIFY(!f->mandar_btn->isEnabled());
        QVERIFY(dialogText().isEmpty());
        QVERIFY(f->Reloj->isActive());

        // Shortening the running timer's interval makes the watchdog fire almost at once instead
        // of after 30 s.
        f->Reloj->setInterval(1); // the watchdog's time, now
        VST_TRY_COMPARE(dialogText(), kFailure);
        // On failure the form stays open with its text kept and Send enabled for another try.
        QVERIFY(vst::find<Cuentenos>() == f);
        QVERIFY(f->mandar_btn->isEnabled());
        QVERIFY(f->Rueda->isHidden());
        QCOMPARE(f->Nombre_txt->text(), u"Ann"_s);
        QCOMPARE(f->Mensaje_txt->toPlainText(), u"hello"_s);
    }

    void aSilentServerIsReportedByTheWatchdog()
    {
        // "never": the server holds the post and does not answer.
        QVERIFY(server.setFault(kPath, u"never"_s));
        Cuentenos *f = openForm();
        f->move(300, 10);
        // Set before sending so the watchdog starts with 50 ms and the wait stays short.
        f->Reloj->setInterval(50);
        send(f, u"Ann"_s, u"a@b.c"_s, u"hello"_s);
        // Emptied while the post runs: Send still comes back after the time-out.
        f->Mensaje_txt->clear();
        QVERIFY(!f->mandar_btn->isEnabled());
        VST_TRY_COMPARE(dialogText(), kFailure);
        // The failure dialog uses the same 150,200 offset as the thanks dialog, here from the form
        // at (300,10).
        QCOMPARE(vst::find<Problema>()->pos(), f->geometry().topLeft() + QPoint(150, 200));
        QVERIFY(f->mandar_btn->isEnabled());
        QVERIFY(f->Rueda->isHidden());
        QVERIFY(!f->Consulta_http->isBusy()); // the exchange was abandoned
        QCOMPARE(f->Email_txt->text(), u"a@b.c"_s);

        // An answer that would come now is no answer: the form stays.
        vst::find<Problema>()->close();
        // The handler is called directly with a success body after the time-out; with no post in
        // flight it closes nothing.
        f->Consulta_http_PageReceived(server.url(kPath), 200, {}, "correo=ok");
        QVERIFY(vst::find<Cuentenos>() == f);
        QVERIFY(dialogText().isEmpty());
        // Nor does a watchdog without a post report anything.
        f->Reloj_Action();
        QVERIFY(dialogText().isEmpty());
    }

    void sendingAgainDropsTheFirstPost()
    {
        QVERIFY(server.setFault(kPath, u"never"_s));
        Cuentenos *f = openForm();
        send(f, QString(), QString(), u"first"_s);
        // Waits until the server is holding exactly one post before editing.
        VST_TRY_COMPARE(server.heldRequests(kPath), 1);
        // Editing enables Send again; the second post replaces the first.
        f->Mensaje_txt->setPlainText(u"second"_s);
        QVERIFY(f->mandar_btn->isEnabled());
        QVERIFY(server.resetControls()); // the held post is answered, too late
        QTest::mouseClick(f->mandar_btn, Qt::LeftButton);
        VST_TRY_VERIFY(!vst::find<Cuentenos>());
        // The form closed on the second post, and the server's last message is "second".
        QCOMPARE(server.lastField(kPath, u"mensaje"_s), u"second"_s);
    }

    void linksOpenTheProductSite()
    {
        Cuentenos *f = openForm();
        // Both the address text and the logo act as links: the pointing-hand cursor shows on enter
        // and the arrow returns on leave.
        for (QWidget *link : {static_cast<QWidget *>(f->www_txt), static_cast<QWidget *>(f->Logo_cv)}) {
            user_events::sendEnter(link);
            QCOMPARE(f->cursor().shape(), Qt::PointingHandCursor);
            QTest::mouseClick(link, Qt::LeftButton);
            user_events::sendLeave(link);
            QCOMPARE(f->cursor().shape(), Qt::ArrowCursor);
        }
        // Each click opened the maker URL once, so exactly two URLs were recorded, both equal to
        // it.
        QCOMPARE(w.fake->openedUrls.size(), size_t(2));
        QCOMPARE(w.fake->openedUrls.at(0), server.makerUrl());
        QCOMPARE(w.fake->openedUrls.at(1), server.makerUrl());
    }
};

VESTORIA_TEST(TestCuentenos)
#include "tst_cuentenos.moc"
