// The web view module: the forum's pages through Qt WebEngine. The program loads it
// on the first forum window, so the web engine neither loads nor starts before.
// Every decision about where a page may go is the program's (webview::Host).

#include "online/WebViewModule.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QResizeEvent>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// The engine reports a script's navigation (location.href = …, a script's click
// on a link) as a followed link, just as the user's click. So a followed link
// counts as the user's only after the user's own click or key press in the view,
// and one such press answers for one link.
class Page : public QWebEnginePage {
public:
    Page(webview::Host *host, QObject *parent)
        : QWebEnginePage(parent)
        , m_host(host)
    {
        connect(this, &QWebEnginePage::loadStarted, this, [this] { m_userInput = false; });
        // Scripts open no windows by themselves; a window the user asks for (a link
        // with a target of its own) is handed to the program, never made here.
        settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
            m_host->windowRequested(request.requestedUrl(), request.isUserInitiated());
        });
    }

    // The user pressed a mouse button or a key that follows a link, in the view.
    void userInput() { m_userInput = true; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        const bool linkClicked = type == NavigationTypeLinkClicked && m_userInput;
        if (type == NavigationTypeLinkClicked && isMainFrame)
            m_userInput = false;
        return m_host->acceptNavigation(url, linkClicked, isMainFrame);
    }
    // A request not taken by newWindowRequested ends here: no window.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    webview::Host *m_host;
    bool m_userInput = false;
};

class View : public QWidget, public webview::View {
public:
    View(QWidget *parent, webview::Host *host)
        : QWidget(parent)
        , m_view(new QWebEngineView(this))
    {
        auto *page = new Page(host, m_view);
        m_page = page;
        m_view->setPage(page);
        // The view's inner widgets (the engine makes them as it goes) tell the page
        // of the user's presses.
        watch(m_view);
        connect(page, &QWebEnginePage::loadProgress, this,
                [this, host](int percent) { host->loadProgress(m_view->url(), percent); });
        connect(page, &QWebEnginePage::loadingChanged, this, [host](const QWebEngineLoadingInfo &info) {
            switch (info.status()) {
            case QWebEngineLoadingInfo::LoadSucceededStatus:
                host->loadFinished(info.url());
                break;
            case QWebEngineLoadingInfo::LoadFailedStatus:
                host->loadFailed(info.errorCode(), info.errorString());
                break;
            default:
                break; // started, or stopped on purpose
            }
        });
    }

    QWidget *widget() override { return this; }
    void load(const QUrl &url) override
    {
        m_view->stop();
        m_view->load(url);
    }
    void stop() override { m_view->stop(); }
    void editCommand(const QString &command) override
    {
        QWebEnginePage *page = m_view->page();
        if (command == QLatin1String("EditUndo"))
            page->triggerAction(QWebEnginePage::Undo);
        else if (command == QLatin1String("EditCut"))
            page->triggerAction(QWebEnginePage::Cut);
        else if (command == QLatin1String("EditCopy"))
            page->triggerAction(QWebEnginePage::Copy);
        else if (command == QLatin1String("EditPaste"))
            page->triggerAction(QWebEnginePage::Paste);
        else if (command == QLatin1String("EditClear"))
            page->runJavaScript(QStringLiteral("document.execCommand('delete')"));
        else if (command == QLatin1String("EditSelectAll"))
            page->triggerAction(QWebEnginePage::SelectAll);
    }
    QUrl url() const override { return m_view->url(); }
    QString title() const override { return m_view->title(); }
    void runScript(const QString &script) override { m_view->page()->runJavaScript(script); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        m_view->setGeometry(QRect(QPoint(0, 0), event->size()));
        QWidget::resizeEvent(event);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType())
                watch(static_cast<QWidget *>(child));
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->button() & (Qt::LeftButton | Qt::MiddleButton))
                m_page->userInput();
            break;
        case QEvent::KeyPress:
            switch (static_cast<QKeyEvent *>(event)->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                m_page->userInput();
                break;
            default:
                break;
            }
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void watch(QWidget *w)
    {
        w->installEventFilter(this);
        for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            watch(child);
    }

    QWebEngineView *m_view;
    Page *m_page = nullptr;
};

} // namespace

class WebEngineModule : public QObject, public webview::Module {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VestoriaWebViewModule_iid)
    Q_INTERFACES(webview::Module)
public:
    webview::View *makeView(QWidget *parent, webview::Host *host) override { return new View(parent, host); }
};

#include "WebEngineModule.moc"
