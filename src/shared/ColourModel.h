#pragma once

#include <QRgb>

// Colours as hue, saturation and value, each from 0 to 1, the hue a fraction of the
// colour circle; computed in double precision. A colour without saturation (a grey,
// black or white) has hue 0.
namespace colour_model {

struct Hsv {
    double h = 0, s = 0, v = 0;
};
Hsv toHsv(QRgb colour);
// The colour of a hue, saturation and value. A value outside 0 to 1 is taken as the
// nearest of the two, so every value gives a valid colour.
QRgb fromHsv(const Hsv &hsv);

} // namespace colour_model
