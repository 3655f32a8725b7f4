// Builds the template data folder from its SQL: make_template <sql> <data folder>.
// Writes <data folder>/Vestoria.rsd anew and makes the empty picture folders.

#include "platform/Db.h"
#include "platform/SqlScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: make_template <sql file> <Cloth_database folder>\n");
        return 2;
    }
    QFile sql(args.at(1));
    if (!sql.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    const QString folder = args.at(2);
    QDir().mkpath(folder + QStringLiteral("/grandes"));
    QDir().mkpath(folder + QStringLiteral("/mini"));
    const QString path = folder + QStringLiteral("/Vestoria.rsd");
    QFile::remove(path);
    {
        // Db never creates a file: start from an empty one.
        QFile empty(path);
        if (!empty.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    vst::Db db;
    if (!db.connect(path)) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), qPrintable(db.errorMessage()));
        return 1;
    }
    QString failed;
    if (!vst::runSqlScript(db, QString::fromUtf8(sql.readAll()), &failed) || !db.commit()) {
        std::fprintf(stderr, "template SQL failed: %s\n%s\n", qPrintable(db.errorMessage()),
                     qPrintable(failed));
        QFile::remove(path);
        return 1;
    }
    return 0;
}
