#include "app/Inicio.h"
#include "app/Vestoria.h"
#include "platform/Registry.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vestoria"));
    QApplication::setApplicationVersion(QStringLiteral(VESTORIA_VERSION_LONG));
    QApplication::setQuitOnLastWindowClosed(false);

    Vestoria app;
    vst::win<Inicio>()->show();
    return QApplication::exec();
}
