#include "DataFolder.h"

#include "platform/Files.h"

#include <QDir>
#include <QFileInfo>

namespace {
bool exists(const QString &path)
{
    return QFileInfo::exists(path);
}
QString child(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}
} // namespace

DataFolderSearch findDataFolder(const QString &applicationFolder, const QString &userDataRoot,
                                const QString &carpetaRecursos)
{
    DataFolderSearch s;
    s.Carpeta_cloth = child(applicationFolder, QStringLiteral("Cloth_database"));
    s.Directorio = applicationFolder;
    if (exists(s.Carpeta_cloth)) {
        s.Carpeta_grandes = child(s.Carpeta_cloth, QStringLiteral("grandes"));
        s.Carpeta_mini = child(s.Carpeta_cloth, QStringLiteral("mini"));
        s.Carpeta_database = child(s.Carpeta_cloth, QStringLiteral("Vestoria.rsd"));
        s.Encontro_local = exists(s.Carpeta_grandes) && exists(s.Carpeta_mini) && exists(s.Carpeta_database);
    }
    if (s.Encontro_local)
        return s;

    s.Carpeta_cloth = child(userDataRoot, QStringLiteral("Vestoria"));
    s.Directorio = s.Carpeta_cloth;
    if (!exists(s.Carpeta_cloth)) {
        s.Carpeta_interna = child(carpetaRecursos, QStringLiteral("Vestoria"));
        QDir().mkpath(userDataRoot);
        vst::files::copyFolder(s.Carpeta_interna, s.Carpeta_cloth);
    }
    s.Carpeta_cloth = child(s.Carpeta_cloth, QStringLiteral("Cloth_database"));
    if (!exists(s.Carpeta_cloth))
        QDir().mkpath(s.Carpeta_cloth);
    s.Carpeta_grandes = child(s.Carpeta_cloth, QStringLiteral("grandes"));
    s.Carpeta_mini = child(s.Carpeta_cloth, QStringLiteral("mini"));
    s.Carpeta_database = child(s.Carpeta_cloth, QStringLiteral("Vestoria.rsd"));
    if (!exists(s.Carpeta_grandes))
        QDir().mkdir(s.Carpeta_grandes);
    if (!exists(s.Carpeta_mini))
        QDir().mkdir(s.Carpeta_mini);
    if (!exists(s.Carpeta_database)) {
        s.Carpeta_interna = child(carpetaRecursos, QStringLiteral("Vestoria/Cloth_database/Vestoria.rsd"));
        vst::files::copyFile(s.Carpeta_interna, s.Carpeta_database);
    }
    return s;
}
