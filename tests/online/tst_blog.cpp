/*
 * Tests the forum window (Blog): its fixed layout, the identity read from App at opening, the
 * password drawn as the nickname is typed, the three pages of its panel, and its links. The
 * fixture starts with 1 and its fake page viewer records each load and cancel, and is driven by
 * hand through progress, complete and fail. Every page and link address is built from
 * VESTORIA_MAKER_URL, set to loopback port 9 before the fixture starts. shownInfo builds the info
 * text expected for a given password.
 */
#include "TestMain.h"
#include "UserEvents.h"
#include "WardrobeFixture.h"

#include "online/Blog.h"
#include "online/ForumRules.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/ui/ProgressWheel.h"
#include "shared/ui/WindowLayout.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// A drawn password: vt_, eight digits, then _frm, with nothing before or after.
const QRegularExpression generated(u"^vt_[0-9]{8}_frm$"_s);

QString shownInfo(const QString &password)
{
    // Carriage returns become line feeds, so the text can be compared with what the info box gives
    // back as plain text.
    return forum::infoPage(forum::informacion(), password).replace(QChar(13), QChar(10));
}

} // namespace

// The forum window's page, identity and info page, with a fake page viewer.
class TestBlog : public QObject {
    Q_OBJECT

    WardrobeFixture w;

    // The fake viewer belongs to the fixture, so its record of loads starts fresh in each case.
    FakeHtmlViewer *viewer() const { return w.fake->viewer; }

    // Written to App before the window is made, which reads both values on opening.
    void setIdentity(const QString &nickname, const QString &password)
    {
        App().Nick_name = nickname;
        App().Nick_password = password;
    }

private slots:
    void init()
    {
        qputenv("VESTORIA_MAKER_URL", "http://127.0.0.1:9/");
        w.start(1);
    }
    void cleanup()
    {
        w.finish();
        vst::test::closeServiceAddresses();
    }

