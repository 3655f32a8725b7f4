#include "Main.h"

#include "app/Inicio.h"
#include "app/MenuBar1.h"
#include "core/Vestoria.h"
#include "platform/Registry.h"
#include "shared/BuiltinPictures.h"
#include "shared/FileTypes1.h"

#include <QApplication>

int runVestoria(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vestoria"));
    QApplication::setApplicationVersion(QStringLiteral(VESTORIA_VERSION_LONG));
    QApplication::setQuitOnLastWindowClosed(false);
    registerFonts();

    FileTypes1::_Initialize();
    Vestoria app;
    MenuBar1::instance();
    app._ApplicationAddMenuHandlers();
    vst::win<Inicio>();
    const int status = QApplication::exec();
    releaseBuiltinPictures();
    return status;
}
