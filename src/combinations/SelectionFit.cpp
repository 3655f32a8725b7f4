#include "SelectionFit.h"

#include "Pixels.h"

#include <algorithm>

namespace combination {

Extent extent(int areaTop, int areaHeight, const std::vector<Box> &garments)
{
    Extent e{areaHeight, 0};
    for (const Box &g : garments) {
        e.T = std::min(e.T, g.top - areaTop);
        e.B = std::max(e.B, g.top + g.height - areaTop);
    }
    return e;
}

std::vector<int> fittedTops(int areaTop, int areaHeight, const std::vector<Box> &garments)
{
    const int H = areaHeight;
    auto [T, B] = extent(areaTop, H, garments);
    std::vector<int> tops;
    tops.reserve(garments.size());
    for (const Box &g : garments)
        tops.push_back(g.top);

    // Squeeze: each garment's distance below the highest top is scaled by
    // f = min(1, (H − h) / ((B − T) − h)), with its own height h, so that the
    // lowest bottom lands on the area's bottom edge.
    if (H < B - T) {
        for (size_t i = 0; i < garments.size(); ++i) {
            const int h = garments[i].height;
            const int offset = garments[i].top - areaTop - T;
            const int room = H - h;
            const int span = (B - T) - h;
            if (span <= 0 || room <= 0)
                tops[i] = areaTop;
            else if (room >= span)
                tops[i] = offset + areaTop;
            else
                tops[i] = whole(double(offset) * room / span + areaTop);
        }
        B = H;
    }

    // Lift: the whole arrangement moves up until its bottom lies on the area's.
    if (H < B) {
        const int lift = std::max(0, B - H);
        for (int &top : tops)
            top -= lift;
    }
    return tops;
}

} // namespace combination