    void layout_data()
    {
        QTest::addColumn<int>("wardrobe");
        QTest::addColumn<bool>("man");
        // Wardrobe 1 is taken as a man's and 5 as a woman's; the backdrop checked at the end
        // follows from that flag.
        QTest::newRow("a man's wardrobe") << 1 << true;
        QTest::newRow("a woman's wardrobe") << 5 << false;
    }
    void layout()
    {
        QFETCH(int, wardrobe);
        QFETCH(bool, man);
        w.chooseWardrobe(wardrobe);
        Blog *b = vst::win<Blog>();
        QVERIFY(b->isHidden());
        QCOMPARE(b->windowTitle(), u"Vestoria forum"_s);
        QCOMPARE(b->size(), QSize(800, 600));
        QCOMPARE(b->minimumSize(), b->maximumSize());
        QVERIFY(!(b->windowFlags() & Qt::WindowMaximizeButtonHint));
        // Centred on a 1440 by 900 screen: (1440 - 800) / 2 = 320 and (900 - 600) / 2 = 150.
        QCOMPARE(b->pos(), QPoint((1440 - 800) / 2, (900 - 600) / 2));
        const struct {
            QWidget *control;
            QRect r;
        } places[] = {
            {b->Sombra_cv[4], {687, 557, 100, 25}},   {b->Sombra_cv[3], {227, 432, 560, 100}},
            {b->Sombra_cv[5], {227, 27, 560, 340}},   {b->Sombra_cv[2], {379, 557, 120, 25}},
            {b->Sombra_cv[1], {227, 557, 120, 25}},   {b->Modelo_cv, {-139, 0, 336, 600}},
            {b->Nick_name_txt, {220, 550, 120, 25}},  {b->Nick_password_txt, {371, 550, 120, 25}},
            {b->Mensaje_txt, {220, 425, 560, 100}},   {b->mandar_btn, {680, 550, 100, 25}},
            {b->Titulo_txt[1], {220, 533, 142, 13}},  {b->Titulo_txt[2], {371, 533, 142, 16}},
            {b->Titulo_txt[3], {220, 408, 105, 16}},  {b->Rueda, {641, 557, 16, 16}},
            {b->www_txt, {604, 367, 176, 18}},        {b->foro_panel, {220, 20, 560, 340}},
            {b->Rectangle1, {220, 20, 560, 340}},     {b->Logo_cv, {369, 121, 262, 139}},
            {b->Blog_html, {220, 20, 560, 340}},      {b->Rueda_lee_foro, {492, 278, 16, 16}},
            {b->Progreso, {422, 307, 157, 20}},       {b->Sombra_cv[6], {227, 374, 50, 25}},
            {b->Reload_btn, {220, 367, 50, 25}},      {b->StaticText1, {349, 555, 18, 20}},
            {b->Info_panel_txt, {220, 20, 560, 340}},
        };
        // Each shadow lies 7 pixels right of and below its control: Nick_name_txt at (220, 550)
        // has Sombra_cv[1] at (227, 557).
        for (const auto &p : places)
            QCOMPARE(vst::layout::windowRect(p.control), p.r);
        // The three pages of the panel and what lies on them.
        QCOMPARE(b->foro_panel->count(), 3);
        QCOMPARE(b->Rectangle1->parentWidget(), b->foro_panel->page(0));
        QCOMPARE(b->Blog_html->parentWidget(), b->foro_panel->page(1));
        QCOMPARE(b->Info_panel_txt->parentWidget(), b->foro_panel->page(2));
        // The logo, the wheel and the progress bar all lie on Rectangle1, the loading page.
        for (QWidget *onLoadingPage : {static_cast<QWidget *>(b->Logo_cv), static_cast<QWidget *>(b->Rueda_lee_foro),
                                       static_cast<QWidget *>(b->Progreso)})
            QCOMPARE(onLoadingPage->parentWidget(), b->Rectangle1);
        QCOMPARE(b->foro_panel->value(), 0);
        QVERIFY(!b->Rueda_lee_foro->isHidden());
        // The password, its caption and its shadow stay hidden.
        QVERIFY(b->Nick_password_txt->isHidden() && b->Titulo_txt[2]->isHidden() && b->Sombra_cv[2]->isHidden());
        QVERIFY(b->Rueda->isHidden());
        const QList<QObject *> order = b->children();
        // A sibling earlier in the child list is painted beneath later ones, so each shadow must
        // come before its control.
        QVERIFY(order.indexOf(b->Sombra_cv[1]) < order.indexOf(b->Nick_name_txt));
        QVERIFY(order.indexOf(b->Sombra_cv[5]) < order.indexOf(b->foro_panel));

        QCOMPARE(b->Titulo_txt[1]->text(), u"Your nickname"_s);
        QCOMPARE(b->Titulo_txt[2]->text(), u"Your password"_s);
        QCOMPARE(b->Titulo_txt[3]->text(), u"Your comments"_s);
        QCOMPARE(b->mandar_btn->text(), u"Send"_s);
        QVERIFY(b->mandar_btn->isEnabled());
        QCOMPARE(b->Reload_btn->text(), u"Reload"_s);
        QCOMPARE(b->StaticText1->text(), u"i"_s);
        QCOMPARE(b->www_txt->text(), u"127.0.0.1"_s);
        QCOMPARE(b->Progreso->maximum(), 100);
        QCOMPARE(b->Progreso->value(), 0);
        QVERIFY(!b->Reloj_parar->isActive());
        QCOMPARE(b->Reloj_parar->interval(), 30000);
        QCOMPARE(b->Modelo_cv->backdrop().composed(), (man ? responsabilidad() : voluptuosidad())->composed());
    }

