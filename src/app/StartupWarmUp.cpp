#include "StartupWarmUp.h"

#include "platform/Paths.h"
#include "shared/BuiltinPictures.h"
#include "shared/Looks.h"

#include <QApplication>
#include <QFontMetrics>
#include <QSqlDatabase>
#include <future>
#include <thread>

namespace startup_warm_up {
namespace {

struct State {
    std::thread fontThread;
    std::thread thread;
    std::promise<void> fontsDone;
    std::shared_future<void> fonts;
};

State &state()
{
    static State s;
    return s;
}

// The fonts the first windows use, each found once: what Qt learns of a family
// then (the file that serves it, the families that stand in for missing letters)
// is kept for every thread.
void findFonts(const QFont &applicationFont)
{
    const QFont fonts[] = {applicationFont, looks::handwriting(), looks::handwriting(0, true), looks::inaiMathi()};
    for (const QFont &font : fonts)
        QFontMetrics(font).horizontalAdvance(QStringLiteral("Vestoria 2026"));
}

void loadSqlDriver()
{
    const QString name = QStringLiteral("vestoria-warm-up");
    {
        const QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        Q_UNUSED(db);
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

void start()
{
    State &s = state();
    if (s.thread.joinable())
        return;
    mapFontFamilies();
    s.fontsDone = std::promise<void>();
    s.fonts = s.fontsDone.get_future().share();
    // Two threads: the font list is mostly reading and parsing, the SQL driver the
    // loader's work.
    s.fontThread = std::thread([&s, font = QApplication::font()] {
        registerFontFiles();
        s.fontsDone.set_value();
        findFonts(font);
    });
    // The run folders that runs killed outright left behind go once the driver
    // is loaded: that thread is the one nothing waits for but the program's end.
    s.thread = std::thread([] {
        loadSqlDriver();
        vst::paths::removeLeftRunFolders();
    });
}

void waitForFonts()
{
    if (state().fonts.valid())
        state().fonts.wait();
}

void finish()
{
    State &s = state();
    if (s.fontThread.joinable())
        s.fontThread.join();
    if (s.thread.joinable())
        s.thread.join();
    s.fonts = {};
}

} // namespace startup_warm_up
