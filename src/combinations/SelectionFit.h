#pragma once

#include <vector>

// Fitting the garments of the selection area into its height after the window has
// shrunk, or after a combination composed on a taller area has been reopened. Only
// the tops change: a whole arrangement that sticks out below is lifted; one that is
// taller than the area has its vertical distances squeezed.
namespace combination {

// A placed garment, vertically: its top in window coordinates and its height (the
// picture's height plus the 7-pixel shadow).
struct Box {
    int top = 0;
    int height = 0;
};

// The arrangement's extent as offsets from the area's top: T the top of the
// highest garment (the area's height when there is none), B the bottom of the
// lowest (0 when there is none).
struct Extent {
    int T = 0;
    int B = 0;
};
Extent extent(int areaTop, int areaHeight, const std::vector<Box> &garments);

// The garments' tops after fitting, in the order given. A garment whose own
// height reaches the area's gets the area's top.
std::vector<int> fittedTops(int areaTop, int areaHeight, const std::vector<Box> &garments);

} // namespace combination
