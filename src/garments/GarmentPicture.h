#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

// The picture work of the garment editor, without any window: fitting a new picture
// into the large picture, laying out its preview, making its thumbnail, and the
// brightness, contrast and rotation adjustments.
//
// Sizes and places computed in floating point become whole pixels through one
// conversion, whole(): truncation towards zero. A size that would come to less than
// one pixel (a picture a hundred times wider than high has a thumbnail under one
// pixel high) is made one pixel.
#include "shared/ColourModel.h"

namespace garment_picture {

inline constexpr int largeBound = 640;     // the large picture fits in 640 by 640
inline constexpr int previewBox = 300;     // the preview box, 300 by 300 …
inline constexpr int previewLeft = 180;    // … at this place in the editor
inline constexpr int previewTop = 20;
inline constexpr int thumbnailDivisor = 3; // the thumbnail is a third of the preview
inline constexpr int thumbnailBound = previewBox / thumbnailDivisor; // so it fits in 100 by 100

int whole(double x);

// The size of the large picture made from a picture of this size: fitted into 640
// by 640 keeping its proportions, never enlarged. Ties take the width as bound.
QSize largeSize(const QSize &picture);

struct Preview {
    double width = 0;  // the preview's size and its offsets in the box, unconverted
    double height = 0;
    double offsetX = 0;
    double offsetY = 0;

    QSize size() const;
    // Where the preview stands in the editor: centred in the 300 by 300 box.
    QRect rect() const;
};
// The preview of a large picture of this size: its longer side 300 pixels (a small
// picture is enlarged on screen), centred in the box. Square pictures fill the box.
Preview preview(const QSize &large);

// The thumbnail follows the preview: a third of its size, so its longer side is
// always 100 pixels.
QSize thumbnailSize(const QSize &large);

// A 32-bit picture of exactly this size holding the whole of `picture`, scaled.
QImage scaledTo(const QImage &picture, const QSize &size);

// The three pictures a new picture gives.
struct Intake {
    QImage large;
    QImage preview;   // at the preview's whole size
    QImage thumbnail;
    QRect previewRect;
};
Intake intake(const QImage &picture);

// ---- Adjustments

inline constexpr double brightnessStep = 0.02;
inline constexpr double contrastStep = 0.1;

// A setting after one press: the step added, then held within its bounds (upper
// bound first). Brightness stays within −1 and 1, contrast within −1 and 5.
double stepBrightness(double brightness, int direction);
double stepContrast(double contrast, int direction);
// 0, 90, 180, 270, then 0 again.
int nextRotation(int rotation);

// The pixel of the starting picture (w by h) that lands at `target` of the picture
// turned clockwise by `rotation` degrees.
QPoint rotationSource(int rotation, const QSize &original, const QPoint &target);

using colour_model::Hsv;
using colour_model::toHsv;
using colour_model::fromHsv;

// The value of a pixel after the adjustments: v1 = v + brightness, then
// v1 + (v1 − 0.5) × contrast; not held within 0 to 1 here.
double adjustedValue(double v, double brightness, double contrast);

// The starting picture turned clockwise by `rotation` with every pixel's value
// adjusted, hue and saturation kept. A 32-bit picture.
QImage adjusted(const QImage &original, double brightness, double contrast, int rotation);

} // namespace garment_picture
