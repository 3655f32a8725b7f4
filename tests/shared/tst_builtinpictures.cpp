/*
 * Checks the pictures built into the program: all of them can be read, they match what their SVG
 * artwork draws, they fit the room the windows give them, and each is decoded once and then
 * shared. pictureResourceHooks counts the reads of each resource number and can mark numbers as
 * missing. init and cleanupTestCase release every cached picture and clear the hooks, so each case
 * starts with nothing decoded and all counts at zero. The Getter column type lets a data row carry
 * the accessor to test, and the numbers paired with getters are the resource numbers those getters
 * are shown to read.
 */
#include "TestMain.h"

#include "shared/PlacardIcons.h"
#include "shared/ArtworkFile.h"
#include "shared/ArtworkRender.h"
#include "shared/BuiltinPictures.h"

#include <QFile>
#include <QFontInfo>
#include <QStandardPaths>
#include <QTest>
#include <set>

namespace {

using Getter = const vst::Picture *(*)();

// Gives how many times this resource number has been decoded since the hooks were last cleared.
int reads(int number)
{
    return pictureResourceHooks().reads[number];
}

// Grey of the mask picture itself at a pixel: what a shaped picture's mask must hold.
int maskPictureGrey(const vst::Picture *maskPicture, QPoint p)
{
    return qGray(maskPicture->colour().pixel(p));
}

// A picture drawn from its SVG artwork, as the build draws it.
std::unique_ptr<vst::Picture> drawnFromArtwork(const char *name)
{
    // The SVG path is built from VESTORIA_SOURCE_DIR; a render that yields a null image makes this
    // return null, which the comparing case reports as a failure under the picture's name.
    const QImage image = artwork::render(qEnvironmentVariable("VESTORIA_SOURCE_DIR")
                                         + QStringLiteral("/resources/artwork/%1.svg").arg(QLatin1String(name)));
    return image.isNull() ? nullptr : std::make_unique<vst::Picture>(image);
}

} // namespace

// Registers the function-pointer type so that QTest can hold it in a data column.
Q_DECLARE_METATYPE(Getter)

