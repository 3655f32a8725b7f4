#pragma once

#include "platform/Picture.h"

#include <cstddef>
#include <vector>

// The placard icon table, indexed by placard key 0 to 64: entry k is the icon of
// the closet section whose placard_pk is k. Keys without an icon of their own (0,
// 8-25, 31, 35, 36, 39, 52, 53) hold the shared no_photo placeholder. An entry is
// the built-in picture itself, read when it is first asked for: the start-up does
// not decode icons that no window shows yet.
class PlacardIconTable {
public:
    using Getter = const vst::Picture *(*)();

    PlacardIconTable() = default;
    explicit PlacardIconTable(std::vector<Getter> icons)
        : m_icons(std::move(icons))
    {
    }

    std::size_t size() const { return m_icons.size(); }
    bool empty() const { return m_icons.empty(); }
    // The icon of `key` (< size()), read now if it was not read yet.
    const vst::Picture *operator[](std::size_t key) const { return m_icons[key](); }

private:
    std::vector<Getter> m_icons;
};

PlacardIconTable crearMatrizPlacares();
