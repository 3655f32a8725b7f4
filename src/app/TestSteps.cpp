#include "TestSteps.h"

#include "app/MenuBar1.h"
#include "main_window/Principal.h"
#include "online/Blog.h"
#include "online/HtmlViewer.h"
#include "platform/Paths.h"
#include "platform/PictureReader.h"
#include "platform/Registry.h"
#include "platform/Seams.h"
#include "shared/BevelButton.h"
#include "wardrobes/Bienvenida.h"
#include "wardrobes/Sex.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

template <class T>
T *shown()
{
    T *w = vst::find<T>();
    return w && w->isVisible() ? w : nullptr;
}

// What a library's decode relies on while it runs: statics of the process. The
// program's end leaves the process before its statics are destroyed while a read
// is still under way; destroyed under one, these say so and end the process as a
// crash would.
struct ReadStatics {
    ~ReadStatics()
    {
        if (vst::picture_reader::readsUnderWay() > 0) {
            std::fprintf(stderr, "statics destroyed under a read under way\n");
            std::fflush(stderr);
            std::abort();
        }
    }
};

// Starts a loader's decode that never ends and never looks at its stop flag (a
// library that reports no progress within its pass over a picture): it runs
// until the process ends. Says the run's own folder, made now.
void holdARead()
{
    static ReadStatics statics;
    say(QStringLiteral("run folder ") + vst::paths::runTemp());
    auto *loader = new vst::PictureLoader(QCoreApplication::instance());
    loader->load([]() -> QImage {
        (void)&statics;
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    });
}

// Takes the step when its window is there; false to be asked again later.
bool take(const QString &step)
{
    if (step == QLatin1String("hold-read") || step.startsWith(QLatin1String("hold-read="))) {
        static bool started = false;
        if (!started) {
            if (!shown<Principal>())
                return false;
            holdARead();
            started = true;
        }
        if (vst::picture_reader::readsUnderWay() == 0)
            return false;
        vst::quitApplication(step.section(u'=', 1).toInt());
        return true;
    }
    if (step == QLatin1String("welcome")) {
        Bienvenida *chooser = shown<Bienvenida>();
        if (!chooser)
            return false;
        chooser->Mujer_primero->click();
        return true;
    }
    if (step.startsWith(QLatin1String("switch="))) {
        Principal *main = shown<Principal>();
        if (!main)
            return false;
        main->Sexo_btn->click();
        Sex *sheet = shown<Sex>();
        if (!sheet)
            return false;
        QAbstractButton *const buttons[] = {sheet->Hombre_primero, sheet->Hombre_segundo, sheet->Hombre_tercero,
                                            sheet->Mujer_primero,  sheet->Mujer_segundo,  sheet->Mujer_segundo1};
        const int n = step.mid(7).toInt();
        if (n >= 1 && n <= 6)
            buttons[n - 1]->click();
        return true;
    }
    if (step == QLatin1String("quit")) {
        if (!shown<Principal>())
            return false;
        MenuBar1::instance().item(QStringLiteral("FileQuit"))->trigger();
        return true;
    }
    if (step == QLatin1String("forum")) {
        Principal *main = shown<Principal>();
        if (!main)
            return false;
        main->Sexo_btn1->click();
        return true;
    }
    return true; // not a step: nothing to wait for
}

} // namespace

void startTestSteps()
{
    const QString list = qEnvironmentVariable("VESTORIA_TEST_STEPS");
    if (list.isEmpty())
        return;
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(50);
    auto steps = std::make_shared<QStringList>(list.split(u',', Qt::SkipEmptyParts));
    auto watched = std::make_shared<QPointer<Blog>>();
    // The forum window's loads, reported from its appearance (a load reports
    // through the event loop, never before its window is watched here).
    const auto watchForum = [watched] {
        if (Blog *forum = vst::find<Blog>(); forum && forum != *watched) {
            *watched = forum;
            QObject::connect(forum->Blog_html, &HtmlViewer::documentComplete, forum,
                             [](const QUrl &url) { say(QStringLiteral("forum page loaded ") + url.path()); });
            QObject::connect(forum->Blog_html, &HtmlViewer::loadError, forum, [](int code, const QString &message) {
                say(QStringLiteral("forum page failed %1 %2").arg(code).arg(message));
            });
        }
    };
    QObject::connect(timer, &QTimer::timeout, timer, [steps, watchForum] {
        while (!steps->isEmpty() && take(steps->front())) {
            watchForum();
            say(QStringLiteral("step done ") + steps->takeFirst());
        }
        watchForum();
    });
    timer->start();
}
