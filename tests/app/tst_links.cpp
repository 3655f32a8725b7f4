/*
 * Each link of the program is clicked through a table of named places, each pairing a lambda that
 * makes the click with the name its message should give for what it opens. init points the service
 * addresses at a local port, builds the fake seams and then the program with its menu handlers;
 * cleanup undoes this in reverse order. The data function makes one no-browser row per place and
 * two rows with a browser. The test tells the fake whether URLs open, runs the click, and checks
 * the one opened URL against the dialog text, which is empty when the URL opened.
 */
#include "Dialogs.h"
#include "FakeSeams.h"
#include "TestMain.h"
#include "Waits.h"

#include "amazon/Amazon.h"
#include "app/MenuBar1.h"
#include "core/Vestoria.h"
#include "online/Acerca.h"
#include "online/Blog.h"
#include "online/Cuentenos.h"
#include "platform/HttpSocket.h"
#include "platform/Registry.h"
#include "shared/BackdropCanvas.h"
#include "shared/Links.h"
#include "shared/ui/Controls.h"
#include "showroom/Orbel.h"

#include <QLabel>
#include <QTest>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

// Every link of the program, clicked as a user does with no browser to open it:
// the user is told, with the address, instead of nothing happening. With a
// browser, nothing is said.
class TestLinks : public QObject {
    Q_OBJECT
    std::unique_ptr<vst::test::FakeSeams> fake;
    std::unique_ptr<Vestoria> vestoria;

    // If the window is never exposed, QVERIFY returns from here, so no click is sent. The click
    // lands 5 pixels inside the control's right edge, halfway down.
    static void click(QWidget *control)
    {
        control->window()->show();
        QVERIFY(vst::test::waitForExposed(control->window()));
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(control->width() - 5, control->height() / 2));
    }

    // The place, clicked; what its message calls what it opens.
    using Place = std::function<void()>;
    // A function-local static, built once on first use and shared by the data function and the
    // test. Its keys are also the lookup keys, so a row naming a missing place makes at() throw
    // std::out_of_range.
    static std::map<QString, std::pair<Place, QString>> &places()
    {
        static std::map<QString, std::pair<Place, QString>> all = {
            {u"Help: the web page"_s, {[] { MenuBar1::instance().item(u"Menu_web"_s)->trigger(); }, links::webPage()}},
            {u"Help: the manual"_s, {[] { MenuBar1::instance().item(u"Menu_Ayuda"_s)->trigger(); }, helpDocument()}},
            {u"About: the site's name"_s, {[] { click(vst::win<Acerca>()->www_txt); }, links::webPage()}},
            {u"About: the logo"_s, {[] { click(vst::win<Acerca>()->Logo_cv); }, links::webPage()}},
            {u"About: an artist"_s, {[] { click(vst::win<Acerca>()->Ombrosa_txt); }, links::webPage()}},
            {u"About: the other artist"_s, {[] { click(vst::win<Acerca>()->Nerelia_txt); }, links::webPage()}},
            {u"Feedback: the site's name"_s, {[] { click(vst::win<Cuentenos>()->www_txt); }, links::webPage()}},
            {u"Feedback: the logo"_s, {[] { click(vst::win<Cuentenos>()->Logo_cv); }, links::webPage()}},
            {u"Forum: the site's name"_s, {[] { click(vst::win<Blog>()->www_txt); }, links::webPage()}},
            {u"Forum: the logo"_s, {[] { click(vst::win<Blog>()->Logo_cv); }, links::webPage()}},
            {u"Showroom: a piece"_s,
             {[] {
                  // As the showroom's answer leaves a piece whose picture came.
                  Orbel *o = vst::win<Orbel>();
                  o->Orbel_http->close();
                  // Slot 3 gets an address on the same local port that init uses. Its picture is
                  // enabled so that the click is taken.
                  o->Pagina_web[3] = u"http://127.0.0.1:9/designer/"_s;
                  o->Fotito[3]->setEnabled(true);
                  o->Panel_miniaturas->setValue(0);
                  click(o->Fotito[3]);
              },
              links::webPage()}},
            {u"Showroom: the designer's artwork"_s,
             {[] {
                  Orbel *o = vst::win<Orbel>();
                  o->Orbel_http->close();
                  o->Tienda_webpage = u"http://127.0.0.1:9/designer/"_s;
                  o->Panel_foto->setValue(1);
                  click(o->Marca_cv);
              },
              links::webPage()}},
            {u"Catalogue: an item"_s,
             {[] {
                  // As a search leaves an item with its product number.
                  Amazon *a = vst::win<Amazon>();
                  // Slot 1 gets a product number, and its picture is shown so it can be clicked.
                  a->Amazon_asin[1] = u"B00ABC1234"_s;
                  a->Fotito[1]->show();
                  click(a->Fotito[1]);
              },
              links::webPage()}},
        };
        return all;
    }

private slots:
    void init()
    {
        // These are set before the program is built in the lines below. Port 9 on the local host
        // matches the addresses the showroom lambdas set.
        qputenv("VESTORIA_MAKER_URL", "http://127.0.0.1:9/site/");
        qputenv("VESTORIA_CATALOGUE_URL", "http://127.0.0.1:9/catalogue/");
        fake = std::make_unique<vst::test::FakeSeams>();
        vestoria = std::make_unique<Vestoria>();
        // This binds the Help items' handlers; without it, triggering Menu_web or Menu_Ayuda opens
        // nothing.
        vestoria->_ApplicationAddMenuHandlers();
        App().Sexo = u"M"_s;
    }
    void cleanup()
    {
        vst::test::dismissDialog();
        vst::registry::closeAll();
        // Windows closed above and deleted with deleteLater are destroyed here, before the program
        // and the fake seams they may use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        vestoria.reset();
        fake.reset();
        vst::test::closeServiceAddresses();
    }

    void aLinkNothingOpensSaysWhere_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("opened");
        // std::map iterates in key order, so the rows come out sorted by place, e.g. "About: an
        // artist, no browser".
        for (const auto &[place, how] : places())
            QTest::newRow(qPrintable(place + u", no browser"_s)) << place << false;
        QTest::newRow("About: the site's name, a browser") << u"About: the site's name"_s << true;
        QTest::newRow("Showroom: a piece, a browser") << u"Showroom: a piece"_s << true;
    }
    void aLinkNothingOpensSaysWhere()
    {
        QFETCH(QString, place);
        QFETCH(bool, opened);
        fake->urlsOpen = opened;
        const auto &[clickIt, what] = places().at(place);
        clickIt();
        // Exactly one URL is asked for in both cases; the fake records it whether or not it opens.
        QCOMPARE(fake->openedUrls.size(), size_t(1));
        const QUrl url = fake->openedUrls.front();
        QVERIFY2(url.scheme() == u"http"_s && !url.host().isEmpty(), qPrintable(url.toString()));
        // The expected message is notOpenedText with carriage returns turned into newlines; when
        // the URL opened, no dialog text is expected.
        QCOMPARE(vst::test::dialogText(),
                 opened ? QString() : QString(links::notOpenedText(what, url)).replace(u'\r', u'\n'));
        // The address must close the message, fully encoded, so the user can copy it from the end.
        if (!opened)
            QVERIFY(vst::test::dialogText().endsWith(url.toString(QUrl::FullyEncoded)));
    }
};

VESTORIA_TEST(TestLinks)
#include "tst_links.moc"
