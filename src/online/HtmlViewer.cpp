#include "HtmlViewer.h"

#include "ForumRules.h"
#include "WebViewModule.h"

#include "platform/Modules.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "shared/Links.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

// QtGui's own setter of the OpenGL context that every later context shares with;
// exported for Qt's modules, with no public header. QGuiApplication calls it at
// start when Qt::AA_ShareOpenGLContexts is set.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

HtmlViewerFactory &factory()
{
    static HtmlViewerFactory f;
    return f;
}

const QString moduleName = QStringLiteral("vestoria-webview.so");

// The module, loaded once and kept for the rest of the run (the web engine cannot
// be unloaded), or the reason it could not be loaded.
struct LoadedModule {
    webview::Module *module = nullptr;
    QString error;
};

LoadedModule &loadedModule()
{
    static LoadedModule loaded = [] {
        // The web engine composes its pages through an OpenGL context that Qt's
        // contexts share. The program asks for none at start (it costs a context);
        // the one QGuiApplication would have made is made now, before the engine.
        if (!QOpenGLContext::globalShareContext()) {
            auto *share = new QOpenGLContext(QCoreApplication::instance());
            share->setFormat(QSurfaceFormat::defaultFormat());
            share->create();
            qt_gl_set_global_share_context(share);
        }
        LoadedModule m;
        const QString file = webViewModuleFile();
        auto *loader = new QPluginLoader(file, QCoreApplication::instance());
        QObject *root = loader->instance();
        m.module = qobject_cast<webview::Module *>(root);
        if (!m.module) {
            m.error = root ? QStringLiteral("%1 is not the web view module").arg(file)
                           : QStringLiteral("%1: %2").arg(file, loader->errorString());
            std::fprintf(stderr, "Vestoria: the forum's web view cannot be shown: %s\n", qPrintable(m.error));
        }
        return m;
    }();
    return loaded;
}

bool g_moduleTried = false;

// The forum page through the module's web view. The view tells this viewer where
// the page wants to go and which link the user clicks; the maker's pages show
// here, the link the user clicks to anywhere else goes to the browser, and nothing
// else leaves.
class ModuleViewer : public HtmlViewer, private webview::Host {
public:
    ModuleViewer(QWidget *parent, webview::Module &module)
        : HtmlViewer(parent)
    {
        m_view = module.makeView(this, this);
        m_widget = m_view->widget();
        m_widget->setGeometry(rect());
    }
    ~ModuleViewer() override
    {
        // The view reports to this object: it goes first.
        delete m_widget.data();
    }

    webview::View *view() const { return m_widget ? m_view : nullptr; }

    void load(const QUrl &url) override
    {
        if (m_widget)
            m_view->load(url);
    }
    void cancel() override
    {
        if (m_widget)
            m_view->stop();
    }
    void menuEditCommand(const QString &command) override
    {
        if (m_widget)
            m_view->editCommand(command);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        if (m_widget)
            m_widget->setGeometry(QRect(QPoint(0, 0), event->size()));
        HtmlViewer::resizeEvent(event);
    }

private:
    void loadProgress(const QUrl &url, int percent) override { emit documentProgressChanged(url, percent); }
    void loadFinished(const QUrl &url) override { emit documentComplete(url); }
    void loadFailed(int code, const QString &message) override { emit loadError(code, message); }

    bool acceptNavigation(const QUrl &url, bool mainFrame) override
    {
        switch (forum::navigation(url, vst::settings::makerUrl(), true)) {
        case forum::Navigation::Show:
            // A click before the page changed belongs to the page that went.
            if (mainFrame)
                m_clicked.forget();
            return true;
        case forum::Navigation::OpenInBrowser:
            // Only the link the user just clicked in the page itself leaves.
            if (mainFrame && m_clicked.leave(url, vst::seams().now()))
                links::open(url);
            return false;
        case forum::Navigation::Refuse:
            break;
        }
        return false;
    }
    void windowRequested(const QUrl &url, bool userInitiated) override
    {
        // A link the user opens in a window of its own goes to the browser; a window
        // a script opens goes nowhere, even just after a click of the user's.
        if (userInitiated && forum::navigation(url, vst::settings::makerUrl(), true) != forum::Navigation::Refuse
            && m_clicked.leave(url, vst::seams().now()))
            links::open(url);
    }
    void userClicked(const QUrl &link) override
    {
        // The page asked for the link a moment before its click was reported.
        if (m_clicked.click(link, vst::seams().now()))
            links::open(link);
    }

    webview::View *m_view = nullptr;
    QPointer<QWidget> m_widget;
    forum::ClickedLink m_clicked;
};

// Without the module: every load fails, a moment later, as a load from the
// network would.
class NoModuleViewer : public HtmlViewer {
public:
    NoModuleViewer(QWidget *parent, QString reason)
        : HtmlViewer(parent)
        , m_reason(std::move(reason))
    {
    }

    void load(const QUrl &) override
    {
        const int load = ++m_load;
        QTimer::singleShot(0, this, [this, load] {
            if (load == m_load)
                emit loadError(-1, m_reason);
        });
    }
    void cancel() override { ++m_load; }
    void menuEditCommand(const QString &) override {}
    QString unavailable() const override { return m_reason; }

private:
    QString m_reason;
    int m_load = 0;
};

} // namespace

HtmlViewer *makeHtmlViewer(QWidget *parent)
{
    return factory() ? factory()(parent) : makeWebEngineViewer(parent);
}

HtmlViewerFactory setHtmlViewerFactory(HtmlViewerFactory f)
{
    HtmlViewerFactory previous = std::move(factory());
    factory() = std::move(f);
    return previous;
}

HtmlViewer *makeWebEngineViewer(QWidget *parent)
{
    g_moduleTried = true;
    LoadedModule &loaded = loadedModule();
    if (!loaded.module)
        return new NoModuleViewer(parent, loaded.error);
    return new ModuleViewer(parent, *loaded.module);
}

webview::View *webViewOf(HtmlViewer *viewer)
{
    auto *v = dynamic_cast<ModuleViewer *>(viewer);
    return v ? v->view() : nullptr;
}

QString webViewModuleFile()
{
    return vst::modules::file(moduleName);
}

bool webViewModuleLoaded()
{
    return g_moduleTried && loadedModule().module;
}

void prepareWebViewEnvironment()
{
    if (geteuid() != 0)
        return;
    // The engine refuses to start its sandbox as root and ends the process. The
    // viewer shows the maker's pages only, so it goes without.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::fputs("Vestoria: running as root, so the forum's web view runs without the web engine's sandbox.\n",
               stderr);
}