    void openingReadsTheIdentityAndLoadsThePage_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("shownNickname");
        QTest::addColumn<QString>("shownPassword");
        QTest::newRow("the default identity") << u"vozorozad"_s << u"vozorozad"_s << u"vozorozad"_s
                                              << u"vozorozad"_s;
        // The default word is recognised in any case and with blanks, and is shown in lower case.
        QTest::newRow("default word stored in capitals")
            << u" VozoRozad "_s << u"vozorozad"_s << u"vozorozad"_s << u"vozorozad"_s;
        // An identity of its own is shown trimmed; App keeps the blanks, as checked below.
        QTest::newRow("an identity of its own") << u" Nora "_s << u" vt_11112222_frm "_s << u"Nora"_s
                                                << u"vt_11112222_frm"_s;
    }
    void openingReadsTheIdentityAndLoadsThePage()
    {
        QFETCH(QString, nickname);
        QFETCH(QString, password);
        QFETCH(QString, shownNickname);
        QFETCH(QString, shownPassword);
        setIdentity(nickname, password);
        Blog *b = vst::win<Blog>();
        QCOMPARE(b->Nick_name_txt->text(), shownNickname);
        QCOMPARE(b->Nick_password_txt->text(), shownPassword);
        QCOMPARE(b->Informacion, forum::informacion());
        QCOMPARE(b->Info_panel_txt->toPlainText(), shownInfo(shownPassword));
        QVERIFY(b->Mensaje_txt->toPlainText().isEmpty());
        // The opening wrote nothing back.
        QCOMPARE(App().Nick_name, nickname);
        QCOMPARE(App().Nick_password, password);

        QCOMPARE(viewer()->loads.size(), size_t(1));
        const QUrl page = viewer()->loads.front();
        // The page is foro/foro.php on the maker address, with the fragment abajo.
        QCOMPARE(page.scheme() + u"://"_s + page.authority() + page.path(), u"http://127.0.0.1:9/foro/foro.php"_s);
        QCOMPARE(page.fragment(), u"abajo"_s);
        bool ok = false;
        const double nada = QUrlQuery(page).queryItemValue(u"nada"_s).toDouble(&ok);
        // nada is a random number in [0, 1), which makes each load's address differ, as the reload
        // in pagesOfThePanel checks.
        QVERIFY(ok && nada >= 0 && nada < 1);
    }

    // The nickname rule as the user types.
    void typingANickname_data()
    {
        QTest::addColumn<QString>("wardrobePassword");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("password"); // "generated" for a fresh one
        // On the default password a new nickname draws a fresh password; typing the default word
        // brings both fields back to it; a wardrobe with a password of its own keeps that one for
        // any other nickname.
        QTest::newRow("new nickname on the default password")
            << u"vozorozad"_s << u"Nora"_s << u"Nora"_s << u"generated"_s;
        QTest::newRow("default word in capitals with a blank")
            << u"vozorozad"_s << u"VOZOROZAD "_s << u"vozorozad"_s << u"vozorozad"_s;
        QTest::newRow("a wardrobe with its own password")
            << u"vt_00420099_frm"_s << u"Nora"_s << u"Nora"_s << u"vt_00420099_frm"_s;
        QTest::newRow("the default nickname in such a wardrobe")
            << u"vt_00420099_frm"_s << u"Vozorozad"_s << u"vozorozad"_s << u"vozorozad"_s;
    }
    void typingANickname()
    {
        QFETCH(QString, wardrobePassword);
        QFETCH(QString, typed);
        QFETCH(QString, nickname);
        QFETCH(QString, password);
        setIdentity(u"vozorozad"_s, wardrobePassword);
        Blog *b = vst::win<Blog>();
        b->show();
        // Cleared first, so the field ends up holding only the typed text, one keystroke at a
        // time.
        b->Nick_name_txt->clear();
        QTest::keyClicks(b->Nick_name_txt, typed);
        QCOMPARE(b->Nick_name_txt->text(), nickname);
        const QString shown = b->Nick_password_txt->text();
        if (password == u"generated"_s)
            QVERIFY2(generated.match(shown).hasMatch(), qPrintable(shown));
        else
            QCOMPARE(shown, password);
        // The info page is rewritten with the password shown after the last keystroke.
        QCOMPARE(b->Info_panel_txt->toPlainText(), shownInfo(shown));
        // Typing changes only the window's fields, never App.
        QCOMPARE(App().Nick_password, wardrobePassword); // nothing stored
    }

    void everyKeystrokeDrawsANewPassword()
    {
        setIdentity(u"vozorozad"_s, u"vozorozad"_s);
        Blog *b = vst::win<Blog>();
        b->show();
        b->Nick_name_txt->clear(); // an empty nickname gets one too
        QStringList drawn{b->Nick_password_txt->text()};
        // Four keystrokes after the draw on clearing make five passwords, each checked against the
        // info page as it is drawn.
        for (const QChar c : u"Nora"_s) {
            QTest::keyClick(b->Nick_name_txt, c.toLatin1());
            drawn << b->Nick_password_txt->text();
            QVERIFY(b->Info_panel_txt->toPlainText().endsWith(u"Actual password: "_s + drawn.last()));
        }
        for (const QString &p : drawn)
            QVERIFY2(generated.match(p).hasMatch(), qPrintable(p));
        drawn.removeDuplicates();
        // Eight digits give a hundred million passwords, so one repeat among five is allowed and
        // no more.
        QVERIFY(drawn.size() >= 4); // five draws of a hundred million
    }

    void pagesOfThePanel()
    {
        Blog *b = vst::win<Blog>();
        b->show();
        FakeHtmlViewer *v = viewer();
        // The viewer's progress shows on the bar while the panel stays on the loading page 0.
        v->progress(40);
        QCOMPARE(b->Progreso->value(), 40);
        QCOMPARE(b->foro_panel->value(), 0);
        // "i" shows the info page while the page loads; the completion replaces it.
        QTest::mouseClick(b->StaticText1, Qt::LeftButton);
        QCOMPARE(b->foro_panel->value(), 2);
        v->complete();
        QCOMPARE(b->foro_panel->value(), 1);
        QTest::mouseClick(b->StaticText1, Qt::LeftButton);
        QCOMPARE(b->foro_panel->value(), 2);
        QTest::mouseClick(b->StaticText1, Qt::LeftButton);
        QCOMPARE(b->foro_panel->value(), 1);

        // Reload: the load is cancelled, the bar empties, the loading page shows and
        // the page is asked for again with a new random value.
        v->progress(100);
        // The cancel count is read before Reload, so only the cancel Reload makes is counted.
        const int cancels = v->cancels;
        QTest::mouseClick(b->Reload_btn, Qt::LeftButton);
        QCOMPARE(v->cancels, cancels + 1);
        QCOMPARE(b->Progreso->value(), 0);
        QCOMPARE(b->foro_panel->value(), 0);
        QCOMPARE(v->loads.size(), size_t(2));
        QVERIFY(v->loads.at(0) != v->loads.at(1));
        QCOMPARE(v->loads.at(1).path(), u"/foro/foro.php"_s);

        // "i" shows the forum page from the info page even while the page loads.
        QTest::mouseClick(b->StaticText1, Qt::LeftButton);
        QTest::mouseClick(b->StaticText1, Qt::LeftButton);
        QCOMPARE(b->foro_panel->value(), 1);
        QVERIFY(v->loading);

        // A failed load is cancelled, and the page that shows stays.
        b->Actualizar_foro();
        v->progress(30);
        v->fail();
        QVERIFY(!v->loading);
        QCOMPARE(b->foro_panel->value(), 0);
        // A failed load leaves the bar at its last value.
        QCOMPARE(b->Progreso->value(), 30);
    }

    void linksAndPointer()
    {
        Blog *b = vst::win<Blog>();
        b->show();
        for (QWidget *link : {static_cast<QWidget *>(b->www_txt), static_cast<QWidget *>(b->Logo_cv),
                              static_cast<QWidget *>(b->StaticText1)}) {
            // Entering any of the three links turns the window's pointer into a hand; leaving
            // brings the arrow back.
            user_events::sendEnter(link);
            QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
            user_events::sendLeave(link);
            QCOMPARE(b->cursor().shape(), Qt::ArrowCursor);
        }
        QTest::mouseClick(b->www_txt, Qt::LeftButton);
        // The logo lies on the loading page, so page 0 is shown before it is clicked.
        b->foro_panel->setValue(0);
        QTest::mouseClick(b->Logo_cv, Qt::LeftButton);
        QCOMPARE(w.fake->openedUrls.size(), size_t(2));
        // Both links open the maker address that init set.
        QCOMPARE(w.fake->openedUrls.at(0), QUrl(u"http://127.0.0.1:9/"_s));
        QCOMPARE(w.fake->openedUrls.at(1), QUrl(u"http://127.0.0.1:9/"_s));
    }
};

VESTORIA_TEST(TestBlog)
#include "tst_blog.moc"
