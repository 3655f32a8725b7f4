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
    // Whether the view may go to url. mainFrame: the page itself rather than a
    // frame inside it. The engine cannot tell a script's navigation from the user's
    // click on a link, so nothing about the click comes with it (see userClicked).
    virtual bool acceptNavigation(const QUrl &url, bool mainFrame) = 0;
    // The page asks for a window of its own; the module never makes one.
    // userInitiated: the engine saw the user's click or key press not long before.
    virtual void windowRequested(const QUrl &url, bool userInitiated) = 0;
    // The user clicked in the page itself (a mouse button, or a key that follows a
    // link); link: the address of the link clicked, as the page had it at that
    // moment, or empty when the click was on no link. Only the user's own input is
    // reported, never a click that a script makes or fakes. The click's navigation
    // or window may be asked for before or after this report.
    virtual void userClicked(const QUrl &link) = 0;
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

#define VestoriaWebViewModule_iid "org.vestoria.WebViewModule/2"
Q_DECLARE_INTERFACE(webview::Module, VestoriaWebViewModule_iid)
