#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>

// The forum window's HTML viewer: it loads an address and reports the percentage
// done, the completion and the failure of a load. While it (or anything inside it)
// has the keyboard focus, the Edit menu's commands act on it.
//
// The program shows pages through Qt WebEngine in the web view module
// (makeWebEngineViewer, WebViewModule.h); tests put a fake in its place with
// setHtmlViewerFactory, so that no test starts a web engine unless it means to.
class HtmlViewer : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Starts loading an address; a load in progress is cancelled first.
    virtual void load(const QUrl &url) = 0;
    // Cancels the load in progress, if any; nothing is reported for it.
    virtual void cancel() = 0;
    // The Edit menu's command, by item name: "EditUndo", "EditCut", "EditCopy",
    // "EditPaste", "EditClear", "EditSelectAll".
    Q_INVOKABLE virtual void menuEditCommand(const QString &command) = 0;
    // Why this viewer can show no page at all (its module could not be loaded);
    // empty when it can.
    virtual QString unavailable() const { return {}; }

signals:
    void documentProgressChanged(const QUrl &url, int percent);
    void documentComplete(const QUrl &url);
    void loadError(int code, const QString &message);
};

// Makes a viewer inside parent.
using HtmlViewerFactory = std::function<HtmlViewer *(QWidget *parent)>;

// A viewer from the factory in force.
HtmlViewer *makeHtmlViewer(QWidget *parent);
// Puts another factory in force and returns the one it replaces; an empty factory
// brings back the web engine.
HtmlViewerFactory setHtmlViewerFactory(HtmlViewerFactory factory);
// The viewer on Qt WebEngine, from the web view module, which is loaded on the
// first call. It shows pages of the maker's server only: a link to another web
// address that the user clicks opens in the user's browser; a window a script asks
// for, a script's navigation away and every other way of leaving the server are
// refused. When the module cannot be loaded, the viewer reports every load as
// failed and unavailable() says why.
HtmlViewer *makeWebEngineViewer(QWidget *parent);

namespace webview {
class View;
}
// The module's view inside a viewer from makeWebEngineViewer, or null (a fake, or
// no module).
webview::View *webViewOf(HtmlViewer *viewer);

// The file of the web view module: "vestoria-webview.so" beside the program, else
// in the bin folder of the application's folder (the build tree's, for tests).
QString webViewModuleFile();
// Whether the web view module is loaded in this process.
bool webViewModuleLoaded();

// What the web engine needs from the process's environment, set before the
// application object exists: run as root, the engine starts without its sandbox
// (QTWEBENGINE_DISABLE_SANDBOX), which is said once on standard error. Nothing
// changes for other users.
void prepareWebViewEnvironment();
