#pragma once

// The template wardrobe with one wardrobe current and the main window open: what
// the wardrobe windows work on.

#include "WardrobeFixture.h"

struct WardrobeWindows : WardrobeFixture {
    Principal *main = nullptr;

    void start(int wardrobe)
    {
        WardrobeFixture::start(wardrobe);
        main = open();
        QVERIFY(main);
    }
    void stop()
    {
        main = nullptr;
        finish();
    }
};
