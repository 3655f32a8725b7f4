#pragma once

#include <QtGlobal>

class QImage;
class QString;

// The colour of a garment, estimated from three pixels across the middle of its
// picture. A colour is packed as red * 65536 + green * 256 + blue, each 0 to 255.
namespace Analizador_color {

// Reads row H/2 at columns 2W/5, W/2 and 4W/5 and averages each channel, rounding
// down. A picture without pixels gives black.
qint32 Analizar_imagen(const QImage &picture);

// The estimate of a garment's stored thumbnail, the file at thumbnailPath (the
// data folder's mini/ropa_m_<key in eight digits>). A thumbnail that is missing,
// cannot be decoded or has no pixels gives black; nothing is reported.
qint32 Analizar_miniatura(const QString &thumbnailPath);

// The parts of a packed colour.
constexpr int red(qint32 colour) { return (colour >> 16) & 255; }
constexpr int green(qint32 colour) { return (colour >> 8) & 255; }
constexpr int blue(qint32 colour) { return colour & 255; }

} // namespace Analizador_color
