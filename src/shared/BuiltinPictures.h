#pragma once

#include "platform/Picture.h"

#include <map>
#include <memory>
#include <set>
#include <span>

// The program's own pictures, drawn as resources/artwork/<name>.svg, rendered when
// the program is built and compiled in as resources of their pixels
// (ArtworkRender.h, ArtworkFile.h), and
// known by picture resource number. Each getter reads its picture on first use
// and returns the same object for the rest of the run; when the resource is
// missing it returns null, and the next call looks again. Getters run on the GUI
// thread only.

const vst::Picture *tacho_mascara();
const vst::Picture *tacho_para_mascara(); // white transparent, shaped by tacho_mascara
const vst::Picture *no_photo();
const vst::Picture *marca_mascara();
const vst::Picture *marca_para_mascara(); // white transparent, shaped by marca_mascara
const vst::Picture *voluptuosidad();
const vst::Picture *responsabilidad_mini();
const vst::Picture *voluptuosidad_mini();
const vst::Picture *responsabilidad();
const vst::Picture *trama_vestoria();
const vst::Picture *tramachica();
const vst::Picture *estrella_oscura();    // shaped by estrella_mascara
const vst::Picture *estrella_hueca();     // shaped by estrella_mascara_hueca
const vst::Picture *estrella_mascara();
const vst::Picture *estrella_mascara_hueca();
const vst::Picture *mini_amazon();

// Closet section icons, named after the placard key.
const vst::Picture *placard_00000001();
const vst::Picture *placard_00000002();
const vst::Picture *placard_00000003();
const vst::Picture *placard_00000004();
const vst::Picture *placard_00000005();
const vst::Picture *placard_00000006();
const vst::Picture *placard_00000007();
const vst::Picture *placard_00000026();
const vst::Picture *placard_00000027();
const vst::Picture *placard_00000028();
const vst::Picture *placard_00000029();
const vst::Picture *placard_00000030();
const vst::Picture *placard_00000032();
const vst::Picture *placard_00000033();
const vst::Picture *placard_00000034();
const vst::Picture *placard_00000037();
const vst::Picture *placard_00000038();
const vst::Picture *placard_00000040();
const vst::Picture *placard_00000041();
const vst::Picture *placard_00000042();
const vst::Picture *placard_00000043();
const vst::Picture *placard_00000044();
const vst::Picture *placard_00000045();
const vst::Picture *placard_00000046();
const vst::Picture *placard_00000047();
const vst::Picture *placard_00000048();
const vst::Picture *placard_00000049();
const vst::Picture *placard_00000050();
const vst::Picture *placard_00000051();
const vst::Picture *placard_00000054();
const vst::Picture *placard_00000055();
const vst::Picture *placard_00000056();
const vst::Picture *placard_00000057();
const vst::Picture *placard_00000058();
const vst::Picture *placard_00000059();
const vst::Picture *placard_00000060();
const vst::Picture *placard_00000061();
const vst::Picture *placard_00000062();
const vst::Picture *placard_00000063();
const vst::Picture *placard_00000064();

struct BuiltinPictureResource {
    const char *name;
    int number;
};

// Every built-in picture: its name and its resource number.
std::span<const BuiltinPictureResource> builtinPictureResources();

// Reads picture resource `number` afresh: a new picture at the artwork's own size,
// or null when there is no such resource. Not cached.
std::unique_ptr<vst::Picture> readPictureResource(int number);

// The picture of resource `number` exactly as its getter returns it (cached, read
// on first use, shaped by its mask where it has one). Null while it is missing.
const vst::Picture *pictureResource(int number);

// Drops every cached picture. Runs once, at program end; pointers handed out
// before become invalid.
void releaseBuiltinPictures();

// Test hook: counts resource reads and pretends resources are missing.
struct PictureResourceHooks {
    std::map<int, int> reads; // resource number → reads attempted
    std::set<int> missing;    // resources to treat as absent
};
PictureResourceHooks &pictureResourceHooks();

// The one place where the font families the windows name ("Handwriting - Dakota",
// "InaiMathi", "System", "Geneva") are mapped to the free fonts that stand in for
// them; the handwriting font's files are registered with the application when the
// system's font list lacks them. Run at start-up, by the program and the tests.
void registerFonts();
// Its two halves. The mapping is quick; registering the files reads the system's
// font list (slow the first time), and may run on another thread, but must be done
// before a window names the handwriting font.
void mapFontFamilies();
void registerFontFiles();
