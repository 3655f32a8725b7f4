#pragma once

#include <string>
#include <vector>

// The weather stations of the demo: a few for each of a dozen countries and at least
// one for every other country of the weather window's list. Names hold letters,
// digits, blanks, hyphens and dots only: the weather window sends them unencoded,
// with "_" for each blank.
namespace vst::standins {

struct StationName {
    const char *country;
    const char *city;
};

const std::vector<StationName> &demoStations();
// The 92 countries of the weather window, in its order.
const std::vector<const char *> &weatherCountries();

} // namespace vst::standins
