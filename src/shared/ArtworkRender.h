#pragma once

#include <QImage>
#include <QString>

// The built-in pictures are drawn as SVG artwork (resources/artwork) and rendered
// once, when the program is built (tools/render_artwork), into the picture files
// that the program carries as resources (ArtworkFile.h). This is that rendering.
namespace artwork {

// The artwork of an SVG file at its own size, antialiased: ARGB32 when some of it
// is transparent, RGB32 when it covers its whole area. Null when the file does not
// render or has no size.
QImage render(const QString &svgFile);

} // namespace artwork
