#pragma once

#include "platform/ControlArray.h"

// The main window's run-time control arrays.
template <class W>
using Members = vst::ControlArray<W>;
