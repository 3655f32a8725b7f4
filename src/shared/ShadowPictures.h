#pragma once

#include "platform/Picture.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <utility>
#include <vector>

class QRegion;

// The picture maths of the two soft shadows: the drop-shadow canvas (a control of
// its own, placed 7 pixels right and down beneath the shadowed control, steps of 30)
// and the garment picture canvas (the picture and its shadow in one control, steps
// of 20). Both are black pictures whose grey mask makes the shadow; in the mask 255
// is transparent and 0 opaque.
//
// Rectangles and ovals are left, top, width, height. A pixel belongs to a shape when
// its centre lies inside it; a shape without width or height draws nothing.
namespace vst::shadow {

// Width of the shadow band, and the size of the ovals that round its corners.
inline constexpr int margin = 7;

// Sets the pixels of a grey mask (Format_Grayscale8) inside the shape to a level.
void fillRect(QImage &grey, const QRect &box, int level);
// A rectangle whose corners are quarters of a 7 by 7 oval (smaller in a box
// narrower or lower than 7).
void fillRoundRect(QImage &grey, const QRect &box, int level);
// The oval inscribed in the box.
void fillOval(QImage &grey, const QRect &box, int level);

// The shadow of a control of this size: black, with a mask graded in eight steps
// (255 − 30·i for the box inset by i) and the part under the control itself,
// (0, 0, W − 7, H − 7), transparent. Oval steps and face when oval is true,
// rounded rectangles otherwise.
// Only the band outside the face is drawn: the face is left as the mask starts.
Picture dropShadow(const QSize &size, bool oval);
// Where a drop shadow of this size can be other than transparent: outside the face
// (W − 7 by H − 7 at the top left) for rounded-rectangle steps; the whole control
// for an oval. The canvas paints this part alone.
QRegion dropShadowBand(const QSize &size, bool oval);
// The band of that shadow as it is painted, part by part (premultiplied ARGB,
// black through the mask), each with its place: the pixels of dropShadow's picture
// there, without the picture itself being made.
std::vector<std::pair<QPoint, QImage>> dropShadowParts(const QSize &size, bool oval);

// The picture at (0, 0) at its own size, fully opaque, with its shadow to the right
// and below: a picture of (W + 7) by (H + 7).
Picture withShadow(const Picture &picture);

// Where a picture of this size goes in a control of this size, in real values:
// scaled by min(1, (CW − 7) / W, (CH − 7) / H) and centred together with its shadow.
QRectF fittedRect(const QSize &picture, const QSize &control);
// Whole pixels of a real rectangle, each of its four values truncated.
QRect toPixels(const QRectF &rect);
// A backdrop of the control's size with the picture fitted into it (fittedRect)
// and shadowed as in withShadow.
Picture fittedWithShadow(const Picture &picture, const QSize &control);

} // namespace vst::shadow
