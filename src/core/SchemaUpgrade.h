#pragma once

#include <QString>

class Vestoria;

// The start-up check of the wardrobe database (Inicio::Verifica_db): brings the file
// of app.Db up to version "1.6" through the steps 1.0 → 1.2 → 1.3 → 1.4 → 1.5 → 1.6,
// starting from the version in app.Configuracion_recordset.
//
// Each step is one transaction that also writes its version, so a file never
// claims a version whose changes it lacks: a failed or interrupted step leaves the
// file at the version before it. A statement that fails only because the column or
// table it adds is already there is passed over; any other failure undoes the step.
// After each step app.Configuracion_recordset is selected anew and
// app.Version_base_de_datos holds the file's version.
//
// Returns true when the file ends at "1.6". Otherwise (another version, a step that
// failed, no settings row or no db_version field) shows "The database version for
// Vestoria is not compatible", quits with status 0 and returns false.
// A file that another program holds locked is reported with databaseBusyText()
// instead, and is left as it was.
bool Verifica_db(Vestoria &app);

// What the user is told when another program holds the wardrobe database.
QString databaseBusyText();
// What the user is told when the wardrobe database at `path` is damaged.
QString databaseDamagedText(const QString &path);
