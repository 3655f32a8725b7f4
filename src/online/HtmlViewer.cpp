#include "HtmlViewer.h"

#include "ForumRules.h"

#include "platform/Seams.h"
#include "platform/Settings.h"

#include <QResizeEvent>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

HtmlViewerFactory &factory()
{
    static HtmlViewerFactory f;
    return f;
}

// A page opened for a link that asks for a window of its own: the address goes
// to the user's browser and the page itself is never shown.
class BrowserHandOff : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        if (!m_done && forum::navigation(url, vst::settings::makerUrl(), true) != forum::Navigation::Refuse) {
            m_done = true;
            vst::seams().openUrl(url);
        }
        deleteLater();
        return false;
    }

private:
    bool m_done = false;
};

// The maker's pages show here; a link to anywhere else goes to the browser.
class ForumPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool) override
    {
        switch (forum::navigation(url, vst::settings::makerUrl(), type == NavigationTypeLinkClicked)) {
        case forum::Navigation::Show:
            return true;
        case forum::Navigation::OpenInBrowser:
            vst::seams().openUrl(url);
            return false;
        case forum::Navigation::Refuse:
            break;
        }
        return false;
    }

    QWebEnginePage *createWindow(WebWindowType) override { return new BrowserHandOff(profile(), this); }
};

class WebEngineViewer : public HtmlViewer {
public:
    explicit WebEngineViewer(QWidget *parent)
        : HtmlViewer(parent)
        , m_view(new QWebEngineView(this))
    {
        m_view->setPage(new ForumPage(m_view));
        m_view->setGeometry(rect());
        connect(m_view->page(), &QWebEnginePage::loadProgress, this,
                [this](int percent) { emit documentProgressChanged(m_view->url(), percent); });
        connect(m_view->page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
            switch (info.status()) {
            case QWebEngineLoadingInfo::LoadSucceededStatus:
                emit documentComplete(info.url());
                break;
            case QWebEngineLoadingInfo::LoadFailedStatus:
                emit loadError(info.errorCode(), info.errorString());
                break;
            default:
                break; // started, or stopped on purpose
            }
        });
    }

    void load(const QUrl &url) override
    {
        m_view->stop();
        m_view->load(url);
    }
    void cancel() override { m_view->stop(); }

    void menuEditCommand(const QString &command) override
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

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        m_view->setGeometry(QRect(QPoint(0, 0), event->size()));
        HtmlViewer::resizeEvent(event);
    }

private:
    QWebEngineView *m_view;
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
    return new WebEngineViewer(parent);
}
