/*
 * Computes the closet browser's arithmetic from its arguments alone: a weighted HSV distance from
 * a colour dot to each garment, turned into grid ranks; the enlargement's place in its middle
 * rectangle; and the statement text that finds garments combined with a whole selection.
 */
#include "BrowseRules.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace browse {

double colourDistance(const QColor &dot, const QColor &garment)
{
    const Hsv d = hsv(dot);
    const Hsv g = hsv(garment);
    // Shortest way round the hue circle: dot 0.9, garment 0.1 gives 0.8, 1.8 and 0.2, so 0.2,
    // doubled to 0.4.
    const double h = 2 * std::min({std::abs(d.h - g.h), std::abs(d.h + 1 - g.h), std::abs(1 - d.h + g.h)});
    const double s = std::abs(d.s - g.s);
    const double v = std::abs(d.v - g.v);
    // Alpha is masked off so that only the colour decides the black, white and grey dots.
    const QRgb rgb = dot.rgb() & 0xFFFFFF;
    if (rgb == 0x000000 || rgb == 0xFFFFFF)
        return 0 * h + 1 * s + 3 * v;
    if (rgb == 0x7F7F7F)
        return 0 * h + 3 * s + 1 * v;
    return 4 * h + 2 * s + 1 * v;
}

std::vector<int> colourRanks(const QColor &dot, const std::vector<QColor> &garments)
{
    const size_t n = garments.size();
    std::vector<double> distance(n);
    for (size_t i = 0; i < n; ++i)
        distance[i] = colourDistance(dot, garments[i]);
    std::vector<int> index(n);
    std::iota(index.begin(), index.end(), 0);
    std::stable_sort(index.begin(), index.end(),
                     [&distance](int a, int b) { return distance[size_t(a)] < distance[size_t(b)]; });
    std::vector<int> rank(n);
    // Inverts the sorted order: distances {0.5, 0.1, 0.3} sort to index {1, 2, 0}, giving ranks
    // {2, 0, 1}.
    for (size_t i = 0; i < n; ++i)
        rank[size_t(index[i])] = int(i);
    return rank;
}

QRect fitEnlargement(const QRect &middle, const QSize &picture)
{
    const double pw = std::max(1, picture.width());
    const double ph = std::max(1, picture.height());
    const double mw = std::max(1.0, std::min(double(middle.width() - 20), pw));
    const double mh = std::max(1.0, std::min(double(middle.height() - 60), ph));
    double w, h;
    // The tighter side wins: middle 420 by 360 and picture 800 by 400 give mw 400, mh 300; 0.75 is
    // not below 0.5, so 400 by 200.
    if (mh / ph < mw / pw) {
        h = mh;
        w = mh * pw / ph;
    } else {
        w = mw;
        h = mw * ph / pw;
    }
    const int left = middle.left() + int((middle.width() - w) / 2);
    const int top = middle.top() + int((middle.height() - h) / 2);
    return QRect(left, top, std::max(1, int(w)), std::max(1, int(h)));
}

QString markingQuery(int count)
{
    QString sql = QStringLiteral("SELECT DISTINCT ropa_fk FROM combinaciones_det NATURAL JOIN "
                                 "(SELECT combinaciones_enc_fk FROM combinaciones_det WHERE ");
    // Each key adds an INTERSECT, so only combinations holding every selected garment remain.
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            sql += QStringLiteral(" INTERSECT SELECT combinaciones_enc_fk FROM combinaciones_det WHERE");
        sql += QStringLiteral(" ropa_fk=?");
    }
    sql += QLatin1Char(')');
    return sql;
}

} // namespace browse
