#pragma once

// The seam between the program and the web view module (vestoria-webview.so, beside
// the program). The module holds everything that needs Qt WebEngine, so the program
// neither links nor starts the web engine until the forum first shows a page.
//
// Only plain interfaces cross the seam: the module needs none of the program's
// code, and every decision about where a page may go is the program's (Host).

#include <QString>
#include <QUrl>
#include <QtPlugin>

class QWidget;

namespace webview {

// The program's side of one view.
class Host {
public:
    virtual ~Host() = default;
    virtual void loadProgress(const QUrl &url, int percent) = 0;
    virtual void loadFinished(const QUrl &url) = 0;
    virtual void loadFailed(int code, const QString &message) = 0;
    // Whether the view may go to url. linkClicked: the engine reports a followed
    // link; mainFrame: the page itself rather than a frame inside it.
    virtual bool acceptNavigation(const QUrl &url, bool linkClicked, bool mainFrame) = 0;
    // The page asks for a window of its own; the module never makes one.
    // userInitiated: the engine saw the user's click or key press behind it.
    virtual void windowRequested(const QUrl &url, bool userInitiated) = 0;
};

// One web view. It is a widget (widget()) made a child of the parent given to
// Module::makeView, and goes when that widget is deleted.
class View {
public:
    virtual ~View() = default;
    virtual QWidget *widget() = 0;
    // Starts loading url; a load in progress is stopped first.
    virtual void load(const QUrl &url) = 0;
    virtual void stop() = 0;
    // "EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll".
    virtual void editCommand(const QString &command) = 0;
    // The address shown, and the page's title.
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    // Runs a script in the page (for tests that act as the page would).
    virtual void runScript(const QString &script) = 0;
};

// The module's root object.
class Module {
public:
    virtual ~Module() = default;
    // A view inside parent that reports to host; host must outlive the view.
    virtual View *makeView(QWidget *parent, Host *host) = 0;
};

} // namespace webview

#define VestoriaWebViewModule_iid "org.vestoria.WebViewModule/1"
Q_DECLARE_INTERFACE(webview::Module, VestoriaWebViewModule_iid)
