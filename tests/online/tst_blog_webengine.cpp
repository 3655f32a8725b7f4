#include "ReplyServer.h"
#include "StandinServer.h"
#include "TestMain.h"
#include "Waits.h"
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

// Whether a library of Qt WebEngine is mapped into this process.
bool webEngineMapped()
{
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngine");
}

// The address a page tries to reach; never fetched (nothing but the browser seam
// would take it there).
QByteArray elsewhere(const char *path)
{
    return QByteArray("http://127.0.0.1:9/") + path;
}

// The page says in its title when it has been drawn, and so takes the user's clicks.
const QByteArray showsReady =
    "requestAnimationFrame(function () { requestAnimationFrame(function () {\n"
    "  if (document.title === 'loading') document.title = 'ready';\n"
    "}); });";

// A forum page: one element over the whole page (so that a click at its centre
// lands on it) and a script; the script sets the title to "tried" once its last
// step is done.
QByteArray forumPage(const QByteArray &element, const QByteArray &script)
{
    return "<!DOCTYPE html><html><head><title>loading</title></head><body style=\"margin:0\">\n" + element
        + "\n<script>\n" + script + "\n" + showsReady + "\n</script></body></html>";
}
const QByteArray overPage = "style=\"display:block;position:fixed;left:0;top:0;width:100%;height:100%\"";
QByteArray linkOver(const QByteArray &href, const QByteArray &more = {})
{
    return "<a id=\"l\" href=\"" + href + "\" " + more + " " + overPage + ">link</a>";
}
const QByteArray text = "<div " + overPage + ">Nothing to follow here.</div>";
// Runs body a moment after the user's click, then says so in the title.
QByteArray afterClick(const QByteArray &body)
{
    return "document.addEventListener('click', function () {\n"
           "  setTimeout(function () {\n" + body + "\n"
           "    setTimeout(function () { document.title = 'tried'; }, 0);\n"
           "  }, 10);\n"
           "});";
}
// Says in the title that the click came, after the page's own handling of it.
const QByteArray markClick =
    "document.addEventListener('click', function () { setTimeout(function () { document.title = 'tried'; }, 0); });";

// Scripts that try every way out but a click: five windows, a script's click on a
// link and a script's navigation away. (The engine handles these requests in the
// order the page makes them.)
const QByteArray withoutClick =
    "window.addEventListener('load', function () {\n"
    "  setTimeout(function () {\n"
    "    for (var i = 0; i < 5; ++i)\n"
    "      window.open('" + elsewhere("window") + "' + i);\n"
    "    document.getElementById('l').click();\n"
    "    setTimeout(function () {\n"
    "      location.href = '" + elsewhere("scripted") + "';\n"
    "      setTimeout(function () { document.title = 'tried'; }, 0);\n"
    "    }, 0);\n"
    "  }, 0);\n"
    "});";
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
        return vst::test::waitFor([&] { return b->foro_panel->value() == 1 || errors > 0; });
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
        QVERIFY(vst::test::waitForExposed(b));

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

    // A page's scripts leave the forum for the browser only by the user's own click
    // on a link, and only for that link's address.
    void onlyTheUsersClickLeavesForTheBrowser_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("click");
        QTest::addColumn<QList<QUrl>>("opened");
        const QList<QUrl> none;
        QTest::newRow("no click: windows, a script's click, a navigation away")
            << forumPage(linkOver(elsewhere("script-click")), withoutClick) << false << none;
        QTest::newRow("a click on text, then a timed navigation")
            << forumPage(text, afterClick("location.href = '" + elsewhere("timed") + "';")) << true << none;
        QTest::newRow("a click on text, then a window")
            << forumPage(text, afterClick("window.open('" + elsewhere("window") + "');")) << true << none;
        QTest::newRow("a link swapped for another address")
            << forumPage(linkOver(elsewhere("shown"),
                              "onclick=\"event.preventDefault(); location.href = '" + elsewhere("swapped") + "';\""),
                         markClick)
            << true << none;
        QTest::newRow("a link whose address changes as it is clicked")
            << forumPage(linkOver(elsewhere("shown"), "onclick=\"this.href = '" + elsewhere("changed") + "';\""),
                         markClick)
            << true << none;
        QTest::newRow("a link to another server")
            << forumPage(linkOver(elsewhere("clicked")), markClick) << true
            << QList<QUrl>{QUrl(QString::fromLatin1(elsewhere("clicked")))};
        QTest::newRow("a link to another server, in a window of its own")
            << forumPage(linkOver(elsewhere("own-window?a=1"), "target=\"_blank\""), markClick) << true
            << QList<QUrl>{QUrl(QString::fromLatin1(elsewhere("own-window?a=1")))};
    }
    void onlyTheUsersClickLeavesForTheBrowser()
    {
        QFETCH(QByteArray, page);
        QFETCH(bool, click);
        QFETCH(QList<QUrl>, opened);
        ReplyServer pages;
        QVERIFY(pages.listening());
        pages.answer("/foro/foro.php", {200, page, false, "text/html; charset=utf-8"});
        qputenv("VESTORIA_MAKER_URL", pages.base(u"/"_s).toEncoded());

        int errors = 0;
        Blog *b = vst::win<Blog>();
        connect(b->Blog_html, &HtmlViewer::loadError, b, [&](int, const QString &) { ++errors; });
        webview::View *view = webViewOf(b->Blog_html);
        QVERIFY(view);
        b->show();
        QVERIFY(vst::test::waitForExposed(b));
        if (!waitForLoad(b, errors))
            QSKIP("Qt WebEngine did not load a loopback page offscreen within the time allowed on this machine");
        QCOMPARE(b->foro_panel->value(), 1); // the page loaded, rather than failed

        if (click) {
            VST_TRY_COMPARE(view->title(), u"ready"_s);
            // The user's click at the centre of the page, on its one element.
            QWidget *surface = view->widget()->childAt(view->widget()->rect().center());
            QVERIFY(surface);
            QTest::mouseClick(surface, Qt::LeftButton, {}, surface->mapFrom(view->widget(), view->widget()->rect().center()));
        }
        // The page's scripts ran through to their last step.
        VST_TRY_COMPARE(view->title(), u"tried"_s);
        if (!opened.isEmpty())
            VST_TRY_COMPARE(w.fake->openedUrls.size(), size_t(opened.size()));
        QCOMPARE(QList<QUrl>(w.fake->openedUrls.begin(), w.fake->openedUrls.end()), opened);
        // The view stays on the forum page.
        QCOMPARE(view->url().path(), u"/foro/foro.php"_s);
    }
};

VESTORIA_TEST(TestBlogWebEngine)
#include "tst_blog_webengine.moc"
