/*
 * Builds the files tests work on: numbered folders under this run's home, copies of the generated
 * template database, databases made from SQL scripts, and plain file writes and reads. Every
 * fixture gets its own folder from newFolder, so fixtures made in one process never share a path.
 */
#include "Fixtures.h"

#include "TestMain.h"
#include "platform/Db.h"
#include "platform/SqlScript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vst::test {

QString templateDatabase()
{
    return buildDir() + QStringLiteral("/share/vestoria/Recursos/Vestoria/Cloth_database/Vestoria.rsd");
}

QString newFolder(const QString &hint)
{
    // One counter serves every hint, so calls with "db", then "sql", then "db" give fixtures/db-1,
    // fixtures/sql-2 and fixtures/db-3.
    static int counter = 0;
    const QString path = homeDir() + QStringLiteral("/fixtures/%1-%2").arg(hint).arg(++counter);
    QDir().mkpath(path);
    return path;
}

QString copyOfTemplate()
{
    const QString path = newFolder(QStringLiteral("db")) + QStringLiteral("/Vestoria.rsd");
    QFile::copy(templateDatabase(), path);
    // QFile::copy carries the template's permissions over, so this makes the copy readable and
    // writable by its owner.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

QString databaseFromSql(const QString &sql)
{
    const QString path = newFolder(QStringLiteral("sql")) + QStringLiteral("/Vestoria.rsd");
    QFile(path).open(QIODevice::WriteOnly);
    Db db;
    // Any failure in connecting, running the script or committing ends the whole test program,
    // with the database's message.
    if (!db.connect(path) || !runSqlScript(db, sql) || !db.commit())
        qFatal("fixture SQL failed: %s", qPrintable(db.errorMessage()));
    return path;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace vst::test
