#pragma once

#include <QString>

// Where the wardrobe's data folder "Cloth_database" lies, made complete where parts
// of it are missing. Nothing that exists is ever overwritten.
//
// Portable placement: a complete Cloth_database (grandes, mini, Vestoria.rsd)
// beside the application is used as it is. Otherwise the per-user folder
// <user data>/Vestoria is used: copied whole from the template when missing, and
// afterwards repaired part by part. The per-user folder is private to the user
// (folders 0700, files it makes 0600); a portable folder keeps its permissions.
struct DataFolderSearch {
    QString Carpeta_mini;
    bool Encontro_local = false;
    QString Carpeta_grandes;
    QString Carpeta_cloth;
    QString Carpeta_database;
    QString Carpeta_interna;
    // The folder that holds Cloth_database (App.Directorio).
    QString Directorio;
};

DataFolderSearch findDataFolder(const QString &applicationFolder, const QString &userDataRoot,
                                const QString &carpetaRecursos);
