// A named pipe where a garment's picture should be, as a copied or restored
// wardrobe folder can hold one, or a file of gigabytes that begins as a JPEG:
// every place that reads the picture shows the placeholder and the window goes on
// answering. Nothing writes to the pipe, so a read that opened it would wait for
// ever; each case runs under a watchdog that fails the test program instead. The
// large file is refused by its size: the bytes the program read meanwhile are
// counted.

#include "../combinations/OutfitFixture.h"
#include "../garments/PngFloods.h"
#include "CoatOnTheGrid.h"
#include "DragHelper.h"
#include "EncodedJpeg.h"
#include "EntryLimit.h"
#include "FileCost.h"
#include "PrintedPage.h"
#include "TestMain.h"
#include "ThreadCpu.h"
#include "Waits.h"
#include "Watchdog.h"
#include "WardrobeFixture.h"

#include "combinations/CombinationSheet.h"
#include "designer/Tienda.h"
#include "garments/Visor.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/ShadowPictures.h"

#include <QFile>
#include <QFileInfo>
#include <QTabBar>
#include <QTableWidget>

#include <sys/stat.h>

using namespace coat_fixture;

namespace {

bool isPipe(const QString &path)
{
    struct stat st;
    return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

constexpr qint64 kHuge = qint64(4) << 30;
constexpr qint64 kLarge = qint64(200) << 20;

// A PNG of 100 by 75 with empty text chunks before its one image data chunk: as
// many as a quarter of the stored-picture bound holds (about 175,000 of 12 bytes;
// the bound itself holds 700,000, which cost the window seconds each).
QByteArray textChunkFlood()
{
    return crafted::flooded({100, 75}, crafted::pngChunk("tEXt", {}), vst::picture_reader::maxStoredPictureBytes / 4);
}

// Noise of 640 by 640 as libjpeg writes it with a restart marker after every
// block of pixels (4:2:0, 1600 of them), each marker led by fill bytes (which
// may stand before any marker) as far as 1.2 MB.
QByteArray restartFill()
{
    const QByteArray jpeg = vst::test::encodedJpeg(vst::test::noisePicture({640, 640}),
                                                   {vst::test::JpegColours::YCbCr, false, false, 90, false, 1});
    const qsizetype fill = (qsizetype(1200) << 10) / 1600 - jpeg.size() / 1600;
    QByteArray out;
    for (qsizetype i = 0; i < jpeg.size(); ++i) {
        if (uchar(jpeg[i]) == 0xFF && i + 1 < jpeg.size() && uchar(jpeg[i + 1]) >= 0xD0 && uchar(jpeg[i + 1]) <= 0xD7)
            out += QByteArray(fill, '\xFF');
        out += jpeg[i];
    }
    return out;
}

// The files whose structure, not their size, sets what reading them costs, each
// made once.
const QByteArray &hostile(const QString &structure)
{
    static const std::map<QString, QByteArray> files = {
        // 10,000 empty scans at the size the program stores (100 KB), and at 6000 by
        // 6000 (170 KB), whose scans cost 50 times as much each.
        {QStringLiteral("scan flood"), crafted::scanFlood({640, 640}, 10'000)},
        {QStringLiteral("large scan flood"), crafted::scanFlood({6000, 6000}, 10'000)},
        {QStringLiteral("chunk flood"), textChunkFlood()},
        // 50,000 comments of a byte before a photograph (250 KB), each of which Qt's
        // reader of JPEG headers kept in a list it walked to its end.
        {QStringLiteral("segment flood"),
         vst::test::withSegments(vst::test::encodedJpeg(vst::test::cameraPicture({640, 480}), {}), 0xFE, 50'000, "c")},
        // Pictures whose cost is their pixels, within what a whole decode may
        // allocate: a PNG of 7000 by 7000 zeros (48 KB), whose every row is
        // inflated and unfiltered, and a flat baseline JPEG of 7000 by 7000 (190 KB),
        // whose every block is decoded.
        {QStringLiteral("pixel flood PNG"), crafted::zeroPng({7000, 7000})},
        {QStringLiteral("pixel flood JPEG"), crafted::flatJpeg({7000, 7000}, 1)},
        // Noise at the size the program stores, coded arithmetically (1.2 MB), whose
        // every byte costs ten times a Huffman-coded one.
        {QStringLiteral("arithmetic noise"),
         vst::test::encodedJpeg(vst::test::noisePicture({640, 640}), {vst::test::JpegColours::Rgb, false, true, 100})},
        // Coded arithmetically, 32 megapixels whose every block holds one
        // coefficient (179 bytes): the decoder's likely decisions cost next to no
        // bytes.
        {QStringLiteral("arithmetic runs"), vst::test::oneCoefficientJpeg({6912, 4608}, 63, true)},
        // A PNG of 100 by 75 whose image data is led by 6.7 million empty deflate
        // blocks (8 MiB): a valid picture, whose every block is inflated.
        {QStringLiteral("deflate flood"), crafted::deflateFlood({100, 75}, qint64(8) << 20)},
        // A 640 by 640 JPEG in the program's own form, every one of its 1600 blocks
        // of pixels followed by a restart marker led by fill bytes, to 1.2 MB.
        {QStringLiteral("restart fill"), restartFill()},
        // Not hostile: a camera's photograph of 4000 by 3000 as a wardrobe copied
        // from elsewhere may hold, which costs the most of the picture any real one
        // does.
        {QStringLiteral("camera photo"), vst::test::encodedJpeg(vst::test::cameraPicture({4000, 3000}), {})},
    };
    return files.at(structure);
}

} // namespace

class TestPicturePlaces : public QObject {
    Q_OBJECT

    WardrobeFixture f;
    Principal *p = nullptr;
    qint64 coat = 0; // with both pictures, until the pipe takes one's place
    qint64 gloves = 0;

    // The hover enlargement's timer, fired at once.
    void hover(QWidget *garment)
    {
        user_events::sendEnter(garment);
        QVERIFY(p->closet()->Reloj_ampliacion->isActive());
        p->closet()->Reloj_ampliacion->stop();
        p->closet()->Reloj_ampliacion_Action();
        user_events::landPictures();
    }

    Ropa_cv *coatOnTheGrid() { return onTheGrid(p, coat); }

    Prenda_cv *onTheSelection(qint64 key) { return coat_fixture::onTheSelection(p, key); }

    // The place used as the user uses it, for the garment `key`.
    void use(const QString &place, qint64 key)
    {
        if (place == QLatin1String("grid")) {
            p->closet()->Mostrar_ropa(true);
            user_events::landPictures();
            // What the grid's thread pool reads lands in its control; the window's
            // thread sleeps until it does.
            QVERIFY(vst::test::waitForEvents([this] { return !p->closet()->decodingThumbnails(); }));
        } else if (place == QLatin1String("hover grid")) {
            Ropa_cv *g = onTheGrid(p, key);
            QVERIFY(g);
            hover(g);
            user_events::sendLeave(g);
        } else if (place == QLatin1String("hover selection")) {
            Prenda_cv *g = onTheSelection(key);
            QVERIFY(g);
            hover(g);
            user_events::sendLeave(g);
        } else if (place == QLatin1String("editor")) {
            drag_test::Runner runner;
            QTest::mousePress(onTheGrid(p, key), Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseRelease(onTheGrid(p, key), Qt::LeftButton, {}, QPoint(5, 5));
            user_events::landPictures();
        } else if (place == QLatin1String("selection")) {
            // The saved combination reopened: its garments' thumbnails read anew.
            p->outfit()->Comb_limpiar_btn->click();
            QVERIFY(p->outfit()->prendas().empty());
            QTest::mouseClick(p->outfit()->Combinaciones_btn, Qt::LeftButton);
            QTableWidget *list = p->outfit()->Combinaciones_list;
            QCOMPARE(list->rowCount(), 1);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0, 0)).center());
            QCOMPARE(p->outfit()->prendas().size(), size_t(1));
            user_events::landPictures();
        } else if (place == QLatin1String("print")) {
            QCOMPARE(p->outfit()->sheetContent().garments.size(), size_t(2));
            QTest::mouseClick(p->outfit()->Comb_imprimir_btn, Qt::LeftButton);
            outfit_test::landPrintOrMail(p);
        } else if (place == QLatin1String("mail")) {
            QTest::mouseClick(p->outfit()->Manda_mail_btn, Qt::LeftButton);
            outfit_test::landPrintOrMail(p);
        } else if (place == QLatin1String("designer")) {
            Tienda *t = vst::win<Tienda>();
            t->show();
            t->Panel_orbel->tabs()->setCurrentIndex(2);
            const auto garment = drag_test::own(GarmentDrag::Flag::Ropa, qint32(key), 0);
            drag_test::dropOn(t->Pieza_cv[key == coat ? 6 : 5], garment.get());
            user_events::landPictures();
        } else {
            QFAIL(qPrintable(QStringLiteral("no place ") + place));
        }
    }

    // How far what the last printed page shows where the placed garment `key`'s
    // large picture goes is from a picture.
    double printedDifferenceFrom(qint64 key, const QImage &picture)
    {
        const std::vector<Prenda_cv *> placed = p->outfit()->prendas();
        const auto at = std::find_if(placed.begin(), placed.end(), [key](const Prenda_cv *g) { return g->Ropa_id == key; });
        const QRectF paper = f.fake->printPaper;
        const std::vector<QRect> rects = vst::test::largePictureRects(p->outfit()->sheetContent(), paper);
        if (f.fake->printedPages.empty() || at == placed.end() || rects.size() != placed.size())
            return 255;
        const int s = vst::test::FakeSeams::printedScale;
        const QRect r = rects[size_t(at - placed.begin())];
        return vst::test::differenceFrom(f.fake->printedPages.back(),
                                         QRect((r.topLeft() - paper.topLeft().toPoint()) * s, r.size() * s), picture);
    }

    void putOnTheSelection(qint64 key)
    {
        Ropa_cv *g = onTheGrid(p, key);
        QVERIFY(g);
        QCOMPARE(drag_test::pressAndDrop(g, p->outfit()->Seleccion_rect_int), 1);
        QCOMPARE(p->outfit()->prendas().size(), size_t(1));
    }

    // Every read of a garment's picture on the window's thread, against files whose
    // structure, not their size, sets what a decoder does (a JPEG of 10,000 empty
    // scans, at the size the program stores and at 6000 by 6000; a PNG of 175,000
    // empty text chunks; pictures whose pixels, not their bytes, set their cost;
    // noise coded arithmetically), against the large files above, and against a
    // camera's photograph. Each place is used first with the pictures as the
    // program stores them (its window made, its code loaded); then the coat's
    // picture is replaced and the place used again for the coat: the window's
    // thread spends under 100 ms of CPU on it, whatever the machine's load, and
    // shows the photograph at the size of the pictures the program stores, and
    // what it shows for a picture it cannot read for the others.
    // The rows of every structure, for one place.
    static void structureRows()
    {
        QTest::addColumn<QString>("structure");
        const std::pair<const char *, const char *> structures[] = {
            {"scan flood", "a JPEG of 10,000 empty scans"},
            {"large scan flood", "a 6000 by 6000 JPEG of 10,000 empty scans"},
            {"chunk flood", "a PNG of 175,000 empty text chunks"},
            {"segment flood", "a JPEG of 50,000 comments"},
            {"pixel flood PNG", "a PNG of 7000 by 7000 zeros"},
            {"pixel flood JPEG", "a flat baseline JPEG of 7000 by 7000"},
            {"arithmetic noise", "640 by 640 noise coded arithmetically"},
            {"arithmetic runs", "32 megapixels of one coefficient a block coded arithmetically"},
            {"deflate flood", "a 100 by 75 PNG of 6.7 million empty deflate blocks"},
            {"restart fill", "a JPEG of the program's form with its restart markers led by fill bytes"},
            {"camera photo", "a camera's photograph of 4000 by 3000"},
            {"4 GiB file", "a 4 GiB file"},
            {"200 MB file", "a 200 MB file"}};
        for (const auto &[structure, told] : structures)
            QTest::newRow(told) << QString::fromLatin1(structure);
    }

    void noPictureFileHoldsTheWindow(const QString &place, const QString &folder)
    {
        QFETCH(QString, structure);
        const vst::test::Watchdog watchdog(place.toStdString());
        p = f.open();
        QVERIFY(p);
        QCOMPARE(p->closet()->Largo_ropa, 2);
        const vst::Picture *placeholder = no_photo();
        QVERIFY(placeholder);
        const bool selected = place == QLatin1String("hover selection") || place == QLatin1String("print")
                              || place == QLatin1String("mail");
        if (selected) {
            QCOMPARE(drag_test::pressAndDrop(onTheGrid(p, gloves), p->outfit()->Seleccion_rect_int), 1);
            QCOMPARE(drag_test::pressAndDrop(onTheGrid(p, coat), p->outfit()->Seleccion_rect_int), 1);
        }
        if (place == QLatin1String("selection")) {
            putOnTheSelection(coat);
            QTest::keyClicks(p->outfit()->combinacion_txt, QStringLiteral("Sunday"));
            p->outfit()->Comb_grabar_btn->click();
            QVERIFY(p->outfit()->Combinaciones_enc_id > 0);
        }
        // Used once as the program stores its pictures: for the other garment where
        // using the place again for the same one would read nothing anew.
        const bool again = place == QLatin1String("grid") || place == QLatin1String("print")
                           || place == QLatin1String("mail") || place == QLatin1String("selection");
        use(place, again ? coat : gloves);
        if (QTest::currentTestFailed())
            return;

        const QString path = App().garmentPicturePath(folder, coat);
        QVERIFY(QFile::remove(path));
        if (structure == QLatin1String("4 GiB file"))
            QVERIFY(vst::test::writeSparse(path, vst::test::jpegMagic(), kHuge));
        else if (structure == QLatin1String("200 MB file"))
            QVERIFY(vst::test::writeSparse(path, vst::test::jpegMagic(), kLarge));
        else
            QVERIFY(vst::test::writeFile(path, hostile(structure)));
        const std::shared_ptr<const vst::Picture> cellBefore =
            place == QLatin1String("designer") ? vst::win<Tienda>()->Pieza_cv[6]->Imagen : nullptr;
        const qint64 before = vst::test::threadCpuNanoseconds();
        QVERIFY(before >= 0);
        use(place, coat);
        const qint64 cpu = vst::test::threadCpuNanoseconds() - before;
        if (QTest::currentTestFailed())
            return;
        qInfo("%lld ms of the window's thread", cpu / 1'000'000);
        QVERIFY2(cpu < 100'000'000, qPrintable(QStringLiteral("%1 ms of the window's thread").arg(cpu / 1'000'000)));

        // What the place shows. Every picture some reader decodes shows in every
        // place, read off the window's thread unless it is in the program's own
        // form: the photograph at the size of the program's own pictures, a pixel
        // flood, arithmetic coding's noise and runs, the deflate flood and the
        // restart fill too. The placeholder stays for the files no reader decodes
        // (a JPEG of 50,000 comments among them, in every place).
        const bool photo = structure == QLatin1String("camera photo");
        const bool decodedElsewhere = photo || structure.startsWith(QLatin1String("pixel flood"))
                                      || structure.startsWith(QLatin1String("arithmetic"))
                                      || structure == QLatin1String("deflate flood")
                                      || structure == QLatin1String("restart fill");
        const QSize thumbnail = !decodedElsewhere ? placeholder->size()
                                : photo           ? QSize(100, 75)
                                                  : vst::picture_reader::fitInto(
                                                        vst::picture_reader::read(path, vst::picture_reader::fitIntoSquare(100)).stored, 100);
        if (place == QLatin1String("grid")) {
            Ropa_cv *g = onTheGrid(p, coat);
            QVERIFY(g && g->Imagen);
            QCOMPARE(g->Imagen->size(), thumbnail);
        } else if (place.startsWith(QLatin1String("hover"))) {
            QVERIFY(!p->closet()->Ampliacion_cont->isHidden());
            QCOMPARE(p->closet()->Ampliacion_foto->size() == placeholder->size(), !decodedElsewhere);
        } else if (place == QLatin1String("editor")) {
            const Visor *v = vst::find<Visor>();
            QVERIFY(v);
            QCOMPARE(v->shownGarment(), qint32(coat));
            QCOMPARE(v->Imagen_completa.size() == placeholder->size(), !decodedElsewhere);
        } else if (place == QLatin1String("selection")) {
            Prenda_cv *g = onTheSelection(coat);
            QVERIFY(g && g->Imagen);
            QCOMPARE(g->Imagen->size(), thumbnail);
        } else if (place == QLatin1String("print")) {
            // Read off the window's thread: whatever a place can read shows, the
            // placeholder only for what nothing reads.
            const QImage read = vst::picture_reader::read(path, vst::picture_reader::fitIntoSquare(160)).picture;
            QCOMPARE(read.isNull(), !decodedElsewhere);
            QCOMPARE(f.fake->printedPages.size(), size_t(2));
            QCOMPARE_LT(printedDifferenceFrom(coat, read.isNull() ? placeholder->composed() : read), 10.0);
        } else if (place == QLatin1String("mail")) {
            QCOMPARE(f.fake->programs.size(), size_t(2));
        } else if (place == QLatin1String("designer")) {
            // nothing to take, or the picture once it lands
            QCOMPARE(vst::win<Tienda>()->Pieza_cv[6]->Imagen == cellBefore, !decodedElsewhere);
        }
    }

private slots:
    // The CPU the window's thread spends is bounded below: its work by the clock
    // is no part of it.
    void initTestCase() { vst::test::stopClockWork(); }

    void init()
    {
        coat = startWithACoat(f);
        QVERIFY(coat);
        gloves = f.addGarment(kWoman, kShown, QStringLiteral("Gloves"), true, true, true, 1);
    }

    void cleanup()
    {
        f.finish();
        p = nullptr;
    }

    void aPipeInThePlace_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("folder"); // of the picture the entry stands in for
        QTest::addColumn<qint64>("huge");    // the size of a file in place of the pipe
        const std::pair<const char *, const char *> places[] = {
            {"grid thumbnail at start", "start"}, {"hover on the grid", "hover grid"},
            {"hover on the selection area", "hover selection"}, {"garment editor", "editor"},
            {"saved combination reopened", "reopen"}, {"printed sheet", "print"},
            {"designer item cell", "designer"}};
        // A file far larger than any picture (refused by every read), and one that
        // only the decode off the window's thread may read.
        for (const qint64 huge : {qint64(0), kHuge, kLarge})
            for (const auto &[name, place] : places) {
                const QString p = QString::fromLatin1(place);
                const QString folder = p == QLatin1String("start") || p == QLatin1String("reopen")
                                           ? QStringLiteral("mini")
                                           : QStringLiteral("grandes");
                const char *file = huge == kHuge ? ", a 4 GiB file" : huge == kLarge ? ", a 200 MB file" : "";
                QTest::newRow((QByteArray(name) + file).constData()) << p << folder << huge;
            }
    }

    void aPipeInThePlace()
    {
        QFETCH(QString, place);
        QFETCH(QString, folder);
        QFETCH(qint64, huge);
        const QString path = App().garmentPicturePath(folder, coat);
        const auto pipeIn = [&path, huge] {
            QFile::remove(path);
            if (huge)
                QVERIFY(vst::test::writeSparse(path, vst::test::jpegMagic(), huge));
            else
                QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        };
        // A blocking open waits for a writer that never comes.
        const vst::test::Watchdog watchdog(place.toStdString());
        const qint64 readBefore = vst::test::bytesRead();
        QVERIFY(readBefore >= 0);
        const qint64 windowReadBefore = vst::test::bytesReadByThisThread();
        QVERIFY(windowReadBefore >= 0);
        if (place == QLatin1String("start"))
            pipeIn();
        p = f.open();
        QVERIFY(p);
        QCOMPARE(p->closet()->Largo_ropa, 2);
        const vst::Picture *placeholder = no_photo();
        QVERIFY(placeholder);

        if (place == QLatin1String("start")) {
            Ropa_cv *g = coatOnTheGrid();
            QVERIFY(g && g->Imagen);
        } else if (place == QLatin1String("hover grid")) {
            pipeIn();
            hover(coatOnTheGrid());
            QVERIFY(!p->closet()->Ampliacion_cont->isHidden());
            QCOMPARE(p->closet()->Ampliacion_foto->size(), placeholder->size());
        } else if (place == QLatin1String("hover selection")) {
            putOnTheSelection(coat);
            pipeIn();
            hover(p->outfit()->prendas().front());
            QVERIFY(!p->closet()->Ampliacion_cont->isHidden());
            QCOMPARE(p->closet()->Ampliacion_foto->size(), placeholder->size());
        } else if (place == QLatin1String("editor")) {
            pipeIn();
            drag_test::Runner runner;
            QTest::mousePress(coatOnTheGrid(), Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseRelease(coatOnTheGrid(), Qt::LeftButton, {}, QPoint(5, 5));
            user_events::landPictures();
            QCOMPARE(runner.started.size(), size_t(1));
            const Visor *v = vst::find<Visor>();
            QVERIFY(v);
            QCOMPARE(v->shownGarment(), qint32(coat));
            QCOMPARE(v->Imagen_completa.size(), placeholder->size());
        } else if (place == QLatin1String("reopen")) {
            putOnTheSelection(coat);
            QTest::keyClicks(p->outfit()->combinacion_txt, QStringLiteral("Sunday"));
            p->outfit()->Comb_grabar_btn->click();
            QVERIFY(p->outfit()->Combinaciones_enc_id > 0);
            p->outfit()->Comb_limpiar_btn->click();
            QVERIFY(p->outfit()->prendas().empty());
            pipeIn();
            QTest::mouseClick(p->outfit()->Combinaciones_btn, Qt::LeftButton);
            QTableWidget *list = p->outfit()->Combinaciones_list;
            QCOMPARE(list->rowCount(), 1);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0, 0)).center());
            QCOMPARE(p->outfit()->prendas().size(), size_t(1));
            QCOMPARE(p->outfit()->prendas().front()->Imagen->size(), placeholder->size());
        } else if (place == QLatin1String("print")) {
            putOnTheSelection(coat);
            pipeIn();
            QTest::mouseClick(p->outfit()->Comb_imprimir_btn, Qt::LeftButton);
            outfit_test::landPrintOrMail(p);
            QCOMPARE(f.fake->printedPages.size(), size_t(1));
            QCOMPARE_LT(printedDifferenceFrom(coat, placeholder->composed()), 10.0);
        } else if (place == QLatin1String("designer")) {
            pipeIn();
            Tienda *t = vst::win<Tienda>();
            t->show();
            t->Panel_orbel->tabs()->setCurrentIndex(2);
            Percha *cell = t->Pieza_cv[5];
            const std::shared_ptr<const vst::Picture> before = cell->Imagen;
            const auto garment = drag_test::own(GarmentDrag::Flag::Ropa, qint32(coat), 0);
            drag_test::dropOn(cell, garment.get());
            user_events::landPictures();
            QCOMPARE(cell->Imagen, before); // nothing to take: the cell stays as it was
        } else {
            QFAIL(qPrintable(QStringLiteral("no place ") + place));
        }
        // The window still answers, and the entry is left where it is; the large
        // file was never read on the window's thread (the window, its fonts and
        // the wardrobe take a few megabytes), nor at all past the decode's bound.
        QTest::mouseClick(p->outfit()->Combinaciones_btn, Qt::LeftButton);
        if (huge) {
            QCOMPARE(QFileInfo(path).size(), huge);
            QCOMPARE_LT(vst::test::bytesReadByThisThread() - windowReadBefore, qint64(16) << 20);
            QCOMPARE_LT(vst::test::bytesRead() - readBefore, qint64(256 + 16) << 20);
        } else {
            QVERIFY(isPipe(path));
        }
    }

    // A wardrobe copied from elsewhere whose thumbnails are a camera's photographs:
    // the first screen of them shows without the window's thread decoding them
    // (each costs 45 ms decoded to a thumbnail's size, a screen of twelve half a
    // second), the placeholder while the grid's threads read them; each lands in
    // its cell at the size of the program's thumbnails.
    void aScreenOfPhotographsLandsInTheGrid()
    {
        const vst::test::Watchdog watchdog("a screen of photographs");
        std::vector<qint64> keys{coat, gloves};
        for (int n = 0; n < 10; ++n)
            keys.push_back(f.addGarment(kWoman, kShown, QStringLiteral("Scarf %1").arg(n), true, true, true, 2));
        p = f.open();
        QVERIFY(p);
        QCOMPARE(p->closet()->Largo_ropa, int(keys.size()));
        const QByteArray photo = hostile(QStringLiteral("camera photo"));
        for (const qint64 key : keys) {
            const QString path = App().garmentPicturePath(QStringLiteral("mini"), key);
            QVERIFY(QFile::remove(path));
            QVERIFY(vst::test::writeFile(path, photo));
        }
        const vst::Picture *placeholder = no_photo();
        QVERIFY(placeholder);

        const qint64 before = vst::test::threadCpuNanoseconds();
        QVERIFY(before >= 0);
        p->closet()->Mostrar_ropa(true);
        const qint64 cpu = vst::test::threadCpuNanoseconds() - before;
        QVERIFY2(cpu < 100'000'000, qPrintable(QStringLiteral("%1 ms of the window's thread").arg(cpu / 1'000'000)));
        int shown = 0;
        for (const qint64 key : keys)
            if (Ropa_cv *g = onTheGrid(p, key); g && g->isVisible()) {
                ++shown;
                QCOMPARE(g->Imagen->size(), placeholder->size());
            }
        QCOMPARE_GE(shown, 12);

        VST_TRY_VERIFY(!p->closet()->decodingThumbnails());
        for (const qint64 key : keys) {
            Ropa_cv *g = onTheGrid(p, key);
            QVERIFY(g && g->Imagen);
            QCOMPARE(g->Imagen->size(), QSize(100, 75));
            QCOMPARE(g->size(), QSize(100, 75) + QSize(vst::shadow::margin, vst::shadow::margin));
        }
    }

    // Each place, a test function of its own, the picture that is replaced in the
    // folder it reads.
    void gridThumbnail_data()
    {
        structureRows();
    }
    void gridThumbnail()
    {
        noPictureFileHoldsTheWindow(QStringLiteral("grid"), QStringLiteral("mini"));
    }
    void hoverOnTheGrid_data()
    {
        structureRows();
    }
    void hoverOnTheGrid()
    {
        noPictureFileHoldsTheWindow(QStringLiteral("hover grid"), QStringLiteral("grandes"));
    }
    void hoverOnTheSelectionArea_data()
    {
        structureRows();
    }
    void hoverOnTheSelectionArea()
    {
        noPictureFileHoldsTheWindow(QStringLiteral("hover selection"), QStringLiteral("grandes"));
    }
    void garmentEditor_data()
    {
        structureRows();
    }
    void garmentEditor()
    {
        noPictureFileHoldsTheWindow(QStringLiteral("editor"), QStringLiteral("grandes"));
    }
    void selectionArea_data()
    {
        structureRows();
    }
    void selectionArea()
    {
        noPictureFileHoldsTheWindow(QStringLiteral("selection"), QStringLiteral("mini"));
    }
    void printedSheet_data()
    {
        structureRows();
    }
    void printedSheet()
    {
        noPictureFileHoldsTheWindow(QStringLiteral("print"), QStringLiteral("grandes"));
    }
    void mailPicture_data()
    {
        structureRows();
    }
    void mailPicture()
    {
        noPictureFileHoldsTheWindow(QStringLiteral("mail"), QStringLiteral("grandes"));
    }
    void designerItemCell_data()
    {
        structureRows();
    }
    void designerItemCell()
    {
        noPictureFileHoldsTheWindow(QStringLiteral("designer"), QStringLiteral("grandes"));
    }
};

VESTORIA_TEST(TestPicturePlaces)
#include "tst_picture_places.moc"
