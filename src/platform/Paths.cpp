#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

namespace vst::paths {

QString applicationFolder()
{
    const QString over = qEnvironmentVariable("VESTORIA_APP_DIR");
    if (!over.isEmpty())
        return QDir::cleanPath(over);
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

QString bundleResources()
{
    return applicationFolder() + QStringLiteral("/share/vestoria/Recursos");
}

QString besideResources()
{
    return applicationFolder() + QStringLiteral("/Recursos");
}

QString userDataRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString privateTemp()
{
    const QString dir = QDir::tempPath() + QStringLiteral("/vestoria-") + QString::number(getuid());
    const QFileInfo fi(dir);
    if (fi.isSymLink() || (fi.exists() && (!fi.isDir() || fi.ownerId() != getuid()))) {
        // Someone else's folder or a link under our name: use a fresh one beside it.
        static const QString fallback = [] {
            QString d;
            for (int i = 0; i < 1000; ++i) {
                d = QDir::tempPath() + QStringLiteral("/vestoria-%1-%2").arg(getuid()).arg(i);
                if (QDir().mkdir(d))
                    break;
            }
            QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            return d;
        }();
        return fallback;
    }
    if (!fi.exists())
        QDir().mkdir(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

} // namespace vst::paths
