#include "BuiltinPictures.h"

#include "shared/ArtworkFile.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QResource>
#include <QStandardPaths>

// Name and resource number of every built-in picture, in resource-file order.
// The shaped pictures (with a mask of their own) get hand-written getters below;
// every other one is a plain getter.
#define VESTORIA_SHAPED_PICTURES(X) \
    X(tacho_para_mascara, 169)      \
    X(marca_para_mascara, 172)      \
    X(estrella_oscura, 181)         \
    X(estrella_hueca, 182)

#define VESTORIA_PLAIN_PICTURES(X) \
    X(tacho_mascara, 168)          \
    X(no_photo, 170)               \
    X(marca_mascara, 171)          \
    X(voluptuosidad, 173)          \
    X(responsabilidad_mini, 174)   \
    X(voluptuosidad_mini, 175)     \
    X(responsabilidad, 176)        \
    X(trama_vestoria, 177)         \
    X(tramachica, 178)             \
    X(estrella_mascara, 183)       \
    X(estrella_mascara_hueca, 185) \
    X(mini_amazon, 186)            \
    X(placard_00000063, 187)       \
    X(placard_00000059, 188)       \
    X(placard_00000055, 189)       \
    X(placard_00000049, 190)       \
    X(placard_00000045, 191)       \
    X(placard_00000044, 192)       \
    X(placard_00000048, 193)       \
    X(placard_00000054, 194)       \
    X(placard_00000058, 195)       \
    X(placard_00000062, 196)       \
    X(placard_00000040, 197)       \
    X(placard_00000041, 198)       \
    X(placard_00000034, 199)       \
    X(placard_00000037, 200)       \
    X(placard_00000028, 201)       \
    X(placard_00000029, 202)       \
    X(placard_00000030, 203)       \
    X(placard_00000033, 204)       \
    X(placard_00000043, 206)       \
    X(placard_00000047, 207)       \
    X(placard_00000051, 208)       \
    X(placard_00000057, 209)       \
    X(placard_00000061, 210)       \
    X(placard_00000006, 211)       \
    X(placard_00000007, 212)       \
    X(placard_00000026, 213)       \
    X(placard_00000005, 214)       \
    X(placard_00000027, 215)       \
    X(placard_00000032, 216)       \
    X(placard_00000038, 217)       \
    X(placard_00000042, 218)       \
    X(placard_00000046, 219)       \
    X(placard_00000050, 220)       \
    X(placard_00000056, 221)       \
    X(placard_00000060, 222)       \
    X(placard_00000064, 223)       \
    X(placard_00000001, 224)       \
    X(placard_00000002, 225)       \
    X(placard_00000003, 226)       \
    X(placard_00000004, 227)

namespace {

#define VESTORIA_TABLE_ROW(name, number) {#name, number},
constexpr BuiltinPictureResource kPictures[] = {
    VESTORIA_SHAPED_PICTURES(VESTORIA_TABLE_ROW) VESTORIA_PLAIN_PICTURES(VESTORIA_TABLE_ROW)};
#undef VESTORIA_TABLE_ROW

// One slot per resource number; an empty slot is read again on the next call.
// std::map keeps a slot's address while other slots are added.
std::map<int, std::unique_ptr<vst::Picture>> &cache()
{
    static std::map<int, std::unique_ptr<vst::Picture>> cached;
    return cached;
}

const char *resourceName(int number)
{
    for (const auto &p : kPictures)
        if (p.number == number)
            return p.name;
    return nullptr;
}

const vst::Picture *plainPicture(int number)
{
    std::unique_ptr<vst::Picture> &slot = cache()[number];
    if (!slot)
        slot = readPictureResource(number);
    return slot.get();
}

// Draws the mask picture whole, unscaled, at (0, 0) onto the picture's mask: where
// the mask picture is black the picture shows, where it is white it is hidden.
void drawOnMask(vst::Picture &picture, const vst::Picture &maskPicture)
{
    QImage surface = picture.mask().convertToFormat(QImage::Format_RGB32);
    QPainter painter(&surface);
    painter.drawImage(0, 0, maskPicture.composed());
    painter.end();
    picture.setMask(surface.convertToFormat(QImage::Format_Grayscale8));
}

// A picture with a mask picture of its own. The mask is applied once, when the
// picture is first read; later calls hand out the cached picture untouched.
const vst::Picture *shapedPicture(int number, const vst::Picture *(*maskPicture)(), bool whiteTransparent)
{
    std::unique_ptr<vst::Picture> &slot = cache()[number];
    if (!slot) {
        slot = readPictureResource(number);
        if (!slot)
            return nullptr;
        if (whiteTransparent)
            slot->makeWhiteTransparent();
        if (const vst::Picture *mask = maskPicture())
            drawOnMask(*slot, *mask);
    }
    return slot.get();
}

} // namespace

