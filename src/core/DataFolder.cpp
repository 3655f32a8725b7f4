#include "DataFolder.h"

#include "platform/Files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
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

// The per-user data folder holds the user's database (and with it the forum
// password) and pictures: only its owner may enter it.
constexpr QFileDevice::Permissions privateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool makePrivateFolder(const QString &path)
{
    return QDir().mkdir(path, privateFolder);
}

// Everything beneath folder (not following links) made private to the owner.
void makePrivateBeneath(const QString &folder)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        if (entry.isSymLink())
            continue;
        QFile::setPermissions(entry.filePath(), entry.isDir() ? privateFolder : privateFile);
    }
}

// Copies the template's folder (its contents) into a new private folder.
void copyTemplate(const QString &from, const QString &to)
{
    if (!makePrivateFolder(to))
        return;
    const auto entries = QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries) {
        const QString target = child(to, e.fileName());
        if (e.isSymLink())
            continue;
        if (e.isDir())
            vst::files::copyFolder(e.filePath(), target);
        else
            vst::files::copyFile(e.filePath(), target);
    }
    makePrivateBeneath(to);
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
    // The per-user folder is made private before anything goes into it. One made
    // by an earlier version with the default permissions is made private too: its
    // own mode is enough to keep what lies inside from other users.
    if (!exists(s.Carpeta_cloth)) {
        s.Carpeta_interna = child(carpetaRecursos, QStringLiteral("Vestoria"));
        QDir().mkpath(userDataRoot);
        copyTemplate(s.Carpeta_interna, s.Carpeta_cloth);
    } else if (!QFileInfo(s.Carpeta_cloth).isSymLink()) {
        QFile::setPermissions(s.Carpeta_cloth, privateFolder);
    }
    s.Carpeta_cloth = child(s.Carpeta_cloth, QStringLiteral("Cloth_database"));
    if (!exists(s.Carpeta_cloth)) {
        QDir().mkpath(s.Carpeta_cloth);
        QFile::setPermissions(s.Carpeta_cloth, privateFolder);
    }
    s.Carpeta_grandes = child(s.Carpeta_cloth, QStringLiteral("grandes"));
    s.Carpeta_mini = child(s.Carpeta_cloth, QStringLiteral("mini"));
    s.Carpeta_database = child(s.Carpeta_cloth, QStringLiteral("Vestoria.rsd"));
    if (!exists(s.Carpeta_grandes))
        makePrivateFolder(s.Carpeta_grandes);
    if (!exists(s.Carpeta_mini))
        makePrivateFolder(s.Carpeta_mini);
    if (!exists(s.Carpeta_database)) {
        s.Carpeta_interna = child(carpetaRecursos, QStringLiteral("Vestoria/Cloth_database/Vestoria.rsd"));
        if (vst::files::copyFile(s.Carpeta_interna, s.Carpeta_database))
            QFile::setPermissions(s.Carpeta_database, privateFile);
    }
    return s;
}
