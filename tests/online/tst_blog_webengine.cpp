#include "ReplyServer.h"
#include "StandinServer.h"
#include "TestMain.h"
#include "WardrobeFixture.h"

#include "online/Blog.h"
#include "online/HtmlViewer.h"
#include "online/WebViewModule.h"
#include "shared/ui/Controls.h"

#include <QFile>
#include <QProgressBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A first start of the web engine on a loaded machine; never reached when it works.
constexpr int kLoadWait = 90000;

// Whether a library of Qt WebEngine is mapped into this process.
bool webEngineMapped()
{
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngine");
}

// A forum page whose scripts try every way out but a click: five windows, a
// script's click on a link and a script's navigation away; then it says so in its
// title. (The engine handles these requests in the order the page makes them.)
const QByteArray hostilePage =
    "<!DOCTYPE html><html><head><title>hostile</title></head><body>\n"
    "<a id=\"s\" href=\"http://127.0.0.1:9/script-click\">s</a>\n"
    "<script>\n"
    "window.addEventListener('load', function () {\n"
    "  setTimeout(function () {\n"
    "    for (var i = 0; i < 5; ++i)\n"
    "      window.open('http://127.0.0.1:9/window' + i);\n"
    "    document.getElementById('s').click();\n"
    "    setTimeout(function () {\n"
    "      location.href = 'http://127.0.0.1:9/scripted';\n"
    "      setTimeout(function () { document.title = 'tried'; }, 0);\n"
    "    }, 0);\n"
    "  }, 0);\n"
    "});\n"
    "</script></body></html>";
// One link over the whole page.
const QByteArray linkPage =
    "<!DOCTYPE html><html><head><title>done</title></head><body style=\"margin:0\">\n"
    "<a href=\"http://127.0.0.1:9/clicked\"\n"
    "   style=\"display:block;position:fixed;left:0;top:0;width:100%;height:100%;background:#c00\">link</a>\n"
    "</body></html>";
} // namespace

// The real web view, from the web view module, in the forum window (offscreen).
// The test program, like the program, neither links the web engine nor sets up
// OpenGL sharing at start: the first forum window brings the module in.
class TestBlogWebEngine : public QObject {
    Q_OBJECT

    vst::test::StandinServer server;
    WardrobeFixture w;
    HtmlViewerFactory m_saved;

    // Waits for the window's first load to end; false when the engine does not
    // finish on this machine in the time allowed.
    static bool waitForLoad(Blog *b, const int &errors)
    {
        return QTest::qWaitFor([&] { return b->foro_panel->value() == 1 || errors > 0; }, kLoadWait);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!webEngineMapped(), "the test program should not bring in the web engine by itself");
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
        vst::test::closeServiceAddresses();
    }

    void theRealViewLoadsTheForumPage()
    {
        int errors = 0;
        QString lastError;
        Blog *b = vst::win<Blog>();
        QVERIFY(webViewModuleLoaded());
        QVERIFY(webEngineMapped());
        connect(b->Blog_html, &HtmlViewer::loadError, b, [&](int code, const QString &message) {
            ++errors;
            lastError = QString::number(code) + u' ' + message;
        });
        webview::View *view = webViewOf(b->Blog_html);
        QVERIFY2(view, "the forum window should show pages through the web view module");
        b->show();
        QVERIFY(QTest::qWaitForWindowExposed(b));

        if (!waitForLoad(b, errors))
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
    }

    void onlyTheUsersClickLeavesForTheBrowser()
    {
        ReplyServer pages;
        QVERIFY(pages.listening());
        pages.answer("/foro/foro.php", {200, hostilePage, false, "text/html; charset=utf-8"});
        pages.answer("/foro/done.php", {200, linkPage, false, "text/html; charset=utf-8"});
        qputenv("VESTORIA_MAKER_URL", pages.base(u"/"_s).toEncoded());

        QStringList completed;
        int errors = 0;
        Blog *b = vst::win<Blog>();
        connect(b->Blog_html, &HtmlViewer::documentComplete, b, [&](const QUrl &url) { completed << url.path(); });
        connect(b->Blog_html, &HtmlViewer::loadError, b, [&](int, const QString &) { ++errors; });
        webview::View *view = webViewOf(b->Blog_html);
        QVERIFY(view);
        b->show();
        QVERIFY(QTest::qWaitForWindowExposed(b));
        if (!waitForLoad(b, errors))
            QSKIP("Qt WebEngine did not load a loopback page offscreen within the time allowed on this machine");
        QCOMPARE(b->foro_panel->value(), 1); // the page loaded, rather than failed

        // The scripts ran through to their last step; nothing left the page.
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), u"tried"_s, kLoadWait);
        QCOMPARE(w.fake->openedUrls.size(), size_t(0));
        QCOMPARE(view->url().path(), u"/foro/foro.php"_s);

        // A page with a link: the user's click opens it in the browser; the view stays.
        b->Blog_html->load(pages.base(u"/foro/done.php"_s));
        QTRY_VERIFY_WITH_TIMEOUT(completed.contains(u"/foro/done.php"_s), kLoadWait);

        QWidget *surface = view->widget()->childAt(view->widget()->rect().center());
        QVERIFY(surface);
        const QPoint at = surface->mapFrom(view->widget(), view->widget()->rect().center());
        QTest::mouseClick(surface, Qt::LeftButton, {}, at);
        QTRY_COMPARE_WITH_TIMEOUT(w.fake->openedUrls.size(), size_t(1), kLoadWait);
        QCOMPARE(w.fake->openedUrls.front(), QUrl(u"http://127.0.0.1:9/clicked"_s));
        QCOMPARE(view->url().path(), u"/foro/done.php"_s);
    }
};

VESTORIA_TEST(TestBlogWebEngine)
#include "tst_blog_webengine.moc"