class TestBuiltinPictures : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        releaseBuiltinPictures();
        // Clearing the hooks after the release resets the read counts and the missing numbers, so
        // any count a case checks covers only reads made within that case.
        pictureResourceHooks() = {};
    }

    void cleanupTestCase()
    {
        releaseBuiltinPictures();
        pictureResourceHooks() = {};
    }

    void everyPictureIsThere()
    {
        for (const BuiltinPictureResource &r : builtinPictureResources()) {
            const vst::Picture *p = pictureResource(r.number);
            QVERIFY2(p && !p->size().isEmpty(), r.name);
        }
        // The built-in set holds exactly 56 resources, so adding or removing one means changing
        // this count.
        QCOMPARE(builtinPictureResources().size(), std::size_t(56));
    }

    // Carried as pixels and read back without a renderer, every picture is the one
    // its artwork draws: pixel for pixel, mask for mask.
    void sameAsDrawnFromTheArtwork()
    {
        for (const BuiltinPictureResource &r : builtinPictureResources()) {
            // readPictureResource decodes the stored pixels, while the other side renders the
            // artwork anew; both the colour and the mask must be identical.
            const std::unique_ptr<vst::Picture> read = readPictureResource(r.number);
            const std::unique_ptr<vst::Picture> drawn = drawnFromArtwork(r.name);
            QVERIFY2(read && drawn, r.name);
            QVERIFY2(read->colour() == drawn->colour(), r.name);
            QVERIFY2(read->hasMask() == drawn->hasMask(), r.name);
            QVERIFY2(read->maskOrNull() == drawn->maskOrNull(), r.name);
        }
    }

    // The file a picture is carried in gives back the same picture; a damaged one
    // gives none.
    void artworkFile()
    {
        QImage argb(3, 2, QImage::Format_ARGB32);
        argb.fill(qRgba(10, 20, 30, 40));
        argb.setPixel(2, 1, qRgba(200, 100, 50, 255));
        const QImage rgb = argb.convertToFormat(QImage::Format_RGB32);
        // ARGB32, alpha included, and RGB32 each come back with the same format and the same
        // pixels.
        for (const QImage &picture : {argb, rgb}) {
            const QByteArray file = artwork::pack(picture);
            const QImage back = artwork::unpack(reinterpret_cast<const uchar *>(file.constData()), file.size());
            QCOMPARE(back.format(), picture.format());
            QCOMPARE(back, picture);
        }
        // An RGB888 picture cannot be packed and gives an empty result.
        QVERIFY(artwork::pack(argb.convertToFormat(QImage::Format_RGB888)).isEmpty());
        const QByteArray good = artwork::pack(argb);
        QByteArray wrongMark = good;
        wrongMark[0] = 'X';
        QByteArray wrongFormat = good;
        // This case writes the format into byte 12, so unpack must reject a file that claims
        // RGB888 there.
        wrongFormat[12] = char(QImage::Format_RGB888);
        // One byte short, one byte extra, a changed first byte, the wrong format, or only the
        // first 8 bytes: each of these must unpack to a null image.
        for (const QByteArray &bad : {good.left(good.size() - 1), good + "x", wrongMark, wrongFormat, good.left(8)})
            QVERIFY(artwork::unpack(reinterpret_cast<const uchar *>(bad.constData()), bad.size()).isNull());
    }

    void fitsItsRoom_data()
    {
        QTest::addColumn<Getter>("getter");
        QTest::addColumn<QSize>("room");
        QTest::newRow("trash can") << Getter(tacho_para_mascara) << QSize(60, 50);
        QTest::newRow("star") << Getter(estrella_hueca) << QSize(12, 12);
        QTest::newRow("logo") << Getter(marca_para_mascara) << QSize(262, 134);
        QTest::newRow("catalogue button") << Getter(mini_amazon) << QSize(25, 22);
        QTest::newRow("placard icon") << Getter(placard_00000059) << QSize(50, 50);
        QTest::newRow("small model") << Getter(voluptuosidad_mini) << QSize(168, 310);
        QTest::newRow("large model") << Getter(responsabilidad) << QSize(336, 599);
    }
    void fitsItsRoom()
    {
        QFETCH(Getter, getter);
        QFETCH(QSize, room);
        const vst::Picture *p = getter();
        QVERIFY(p);
        // expandedTo takes the larger width and the larger height, so the result equals room only
        // when the picture is no wider and no taller; a 13x12 star would turn the 12x12 room into
        // 13x12 and fail.
        QVERIFY2(room.expandedTo(p->size()) == room, qPrintable(QStringLiteral("%1x%2").arg(p->width()).arg(p->height())));
    }

    void sameObjectReadOnce_data()
    {
        QTest::addColumn<Getter>("getter");
        QTest::addColumn<int>("number");
        QTest::newRow("no_photo") << Getter(no_photo) << 170;
        QTest::newRow("tramachica") << Getter(tramachica) << 178;
        QTest::newRow("placard_00000059") << Getter(placard_00000059) << 188;
        QTest::newRow("marca_para_mascara") << Getter(marca_para_mascara) << 172;
        QTest::newRow("estrella_hueca") << Getter(estrella_hueca) << 182;
    }
    void sameObjectReadOnce()
    {
        QFETCH(Getter, getter);
        QFETCH(int, number);
        const vst::Picture *first = getter();
        QVERIFY(first);
        // A second call returns the same object and decodes nothing, so the count stays at 1.
        QCOMPARE(getter(), first);
        QCOMPARE(reads(number), 1);
    }

    void shapedByItsMask_data()
    {
        QTest::addColumn<Getter>("getter");
        QTest::addColumn<Getter>("mask");
        QTest::addColumn<QPoint>("inside");
        QTest::addColumn<QPoint>("outside");
        QTest::newRow("logo") << Getter(marca_para_mascara) << Getter(marca_mascara) << QPoint(131, 67) << QPoint(1, 1);
        QTest::newRow("trash can") << Getter(tacho_para_mascara) << Getter(tacho_mascara) << QPoint(30, 30) << QPoint(3, 3);
        QTest::newRow("filled star") << Getter(estrella_oscura) << Getter(estrella_mascara) << QPoint(6, 6) << QPoint(0, 0);
        // The hollow star's middle is white, so a white mark would hide it.
        QTest::newRow("hollow star") << Getter(estrella_hueca) << Getter(estrella_mascara_hueca) << QPoint(6, 6) << QPoint(0, 0);
    }
    void shapedByItsMask()
    {
        QFETCH(Getter, getter);
        QFETCH(Getter, mask);
        QFETCH(QPoint, inside);
        QFETCH(QPoint, outside);
        const vst::Picture *p = getter();
        QVERIFY(p);
        const vst::Picture *m = mask();
        QVERIFY(m);
        // The inside point must be dark in the mask picture, so the comparison tests a pixel
        // within the shape and not a blank one.
        QVERIFY(maskPictureGrey(m, inside) < 128);
        QCOMPARE(p->maskGrey(inside.x(), inside.y()), maskPictureGrey(m, inside));
        QCOMPARE(p->maskGrey(outside.x(), outside.y()), 255);
        // The mask picture covers the whole picture, so it is the mask.
        QCOMPARE(p->maskOrNull(), m->colour().convertToFormat(QImage::Format_Grayscale8));
    }

    // Without its mask picture, a picture keeps only its white mark, if it has one.
    void withoutMaskOnlyTheWhiteMark_data()
    {
        QTest::addColumn<Getter>("getter");
        QTest::addColumn<int>("maskNumber");
        QTest::addColumn<QPoint>("white");
        QTest::addColumn<int>("grey");
        QTest::newRow("logo") << Getter(marca_para_mascara) << 171 << QPoint(1, 1) << 255;
        QTest::newRow("trash can") << Getter(tacho_para_mascara) << 168 << QPoint(3, 3) << 255;
        QTest::newRow("filled star") << Getter(estrella_oscura) << 183 << QPoint(0, 0) << 0;
        QTest::newRow("hollow star") << Getter(estrella_hueca) << 185 << QPoint(6, 6) << 0;
    }
    void withoutMaskOnlyTheWhiteMark()
    {
        QFETCH(Getter, getter);
        QFETCH(int, maskNumber);
        QFETCH(QPoint, white);
        QFETCH(int, grey);
        // Marking the mask's resource as missing makes its read fail, which leaves the picture to
        // build its mask without it.
        pictureResourceHooks().missing.insert(maskNumber);
        const vst::Picture *p = getter();
        QVERIFY(p);
        // The chosen point must be pure white in the picture. A maskGrey of 255 there means the
        // white mark cut it out, as for the logo and the trash can, while 0 for the stars shows
        // that they have no white mark.
        QCOMPARE(p->colour().pixel(white) & 0xFFFFFF, 0xFFFFFFu);
        QCOMPARE(p->maskGrey(white.x(), white.y()), grey);
    }

    void logoMaskReadOnceInEitherOrder()
    {
        const vst::Picture *logo = marca_para_mascara();
        QVERIFY(logo);
        // Reading the logo also reads its mask resource, 171, once; asking for the mask itself
        // afterwards reuses that read.
        QCOMPARE(reads(172), 1);
        QCOMPARE(reads(171), 1);
        const vst::Picture *mask = marca_mascara();
        QVERIFY(mask);
        QCOMPARE(reads(171), 1);
        const QImage logoFirst = logo->maskOrNull();

        // init releases everything, so the same pair can be read in the reverse order, mask first
        // and then logo; 171 is still read only once, and the logo's mask comes out unchanged.
        init();
        QVERIFY(marca_mascara());
        logo = marca_para_mascara();
        QVERIFY(logo);
        QCOMPARE(reads(171), 1);
        QCOMPARE(logo->maskOrNull(), logoFirst);
    }

    void missingResourceTriedOnEveryCall()
    {
        // A failed read is not cached as a null result. Each call tries again, so the count rises
        // to 2, and once the number is no longer missing the third call succeeds.
        pictureResourceHooks().missing.insert(170);
        QVERIFY(!no_photo());
        QVERIFY(!no_photo());
        QCOMPARE(reads(170), 2);
        pictureResourceHooks().missing.clear();
        QVERIFY(no_photo());
        QCOMPARE(reads(170), 3);
    }

    void placardIconTable()
    {
        // These are the 40 keys that have an icon of their own; every other key from 0 to 64 falls
        // back to the no_photo picture.
        const std::set<int> own = {1,  2,  3,  4,  5,  6,  7,  26, 27, 28, 29, 30, 32, 33, 34, 37, 38, 40, 41, 42,
                                   43, 44, 45, 46, 47, 48, 49, 50, 51, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64};
        releaseBuiltinPictures();
        // The counts are taken after the release: 187 is the resource read for table[63] below,
        // and 170 is the no_photo resource.
        const int before = reads(187), placeholder = reads(170);
        const PlacardIconTable table = crearMatrizPlacares();
        QCOMPARE(table.size(), std::size_t(65));
        // Making the table decodes nothing: an icon is read when it is first asked for, once.
        QCOMPARE(reads(187), before);
        QCOMPARE(reads(170), placeholder);
        const vst::Picture *icon63 = table[63];
        QVERIFY(icon63 && !icon63->isNull());
        QCOMPARE(table[63], icon63);
        QCOMPARE(reads(187), before + 1);
        QVERIFY(no_photo());
        std::set<const vst::Picture *> icons;
        for (int key = 0; key <= 64; ++key) {
            if (!own.count(key)) {
                QCOMPARE(table[key], no_photo());
                continue;
            }
            // The icon is the picture named after the key.
            const QString name = QStringLiteral("placard_%1").arg(key, 8, 10, QLatin1Char('0'));
            int number = -1;
            for (const BuiltinPictureResource &r : builtinPictureResources())
                if (QLatin1String(r.name) == name)
                    number = r.number;
            QVERIFY2(number > 0, qPrintable(name));
            QCOMPARE(table[key], pictureResource(number));
            icons.insert(table[key]);
        }
        // There are as many distinct pointers as own keys, so no two keys share an icon.
        QCOMPARE(icons.size(), own.size());
        // A second table gives, for key 59, the same shared object as the named getter.
        QCOMPARE(crearMatrizPlacares()[59], placard_00000059());
    }

    void handwritingFontResolves()
    {
        const bool installed =
            !QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                    QStringLiteral("fonts/opentype/dancingscript/DancingScript-Regular.otf")).isEmpty()
            || !QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                       QStringLiteral("fonts/truetype/dancingscript/DancingScript-Regular.ttf")).isEmpty();
        // The case is skipped, not failed, when the Dancing Script files are in neither the
        // OpenType nor the TrueType font folder of the generic data locations.
        if (!installed)
            QSKIP("fonts-dancingscript is not installed");
        registerFonts();
        // After registerFonts, asking for the family Handwriting - Dakota must resolve to Dancing
        // Script.
        QCOMPARE(QFontInfo(QFont(QStringLiteral("Handwriting - Dakota"))).family(), QStringLiteral("Dancing Script"));
    }
};

VESTORIA_TEST(TestBuiltinPictures)
#include "tst_builtinpictures.moc"
