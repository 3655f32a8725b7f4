#pragma once

#include "online/HtmlViewer.h"

#include <QStringList>
#include <QUrl>
#include <vector>

// An HTML viewer for tests: it records what it is asked to load, cancel and edit,
// and reports progress, completion and errors when a test tells it to. It loads
// nothing. Its inner child takes the focus, as a web engine's inner widget does.
class FakeHtmlViewer : public HtmlViewer {
    Q_OBJECT
public:
    explicit FakeHtmlViewer(QWidget *parent)
        : HtmlViewer(parent)
        , inner(new QWidget(this))
    {
        inner->setObjectName(QStringLiteral("inner"));
        inner->setFocusPolicy(Qt::StrongFocus);
    }

    void load(const QUrl &url) override
    {
        loading = true;
        loads.push_back(url);
    }
    void cancel() override
    {
        ++cancels;
        loading = false;
    }
    void menuEditCommand(const QString &command) override { commands << command; }

    // The page reports as a web engine would.
    void progress(int percent) { emit documentProgressChanged(loads.empty() ? QUrl() : loads.back(), percent); }
    void complete()
    {
        loading = false;
        emit documentComplete(loads.empty() ? QUrl() : loads.back());
    }
    void fail(int code = -3, const QString &message = QStringLiteral("net::ERR_CONNECTION_REFUSED"))
    {
        emit loadError(code, message);
    }

    QWidget *inner;
    std::vector<QUrl> loads;
    int cancels = 0;
    bool loading = false;
    QStringList commands;
};
