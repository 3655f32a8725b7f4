/*
 * Builds the placard icon table from a fixed list of picture getters, one per key.
 */
#include "PlacardIcons.h"

#include "shared/BuiltinPictures.h"

#include <iterator>

PlacardIconTable crearMatrizPlacares()
{
    using Getter = PlacardIconTable::Getter;
    // The entries are function pointers, so no picture is decoded here; each one is read only when
    // operator[] calls its getter.
    static constexpr Getter icons[] = {
        /*  0 */ no_photo,
        /*  1 */ placard_00000001, placard_00000002, placard_00000003, placard_00000004,
        /*  5 */ placard_00000005, placard_00000006, placard_00000007,
        /*  8 */ no_photo, no_photo, no_photo, no_photo, no_photo, no_photo, no_photo, no_photo, no_photo,
        /* 17 */ no_photo, no_photo, no_photo, no_photo, no_photo, no_photo, no_photo, no_photo, no_photo,
        /* 26 */ placard_00000026, placard_00000027, placard_00000028, placard_00000029, placard_00000030,
        /* 31 */ no_photo,
        /* 32 */ placard_00000032, placard_00000033, placard_00000034,
        /* 35 */ no_photo, no_photo,
        /* 37 */ placard_00000037, placard_00000038,
        /* 39 */ no_photo,
        /* 40 */ placard_00000040, placard_00000041, placard_00000042, placard_00000043, placard_00000044,
        /* 45 */ placard_00000045, placard_00000046, placard_00000047, placard_00000048, placard_00000049,
        /* 50 */ placard_00000050, placard_00000051,
        /* 52 */ no_photo, no_photo,
        /* 54 */ placard_00000054, placard_00000055, placard_00000056, placard_00000057, placard_00000058,
        /* 59 */ placard_00000059, placard_00000060, placard_00000061, placard_00000062, placard_00000063,
        /* 64 */ placard_00000064,
    };
    // The build fails unless there are exactly 65 entries, so a missing or extra entry cannot
    // shift every later key onto the wrong icon.
    static_assert(std::size(icons) == 65, "one entry for every placard key 0 to 64");

    // Every call copies the list into a new vector; the table holds getters, not pictures.
    return PlacardIconTable(std::vector<Getter>(std::begin(icons), std::end(icons)));
}
