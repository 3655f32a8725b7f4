/*
 * Converts between RGB colours and hue, saturation and value in double precision, the hue a
 * fraction of the circle; fromHsv clamps its input, so every input gives a colour.
 */
#include "ColourModel.h"

#include <QColor>
#include <algorithm>
#include <cmath>

namespace colour_model {

Hsv toHsv(QRgb colour)
{
    const double r = qRed(colour) / 255.0;
    const double g = qGreen(colour) / 255.0;
    const double b = qBlue(colour) / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double d = max - min;
    Hsv out;
    out.v = max;
    // Black has value 0 and therefore saturation 0, with no division by zero.
    out.s = max > 0 ? d / max : 0;
    if (d > 0) {
        double h;
        if (max == r)
            h = (g - b) / d;
        else if (max == g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        if (h < 0)
            h += 6;
        // Pure red gives hue 0; pure green gives (0 - 0) / 1 + 2 = 2, so hue 2 / 6, one third.
        out.h = h / 6;
    }
    return out;
}

QRgb fromHsv(const Hsv &hsv)
{
    const double v = std::clamp(hsv.v, 0.0, 1.0);
    const double s = std::clamp(hsv.s, 0.0, 1.0);
    const double c = v * s;
    // A negative hue counts as 0, and a hue of 1 wraps round to 0, red again.
    const double hp = std::fmod(std::max(0.0, hsv.h) * 6, 6.0);
    const double x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    // The integer part of hp, 0 to 5, picks the sixth of the circle; 5 falls to the default case.
    switch (int(hp)) {
    case 0: r = c; g = x; break;
    case 1: r = x; g = c; break;
    case 2: g = c; b = x; break;
    case 3: g = x; b = c; break;
    case 4: r = x; b = c; break;
    default: r = c; b = x; break;
    }
    const double m = v - c;
    auto channel = [m](double part) { return std::clamp(int(std::lround((part + m) * 255)), 0, 255); };
    return qRgb(channel(r), channel(g), channel(b));
}

} // namespace colour_model
