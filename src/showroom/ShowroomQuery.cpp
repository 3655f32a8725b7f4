/*
 * Turns the showroom's query and reply into plain values: the address and form the window posts, a
 * Reply read from the XML body, and the help tag, file names, placeholder picture and centring the
 * window needs. readReply is the only reader of the server's answer, and randomNada is the only
 * function that draws a random number.
 */
#include "ShowroomQuery.h"

#include "platform/Settings.h"
#include "platform/XmlReply.h"
#include "shared/Looks.h"

#include <QFont>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace showroom {

QUrl queryUrl(const QUrl &maker, int nada)
{
    QUrl u = vst::settings::below(maker, QStringLiteral("orbel/muestra_soft.php"));
    // For example, nada 42 gives the query "nada=42".
    u.setQuery(QStringLiteral("nada=%1").arg(nada));
    return u;
}

int randomNada()
{
    return int(QRandomGenerator::global()->bounded(10000));
}

vst::FormFields queryFields(const QString &sexo)
{
    return {{QStringLiteral("texto_sx"), sexo}};
}

Reply readReply(const QByteArray &body)
{
    Reply out;
    const vst::XmlReply xml = vst::XmlReply::parse(body);
    if (!xml.ok())
        return out;
    bool any = false;
    // any turns true at the first element found. A parse failure leaves the default NotXml, and a
    // well-formed document with none of the elements gives NotShowroom.
    const auto read = [&xml, &any](const QString &name) {
        const vst::XmlText t = xml.firstText(QStringLiteral("//") + name);
        any = any || t.found();
        return t.found() ? t.text : QString();
    };
    // The names are shown: cut to what a label can show.
    out.tienda = looks::shownText(read(QStringLiteral("nombre_tienda")));
    out.coleccion = looks::shownText(read(QStringLiteral("nombre_coleccion")));
    // Addresses are kept whole: cutting them as shown text could break them.
    out.webpage = read(QStringLiteral("tienda_webpage"));
    out.marca = read(QStringLiteral("tienda_marca"));
    for (int i = 0; i < 9; ++i)
        out.nombres[size_t(i)] = looks::shownText(read(QStringLiteral("item%1_nombre").arg(i + 1)));
    for (int i = 0; i < 9; ++i)
        out.fotos[size_t(i)] = read(QStringLiteral("item%1_foto_url").arg(i + 1));
    out.status = any ? Reply::Read : Reply::NotShowroom;
    return out;
}

QString helpTag(const QString &webpage)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    QString tag = webpage;
    return tag.remove(scheme);
}

QString brandFileName()
{
    return QStringLiteral("orbel_temporal_tienda_marca.jpg");
}

QString itemFileName(int cell)
{
    // Two digits, zero-padded: cell 3 gives orbel_temporal_03.jpg.
    return QStringLiteral("orbel_temporal_%1.jpg").arg(cell, 2, 10, QLatin1Char('0'));
}

QImage soonPicture()
{
    QImage image(640, 640, QImage::Format_ARGB32);
    image.fill(QColor(240, 216, 166));
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, 639, 639); // one pixel along each edge
    QFont font = p.font();
    font.setPixelSize(72);
    font.setBold(false);
    font.setItalic(false);
    p.setFont(font);
    p.drawText(QPoint(200, 350), QStringLiteral("SOON..."));
    p.end();
    return image;
}

QPoint centredOver(const QRect &over, const QSize &own)
{
    // Halves are truncated: a difference of 15 pixels gives an offset of 7.
    return QPoint(over.left() + int((over.width() - own.width()) / 2.0),
                  over.top() + int((over.height() - own.height()) / 2.0));
}

} // namespace showroom
