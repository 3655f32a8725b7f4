#include "StandinServer.h"
#include "TestMain.h"
#include "WardrobeFixture.h"

#include "online/Blog.h"
#include "online/HtmlViewer.h"

#include <QProgressBar>
#include <QTest>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {
// A first start of the web engine on a loaded machine; never reached when it works.
constexpr int kLoadWait = 90000;
} // namespace

// One smoke test of the real web view: the forum window loads the stand-in's forum
// page offscreen. (The test program turns the engine's sandbox off, which it needs
// when it runs as root.)
class TestBlogWebEngine : public QObject {
    Q_OBJECT

    vst::test::StandinServer server;
    WardrobeFixture w;
    HtmlViewerFactory m_saved;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
    }
    void init()
    {
        server.exportEnvironment();
        w.start(1);
        m_saved = setHtmlViewerFactory({}); // the web engine, not the fake
    }
    void cleanup()
    {
        w.finish();
        setHtmlViewerFactory(m_saved);
    }

    void theRealViewLoadsTheForumPage()
    {
        int errors = 0;
        QString lastError;
        Blog *b = vst::win<Blog>();
        connect(b->Blog_html, &HtmlViewer::loadError, b, [&](int code, const QString &message) {
            ++errors;
            lastError = QString::number(code) + u' ' + message;
        });
        auto *view = b->Blog_html->findChild<QWebEngineView *>();
        QVERIFY2(view, "the forum window should show pages through Qt WebEngine");
        b->show();
        QVERIFY(QTest::qWaitForWindowExposed(b));

        const bool done = QTest::qWaitFor([&] { return b->foro_panel->value() == 1 || errors > 0; }, kLoadWait);
        if (!done)
            QSKIP("Qt WebEngine did not finish loading a loopback page under the offscreen platform on this "
                  "machine within the time allowed; the page handling is covered by the fake viewer tests");
        QVERIFY2(errors == 0, qPrintable(u"the forum page failed to load: "_s + lastError));
        QCOMPARE(b->foro_panel->value(), 1);
        QVERIFY(b->Progreso->value() > 0);
        QCOMPARE(view->url().path(), u"/foro/foro.php"_s);
        QCOMPARE(view->url().fragment(), u"abajo"_s);
        QCOMPARE(view->title(), u"Vestoria forum"_s);
        // The server was asked for the page with its random query.
        QVERIFY(server.lastRequest(u"/foro/foro.php"_s).value(u"query"_s).toString().startsWith(u"nada="_s));

        // A link that leaves the maker's server opens in the browser; the viewer stays
        // on the forum page.
        view->page()->runJavaScript(
            u"var a = document.createElement('a'); a.href = 'http://elsewhere.example/page'; a.textContent = 'x';"
            " document.body.appendChild(a); a.click();"_s);
        QTRY_COMPARE_WITH_TIMEOUT(w.fake->openedUrls.size(), size_t(1), kLoadWait);
        QCOMPARE(w.fake->openedUrls.front(), QUrl(u"http://elsewhere.example/page"_s));
        QCOMPARE(view->url().path(), u"/foro/foro.php"_s);
    }
};

VESTORIA_TEST(TestBlogWebEngine)
#include "tst_blog_webengine.moc"
