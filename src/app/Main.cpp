#include "Main.h"

#include "app/GraphicalSession.h"
#include "app/Inicio.h"
#include "app/LazyIconStyle.h"
#include "app/MenuBar1.h"
#include "app/StartupWarmUp.h"
#include "app/TestSteps.h"
#include "core/Vestoria.h"
#include "garments/MagickReads.h"
#include "online/HtmlViewer.h"
#include "platform/Paths.h"
#include "platform/PictureReader.h"
#include "platform/Registry.h"
#include "shared/BuiltinPictures.h"
#include "shared/FileTypes1.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace {

int runApplication(int argc, char **argv)
{
    // Without a window system Qt would abort, telling the user to reinstall. The
    // check's X connection stays open until Qt has its own.
    HeldDisplay heldDisplay;
    const QString noSession = missingGraphicalSession(argc, argv, &heldDisplay);
    if (!noSession.isEmpty()) {
        std::fprintf(stderr, "%s\n", noSession.toLocal8Bit().constData());
        return 1;
    }
    // The web engine itself starts only with the first forum window (its module is
    // loaded then); what it needs from the environment is set before the
    // application object exists.
    prepareWebViewEnvironment();
    // The ImageMagick readers' environment, taken before any other thread runs.
    magick_reads::keepEnvironment();
    QApplication qapp(argc, argv);
    heldDisplay.release();
    QApplication::setApplicationName(QStringLiteral("Vestoria"));
    QApplication::setApplicationVersion(QStringLiteral(VESTORIA_VERSION_LONG));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(new LazyIconStyle);
    // Loaded beside the splash: the font list and first fonts, the SQL driver.
    startup_warm_up::start();

    FileTypes1::_Initialize();
    Vestoria app;
    MenuBar1::instance();
    app._ApplicationAddMenuHandlers();
    vst::win<Inicio>();
    startTestSteps();
    const int status = QApplication::exec();
    startup_warm_up::finish();
    releaseBuiltinPictures();
    return status;
}

} // namespace

int runVestoria(int argc, char **argv)
{
    const int status = runApplication(argc, argv);
    // The application object's end stopped every picture read and gave them a
    // moment. One still under way (a library that reports no progress within a
    // pass over a large picture) is not waited for: the process ends now, before
    // the program's statics go from under it. The windows, the database and the
    // data folder's lock are already closed.
    if (vst::picture_reader::readsUnderWay() > 0) {
        vst::paths::removeRunTemp();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
