// The picture upload: the picture written as a JPEG into this run's temporary
// folder, read back and posted in a multipart body.

#include "Tienda.h"

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QFile>

bool Tienda::Subir_foto(const vst::Picture &picture, const QString &name, vst::HttpSocket *socket)
{
    const QString folder = vst::paths::runTemp();
    if (folder.isEmpty() || picture.isNull())
        return false;
    const QString path = folder + QLatin1Char('/') + name;
    const QImage rgb = picture.composed().convertToFormat(QImage::Format_RGB32);
    if (!vst::files::writeWhole(path, [&rgb](QIODevice &file) { return rgb.save(&file, "JPG"); }))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray jpeg = file.readAll();
    if (jpeg.isEmpty())
        return false;
    socket->postBody(vst::settings::below(vst::settings::makerUrl(), QStringLiteral("orbel/subir.php")),
                     tienda::multipartContentType, tienda::multipartBody(name, jpeg));
    return true;
}
