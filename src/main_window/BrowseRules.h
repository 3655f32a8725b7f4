#pragma once

#include "shared/ColourModel.h"

#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

// The pure arithmetic of closet browsing: the colour ordering of the grid, the
// fitting of the hover enlargement and the statement of the marking.
namespace browse {

using colour_model::Hsv;
inline Hsv hsv(const QColor &colour) { return colour_model::toHsv(colour.rgb()); }

// How far a garment's colour lies from a colour dot's: the hue distance along the
// colour circle (doubled, 0 to 1), the saturation and value differences, weighted
// by the dot. Black and white dots weigh value thrice and saturation once, the
// grey dot saturation thrice and value once, every other dot hue four times,
// saturation twice and value once.
double colourDistance(const QColor &dot, const QColor &garment);

// The rank of each garment (by grid index) in the ordering by distance from the
// dot, closest first; garments at equal distances keep their grid index order.
std::vector<int> colourRanks(const QColor &dot, const std::vector<QColor> &garments);

// Where the enlarged picture stands in the enlargement's middle rectangle: never
// larger than the picture, at most 20 pixels narrower and 60 lower than the
// rectangle, proportions kept, centred. Sizes and offsets are truncated to whole
// pixels. Rectangle and result in the same coordinates.
QRect fitEnlargement(const QRect &middle, const QSize &picture);

// The statement of the garments combined with every garment of a selection of
// `count` garments (count >= 1): one bound garment key (decimal text) for each.
QString markingQuery(int count);

} // namespace browse