std::span<const BuiltinPictureResource> builtinPictureResources()
{
    return kPictures;
}

std::unique_ptr<vst::Picture> readPictureResource(int number)
{
    PictureResourceHooks &hooks = pictureResourceHooks();
    ++hooks.reads[number];
    const char *name = resourceName(number);
    if (!name || hooks.missing.count(number))
        return nullptr;

    // The artwork as rendered when the program was built (ArtworkRender.h, carried
    // as ArtworkFile.h says): RGB32 when it covers its whole area, with its alpha
    // as the mask otherwise.
    const QResource file(QStringLiteral(":/artwork/%1.art").arg(QLatin1String(name)));
    if (!file.isValid() || file.compressionAlgorithm() != QResource::NoCompression)
        return nullptr;
    const QImage image = artwork::unpack(file.data(), file.size());
    if (image.isNull())
        return nullptr;
    return std::make_unique<vst::Picture>(image);
}

const vst::Picture *pictureResource(int number)
{
    // A shaped picture is only ever cached with its mask applied.
    switch (number) {
#define VESTORIA_SHAPED_CASE(name, number) \
    case number:                           \
        return name();
        VESTORIA_SHAPED_PICTURES(VESTORIA_SHAPED_CASE)
#undef VESTORIA_SHAPED_CASE
    default:
        return plainPicture(number);
    }
}

void releaseBuiltinPictures()
{
    cache().clear();
}

PictureResourceHooks &pictureResourceHooks()
{
    static PictureResourceHooks hooks;
    return hooks;
}

#define VESTORIA_PLAIN_GETTER(name, number) \
    const vst::Picture *name() { return plainPicture(number); }
VESTORIA_PLAIN_PICTURES(VESTORIA_PLAIN_GETTER)
#undef VESTORIA_PLAIN_GETTER

const vst::Picture *tacho_para_mascara()
{
    return shapedPicture(169, &tacho_mascara, true);
}

const vst::Picture *marca_para_mascara()
{
    return shapedPicture(172, &marca_mascara, true);
}

const vst::Picture *estrella_oscura()
{
    return shapedPicture(181, &estrella_mascara, false);
}

const vst::Picture *estrella_hueca()
{
    return shapedPicture(182, &estrella_mascara_hueca, false);
}

void mapFontFamilies()
{
    // Each family the windows name, and the free font that stands in for it (Debian
    // packages fonts-dancingscript and fonts-liberation2). Their widths fit the
    // windows' fixed-size labels and fields at the sizes the windows give.
    static const struct {
        const char *family;
        const char *substitute;
    } fonts[] = {
        {"Handwriting - Dakota", "Dancing Script"},
        {"InaiMathi", "Liberation Sans"},
        {"System", "Liberation Sans"},
        {"Geneva", "Liberation Sans"},
    };
    for (const auto &f : fonts)
        QFont::insertSubstitution(QLatin1String(f.family), QLatin1String(f.substitute));
}

void registerFontFiles()
{
    const QString handwriting = QStringLiteral("Dancing Script");
    if (QFontDatabase::hasFamily(handwriting))
        return;
    // Where Debian's fonts-dancingscript puts its files (older releases: TrueType).
    static const char *const files[] = {
        "fonts/opentype/dancingscript/DancingScript-Regular.otf",
        "fonts/opentype/dancingscript/DancingScript-Bold.otf",
        "fonts/truetype/dancingscript/DancingScript-Regular.ttf",
        "fonts/truetype/dancingscript/DancingScript-Bold.ttf",
    };
    for (const char *file : files) {
        const QString path = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QLatin1String(file));
        if (!path.isEmpty())
            QFontDatabase::addApplicationFont(path);
    }
}

void registerFonts()
{
    registerFontFiles();
    mapFontFamilies();
}
