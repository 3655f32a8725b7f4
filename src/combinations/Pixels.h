#pragma once

#include <cmath>

namespace combination {

// The one conversion of a real size or position to whole pixels or points used by
// the outfit work (fitting, printing, mailing): truncation toward zero, where a
// value within a billionth of a whole number counts as that number, so that an
// exact quotient worked out in floating point (450 × 291 ÷ 450) stays exact.
inline int whole(double value)
{
    const double nearest = std::round(value);
    return std::abs(value - nearest) < 1e-9 ? int(nearest) : int(value);
}

} // namespace combination
