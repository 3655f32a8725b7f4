// The web view module: the forum's pages through Qt WebEngine. The program loads it
// on the first forum window, so the web engine neither loads nor starts before.
// Every decision about where a page may go is the program's (webview::Host).

#include "online/WebViewModule.h"

#include <QFile>
#include <QObject>
#include <QResizeEvent>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cstdio>

namespace {

// The engine reports a script's navigation (location.href = …, a script's click
// on a link) as a followed link, just as the user's click, and it counts a window
// that a script opens shortly after any click of the user's as the user's. So the
// page's own document tells which link the user clicked: a listener in a script
// world of the program's own, which the page's scripts can neither see nor reach,
// hears every click before the page does and reports the clicked link's address,
// as it is at that moment, through a web channel open only to that world.

// The name of the reporting object on the channel.
const QString reporterName = QStringLiteral("vestoriaClicks");

// The listener. It is registered on the window, in the capture phase, when the
// document is made: before any listener of the page's own, so that the page can
// neither hide a click from it nor change the link's address before it is read.
// Only the user's input counts (isTrusted): a script's click() or a made-up event
// is not reported. A click on no link is reported too, as an empty address, so
// that an earlier click counts no more.
const char listenerScript[] = R"JS(
(function () {
  'use strict';
  var reporter = null;
  var waiting = [];
  function report(href) {
    if (reporter)
      reporter.clicked(href);
    else
      waiting.push(href);
  }
  new QWebChannel(qt.webChannelTransport, function (channel) {
    reporter = channel.objects.@REPORTER@;
    waiting.forEach(function (href) { reporter.clicked(href); });
    waiting = [];
  });
  function linkOf(event) {
    var path = event.composedPath();
    for (var i = 0; i < path.length; ++i) {
      var node = path[i];
      if (!(node instanceof Element) || !node.hasAttribute('href'))
        continue;
      var name = node.localName;
      if (name !== 'a' && name !== 'area')
        continue;
      if (typeof node.href === 'string')
        return node.href;
      try {
        return new URL(node.getAttribute('href'), document.baseURI).href;
      } catch (e) {
        return '';
      }
    }
    return '';
  }
  function heard(event) {
    if (!event.isTrusted)
      return;
    if (event.type === 'auxclick' && event.button !== 1)
      return;
    report(linkOf(event));
  }
  window.addEventListener('click', heard, true);
  window.addEventListener('auxclick', heard, true);
})();
)JS";

// What the listener reports, handed to the program.
class ClickReporter : public QObject {
    Q_OBJECT
public:
    explicit ClickReporter(webview::Host *host, QObject *parent)
        : QObject(parent)
        , m_host(host)
    {
    }

public slots:
    void clicked(const QString &href) { m_host->userClicked(href.isEmpty() ? QUrl() : QUrl(href)); }

private:
    webview::Host *m_host;
};

// The listener with the web channel's client before it, or nothing when the
// engine does not carry the client (then no click is reported, and nothing leaves).
QString clickListenerSource()
{
    static const QString source = [] {
        QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        if (!client.open(QIODevice::ReadOnly)) {
            std::fputs("Vestoria: the web engine carries no web channel client; no link of the forum page will "
                       "open in the browser.\n",
                       stderr);
            return QString();
        }
        return QString::fromUtf8(client.readAll()) + QLatin1Char('\n')
            + QString::fromUtf8(listenerScript).replace(QLatin1String("@REPORTER@"), reporterName);
    }();
    return source;
}

class Page : public QWebEnginePage {
public:
    Page(webview::Host *host, QObject *parent)
        : QWebEnginePage(parent)
        , m_host(host)
    {
        // Scripts open no windows by themselves; a window the user asks for (a link
        // with a target of its own) is handed to the program, never made here.
        settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
            m_host->windowRequested(request.requestedUrl(), request.isUserInitiated());
        });

        const QString source = clickListenerSource();
        if (source.isEmpty())
            return;
        auto *channel = new QWebChannel(this);
        channel->registerObject(reporterName, new ClickReporter(host, channel));
        setWebChannel(channel, QWebEngineScript::ApplicationWorld);
        QWebEngineScript listener;
        listener.setName(QStringLiteral("vestoria-clicks"));
        listener.setSourceCode(source);
        listener.setWorldId(QWebEngineScript::ApplicationWorld);
        listener.setInjectionPoint(QWebEngineScript::DocumentCreation);
        listener.setRunsOnSubFrames(false);
        scripts().insert(listener);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        return m_host->acceptNavigation(url, isMainFrame);
    }
    // A request not taken by newWindowRequested ends here: no window.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    webview::Host *m_host;
};

class View : public QWidget, public webview::View {
public:
    View(QWidget *parent, webview::Host *host)
        : QWidget(parent)
        , m_view(new QWebEngineView(this))
    {
        auto *page = new Page(host, m_view);
        m_view->setPage(page);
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

private:
    QWebEngineView *m_view;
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
