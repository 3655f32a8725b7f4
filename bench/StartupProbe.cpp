// Loaded into a program by bench_startup (LD_PRELOAD), it writes a line to the
// standard output at each step of the program's start and ends the program when
// the first garment is painted:
//
//   probe main <ns>          the loader is done: the program's main() is next
//   probe application <ns>   the application object is made (the program names it)
//   probe constructed <ns>   the main window is made and opened, and is being shown
//   probe shown <ns>         the window system has exposed the main window
//   probe painted <ns> <x> <y> <w> <h>  the first garment receives its paint
//                            event; x, y its place in the main window, w, h the
//                            main window's size
//
// Times are CLOCK_MONOTONIC nanoseconds, the clock the benchmark reads before it
// starts the process. The main window and the garment are known by class name:
// BENCH_PROBE_WINDOW and BENCH_PROBE_GARMENT. The program and the floor program
// are watched by the same code, so that both are timed the same way.

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>

namespace {

long long now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

void mark(const char *step, const char *more = "")
{
    std::printf("probe %s %lld%s\n", step, now(), more);
    std::fflush(stdout);
}

__attribute__((constructor)) void loaded()
{
    mark("main");
}

class Watcher : public QObject {
public:
    Watcher()
        : m_window(qgetenv("BENCH_PROBE_WINDOW"))
        , m_garment(qgetenv("BENCH_PROBE_GARMENT"))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (!m_constructed && isWindow(watched)) {
                m_constructed = true;
                mark("constructed");
            }
            break;
        case QEvent::Expose:
            if (!m_shown && m_constructed) {
                auto *w = qobject_cast<QWindow *>(watched);
                QWidget *widget = w ? QWidget::find(w->winId()) : nullptr;
                if (w && w->isExposed() && widget && isWindow(widget)) {
                    m_shown = true;
                    mark("shown");
                }
            }
            break;
        case QEvent::Paint:
            if (watched->inherits(m_garment.constData())) {
                auto *garment = static_cast<QWidget *>(watched);
                const QPoint at = garment->mapTo(garment->window(), QPoint(0, 0));
                const QSize size = garment->window()->size();
                char place[64];
                std::snprintf(place, sizeof place, " %d %d %d %d", at.x(), at.y(), size.width(), size.height());
                mark("painted", place);
                std::_Exit(0);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    bool isWindow(QObject *o) const { return o->isWidgetType() && o->inherits(m_window.constData()); }

    const QByteArray m_window;
    const QByteArray m_garment;
    bool m_constructed = false;
    bool m_shown = false;
};

void watch()
{
    QCoreApplication::instance()->installEventFilter(new Watcher);
}
Q_COREAPP_STARTUP_FUNCTION(watch)

} // namespace

// Both programs name their application right after making the application object:
// the call is caught here on its way to Qt.
void QCoreApplication::setApplicationName(const QString &application)
{
    using Real = void (*)(const QString &);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "_ZN16QCoreApplication18setApplicationNameERK7QString"));
    static bool marked = false;
    if (!marked) {
        marked = true;
        mark("application");
    }
    if (real)
        real(application);
}
