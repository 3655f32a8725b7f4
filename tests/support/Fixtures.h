#pragma once

#include <QString>

namespace vst::test {

// The template database the build generated.
QString templateDatabase();
// A fresh copy of the template database in a new temporary folder of this run.
QString copyOfTemplate();
// A new empty folder under this run's private HOME.
QString newFolder(const QString &hint = QStringLiteral("dir"));
// A new database file made from an SQL script (the file is created first).
QString databaseFromSql(const QString &sql);
// Writes bytes to a file, making its folder.
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

} // namespace vst::test
