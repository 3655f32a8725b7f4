#pragma once

#include "platform/Picture.h"

#include <vector>

// The placard icon table, indexed by placard key 0 to 64: entry k is the icon of
// the closet section whose placard_pk is k. Keys without an icon of their own (0,
// 8-25, 31, 35, 36, 39, 52, 53) hold the shared no_photo placeholder. The entries
// are the built-in pictures themselves, loaded here if not loaded yet.
std::vector<const vst::Picture *> crearMatrizPlacares();
