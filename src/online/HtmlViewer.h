#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>

// The forum window's HTML viewer: it loads an address and reports the percentage
// done, the completion and the failure of a load. While it (or anything inside it)
// has the keyboard focus, the Edit menu's commands act on it.
//
// The program shows pages through Qt WebEngine (makeWebEngineViewer); tests put a
// fake in its place with setHtmlViewerFactory, so that no test starts a web engine
// unless it means to.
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
// The viewer on Qt WebEngine. It shows pages of the maker's server only: a link to
// another web address opens in the user's browser, and every other way of leaving
// the server is refused.
HtmlViewer *makeWebEngineViewer(QWidget *parent);
