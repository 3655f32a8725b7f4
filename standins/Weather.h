#pragma once

#include <string>
#include <vector>

// The weather service's replies. Each is an XML document whose one element carries
// the real answer as text, with only '<' and '>' escaped: the outer declaration, a
// CR LF and the opening tag make exactly 83 characters before that text, and the
// closing tag 9 characters after it.
namespace vst::standins {

struct StationWeather {
    std::string country;
    std::string city;
    std::string sky;
    int temperatureF = 0;
    std::string wind;
    int humidity = 0;
};

inline constexpr size_t kWeatherHead = 83;
inline constexpr size_t kWeatherTail = 9;

std::string weatherWrap(const std::string &inner);
// The city list: a NewDataSet of Table rows (Country, City), without a declaration.
std::string cityListReply(const std::string &country, const std::vector<std::string> &cities);
// The current weather of a station, declared "utf-16" as the service does.
std::string weatherReport(const StationWeather &w, const std::string &time);
// What the service answers for a station it does not know.
std::string weatherNotFound();
// "Madrid_Barajas" → "Madrid Barajas": the client writes each blank as "_".
std::string argumentName(const std::string &raw);

} // namespace vst::standins
