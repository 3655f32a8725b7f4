/*
 * Describes picture file types by name, extensions and type code, builds their dialog filter and
 * recognises their files; the one type, IMAGENES, is made on first request and lives for the rest
 * of the run.
 */
#include "FileTypes1.h"

#include "platform/PlainFile.h"

#include <QFile>
#include <QFileInfo>

QString FileType::dialogFilter() const
{
    QStringList patterns;
    for (const QString &e : extensions)
        patterns << QStringLiteral("*.") + e << QStringLiteral("*.") + e.toUpper();
    return name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

bool FileType::matches(const QString &path) const
{
    const QFileInfo fi(path);
    if (!fi.isFile())
        return false;
    const QString suffix = fi.suffix();
    // A name such as ".jpg" is all suffix and counts as having no extension, so it is judged by
    // content instead.
    if (!suffix.isEmpty() && fi.fileName() != QLatin1Char('.') + suffix)
        return extensions.contains(suffix, Qt::CaseInsensitive);
    if (macType != QLatin1String("JPEG"))
        return false;
    QFile f;
    if (!vst::plain_file::open(f, path))
        return false;
    const QByteArray head = f.read(3);
    // A file shorter than three bytes reads fewer bytes and does not match.
    return head == QByteArray("\xFF\xD8\xFF", 3);
}

namespace FileTypes1 {
namespace {
FileType *g_imagenes = nullptr;
}

void _Initialize()
{
    // Later calls return at once, so IMAGENES can call this on every use.
    if (g_imagenes)
        return;
    static FileType t;
    t.name = QStringLiteral("IMAGENES");
    t.extensions = QStringLiteral("jpg;jpeg;psd;png;tif;bmp;pict").split(QLatin1Char(';'));
    t.macType = QStringLiteral("JPEG");
    t.macCreator = QStringLiteral("????");
    g_imagenes = &t;
}

const FileType &IMAGENES()
{
    _Initialize();
    return *g_imagenes;
}

} // namespace FileTypes1
