/*
 * Exercises the garment editor window, Visor. The tests cover its emptied starting state, where
 * its controls sit, which model picture it shows for the Sexo setting, and what drops and the Open
 * button bring in. They also cover the adjustments (rotate, brightness, contrast, reset), the
 * stars, and which of Add, Modify and Delete each edit turns on. Every test gets a freshly started
 * fixture, reaches the one editor through vst::win<Visor>, and usually gives it a picture through
 * a simulated drop. Helpers in the anonymous namespace build test pictures, an undecodable file
 * and the stored-garment button state, and read the star row back from the canvases.
 */
#include "CraftedPictures.h"
#include "EditorFixture.h"
#include "TestMain.h"
#include "Waits.h"

#include "shared/FileTypes1.h"
#include "garments/PictureFiles.h"
#include "shared/ui/Controls.h"
#include "shared/ui/WindowLayout.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/Problema.h"

#include <QBuffer>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

using vst::layout::windowRect;

namespace {

// Builds the enter event at local point (2, 2), with its window and screen equivalents, and
// delivers it synchronously, so the cursor change can be checked on the next line with no real
// pointer move.
void sendEnter(QWidget *target)
{
    QEnterEvent e(QPointF(2, 2), target->mapTo(target->window(), QPointF(2, 2)), target->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(target, &e);
}

void sendLeave(QWidget *target)
{
    // A leave event carries no position, so a plain QEvent is enough.
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(target, &e);
}

bool shows(const vst::BackdropCanvas *canvas, const vst::Picture *picture)
{
    // Tells which picture a canvas draws by comparing its backdrop colour with the picture's
    // colour; a null picture always gives false.
    return picture && canvas->backdrop().colour() == picture->colour();
}

// Filled stars, left to right.
QString starRow(const Visor *v)
{
    QString s;
    // Stars 1 to 5 map to '*' when dark, 'o' when hollow and '?' when neither. After a press on
    // the third star the row reads "***oo".
    for (int i = 1; i <= 5; ++i)
        s += shows(v->Estrella_cv.at(i), estrella_oscura()) ? QLatin1Char('*')
            : shows(v->Estrella_cv.at(i), estrella_hueca()) ? QLatin1Char('o')
                                                             : QLatin1Char('?');
    return s;
}

// The picture left half red and right half blue, so that turns show.
QImage halves(const QSize &size)
{
    // Fills the whole picture red, then paints the columns from width/2 onward blue. At 640 by
    // 320, columns 320 to 639 are blue, so a clockwise turn puts the red half on top.
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(200, 0, 0));
    for (int y = 0; y < size.height(); ++y)
        for (int x = size.width() / 2; x < size.width(); ++x)
            img.setPixelColor(x, y, QColor(0, 0, 200));
    return img;
}

// A file of the picture type that no reader decodes.
QString brokenFile()
{
    // The .jpg name marks the file as a picture type, but its content is plain text, so reading it
    // fails with "This picture could not be read."
    const QString path = vst::test::newFolder() + QStringLiteral("/broken.jpg");
    vst::test::writeFile(path, "this is no photograph");
    return path;
}

// The editor as it stands when it shows a stored garment: Modify off, Delete on.
void pretendStored(Visor *v)
{
    // Reproduces only the flags and buttons a stored garment has, so tests can check that an edit
    // turns Modify on without storing a garment.
    v->Nueva = false;
    v->Borrar->setEnabled(true);
    v->modificar->setEnabled(false);
    v->Agregar->setEnabled(false);
}

} // namespace

class TestVisor : public QObject {
    Q_OBJECT

    EditorFixture f;

    // The editor's fixed place at (100, 80) is what the message-centring check in
    // unreadableFileIsReportedAndChangesNothing is measured against.
    Visor *editorWithPicture(const QImage &picture)
    {
        Visor *v = vst::win<Visor>();
        v->setGeometry(QRect(100, 80, 500, 650));
        EditorFixture::drop(v, EditorFixture::pictureDrag(picture));
        return v;
    }

private slots:
    // Qt Test runs init and cleanup around every test function, so each starts from a freshly
    // started fixture.
    void init() { f.start(); }
    void cleanup() { f.finish(); }

    void freshEditorStartsEmptied()
    {
        Visor *v = vst::win<Visor>();
        QVERIFY(v->isHidden());
        QCOMPARE(v->size(), QSize(500, 650));
        QVERIFY(v->Nueva);
        QCOMPARE(v->shownGarment(), 0);
        QVERIFY(!v->Agregar->isEnabled());
        QVERIFY(!v->modificar->isEnabled());
        QVERIFY(!v->Borrar->isEnabled());
        QVERIFY(!v->Ropa_color_visor->isEnabled());
        QCOMPARE(v->Ropa_color_visor->FillColor, QColor(240, 216, 166));
        QVERIFY(v->Verano_chk->isChecked() && v->Media_chk->isChecked() && v->Invierno_chk->isChecked());
        QCOMPARE(starRow(v), QStringLiteral("ooooo"));
        QVERIFY(!v->Mensaje_fondo_txt->isHidden());
        // An empty editor's preview fills the whole 300 by 300 frame; a landscape or portrait
        // picture shrinks it to one side, as the drop tests show.
        QCOMPARE(windowRect(v->Cargador), QRect(180, 20, 300, 300));
        QVERIFY(v->Imagen_original.isNull());
        // vst::win returns the same window on a second call rather than making another.
        QCOMPARE(vst::win<Visor>(), v); // one editor
    }

    void layout_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("rect");
        // All rects are in the editor window's coordinates, as windowRect gives them.
        QTest::newRow("drop hint, inside the dark frame") << "hint" << QRect(277, 111, 110, 118);
        QTest::newRow("Rotate, inside the dark frame") << "rotate" << QRect(180, 322, 38, 15);
        QTest::newRow("placard icon, inside the left panel") << "placard" << QRect(15, 105, 130, 130);
        QTest::newRow("name") << "name" << QRect(180, 365, 300, 25);
        QTest::newRow("Add") << "add" << QRect(405, 600, 75, 30);
        QTest::newRow("first star") << "star1" << QRect(387, 348, 12, 12);
        QTest::newRow("fifth star") << "star5" << QRect(467, 348, 12, 12);
        QTest::newRow("shadow of Winter's box") << "shadow8" << QRect(408, 502, 15, 15);
    }
    void layout()
    {
        QFETCH(QString, control);
        QFETCH(QRect, rect);
        Visor *v = vst::win<Visor>();
        const std::map<QString, QWidget *> controls = {
            {QStringLiteral("hint"), v->Mensaje_fondo_txt}, {QStringLiteral("rotate"), v->Rotar_btn},
            {QStringLiteral("placard"), v->Foto_placard},   {QStringLiteral("name"), v->nombre_txt},
            {QStringLiteral("add"), v->Agregar},            {QStringLiteral("star1"), v->Estrella_cv.at(1)},
            {QStringLiteral("star5"), v->Estrella_cv.at(5)}, {QStringLiteral("shadow8"), v->Sombra_cv.at(8)},
        };
        // std::map::at throws for a name it lacks, so every row's control name must be one of the
        // keys above.
        QCOMPARE(windowRect(controls.at(control)), rect);
    }

    void modelPictureBySex_data()
    {
        QTest::addColumn<QString>("sexo");
        QTest::addColumn<bool>("man");
        // The rows together show that the sex is matched without regard to case or surrounding
        // blanks: "H", "h" and " H " all give the man's picture, while "M", empty and "*" do not.
        QTest::newRow("H") << QStringLiteral("H") << true;
        QTest::newRow("h, as the upgrade reads it") << QStringLiteral("h") << true;
        QTest::newRow("H with blanks around it") << QStringLiteral(" H ") << true;
        QTest::newRow("M") << QStringLiteral("M") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("no wardrobe row") << QStringLiteral("*") << false;
    }
    void modelPictureBySex()
    {
        QFETCH(QString, sexo);
        QFETCH(bool, man);
        // Sexo is set before the editor is fetched, so the first check sees the model chosen for
        // it.
        App().Sexo = sexo;
        Visor *v = vst::win<Visor>();
        QVERIFY(shows(v->Modelo_cv, man ? responsabilidad_mini() : voluptuosidad_mini()));
        // A switch to a wardrobe of the other sex.
        App().Sexo = man ? QStringLiteral("M") : QStringLiteral("h");
        // After the setting changes, the model is only checked once showWardrobeModel has run.
        v->showWardrobeModel();
        QVERIFY(shows(v->Modelo_cv, man ? voluptuosidad_mini() : responsabilidad_mini()));
    }

    // A picture that another program drags without a file comes as its encoded
    // bytes, decoded away from the window's thread as a file is; a 4000 by 3000
    // JPEG is decoded straight to the large picture's size.
    void droppedPictureDataIsDecodedOffTheWindowsThread_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("large");
        QTest::newRow("PNG") << QByteArray("image/png") << QByteArray("PNG") << QSize(400, 200) << QSize(400, 200);
        QTest::newRow("JPEG") << QByteArray("image/jpeg") << QByteArray("JPEG") << QSize(4000, 3000)
                              << QSize(640, 480);
        // Pictures no larger than 640 on their longer side keep their size; the 4000 by 3000 JPEG
        // is scaled by 640/4000 to 640 by 480.
        QTest::newRow("BMP") << QByteArray("image/bmp") << QByteArray("BMP") << QSize(300, 300) << QSize(300, 300);
    }
    void droppedPictureDataIsDecodedOffTheWindowsThread()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, format);
        QFETCH(QSize, size);
        QFETCH(QSize, large);
        Visor *v = vst::win<Visor>();
        const qint64 before = v->Imagen_completa.cacheKey();
        const QColor colour(40, 90, 160);
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // Encodes a solid colour in the row's format at quality 95; the bytes go into the drag
            // under the row's MIME type, with no file behind them.
            QVERIFY(EditorFixture::solid(size, colour).save(&buffer, format.constData(), 95));
        }
        QMimeData m;
        m.setData(QString::fromLatin1(type), bytes);
        {
            // While decodes are held, the drop is accepted but the large picture keeps its old
            // cache key and the editor reports a picture loading; the landed picture is checked
            // only once this scope has ended.
            user_events::HeldDecodes held;
            QVERIFY(user_events::dropOn(v, &m));
            QCOMPARE(v->Imagen_completa.cacheKey(), before);
            QVERIFY(v->isLoadingPicture());
        }
        QCOMPARE(v->Imagen_completa.size(), large);
        QVERIFY(EditorFixture::near(v->Imagen_completa.pixelColor(large.width() / 2, large.height() / 2), colour));
        QVERIFY(v->Agregar->isEnabled());
    }

    void droppedPhotographOnAnEmptyEditor()
    {
        Visor *v = vst::win<Visor>();
        const QColor colour(40, 90, 160);
        QVERIFY(EditorFixture::drop(v, EditorFixture::fileDrag(EditorFixture::jpegFile({1000, 500}, colour))));
        QVERIFY(v->isVisible());
        // 1000 by 500 is scaled to 640 by 320 for the large picture and to 100 by 50 for the mini.
        QCOMPARE(v->Imagen_completa.size(), QSize(640, 320));
        QCOMPARE(v->Imagen_mini.size(), QSize(100, 50));
        // The 300-wide preview is 150 high and centred in the 300-high frame: 20 + (300 - 150) / 2
        // = 95.
        QCOMPARE(windowRect(v->Cargador), QRect(180, 95, 300, 150));
        QVERIFY(v->Mensaje_fondo_txt->isHidden());
        QVERIFY(EditorFixture::near(v->Ropa_color_visor->FillColor, colour));
        QVERIFY(v->Ropa_color_visor->isEnabled());
        QVERIFY(v->Agregar->isEnabled());
        QVERIFY(!v->modificar->isEnabled());
        // The unadjusted picture and the large picture share one cache key until an adjustment is
        // made.
        QCOMPARE(v->Imagen_original.cacheKey(), v->Imagen_completa.cacheKey());
        // On screen: the photograph in the preview, the dark frame above and below it.
        const QImage screen = v->grab().toImage();
        // (330, 170) lies inside the preview, which spans 180–480 across and 95–245 down; (330,
        // 60) lies above it, in the frame.
        QVERIFY(EditorFixture::near(screen.pixelColor(330, 170), colour));
        QCOMPARE(screen.pixelColor(330, 60), QColor(37, 29, 16));
    }

    void droppedPictureOnAStoredGarmentEnablesModify()
    {
        Visor *v = vst::win<Visor>();
        v->nombre_txt->setText(QStringLiteral("Red scarf"));
        pretendStored(v);
        QVERIFY(EditorFixture::drop(v, EditorFixture::pictureDrag(halves({400, 800}))));
        QVERIFY(v->modificar->isEnabled());
        QVERIFY(!v->Agregar->isEnabled());
        QVERIFY(!v->Nueva);
        QCOMPARE(v->nombre_txt->text(), QStringLiteral("Red scarf"));
        // The 400 by 800 picture gives a tall preview 150 wide, centred across the frame: 180 +
        // (300 - 150) / 2 = 255.
        QCOMPARE(windowRect(v->Cargador), QRect(255, 20, 150, 300));
    }

    void dropsThatBringNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("a garment dragged from the grid") << 0;
        QTest::newRow("a garment dragged off the selection area") << 1;
        QTest::newRow("plain text") << 2;
        QTest::newRow("a file of another type") << 3;
    }
    void dropsThatBringNothing()
    {
        QFETCH(int, kind);
        Visor *v = editorWithPicture(halves({640, 320}));
        // A nonzero brightness lets the last check show that even a refused drop sets the
        // adjustments back to zero.
        v->Varia_brillo = 0.4;
        const qint64 before = v->Imagen_completa.cacheKey();
        QMimeData *m = nullptr;
        switch (kind) {
        // Kinds 0 and 1 carry real picture data, but are marked with the strings the grid and the
        // selection area use, and must still be refused.
        case 0: m = EditorFixture::pictureDrag(halves({50, 50}), QStringLiteral("bandera ropa")); break;
        case 1: m = EditorFixture::pictureDrag(halves({50, 50}), QStringLiteral("bandera seleccion")); break;
        case 2: m = new QMimeData; m->setText(QStringLiteral("hello")); break;
        default: {
            const QString path = vst::test::newFolder() + QStringLiteral("/notes.txt");
            vst::test::writeFile(path, "text");
            m = EditorFixture::fileDrag(path);
            m->setText(QStringLiteral("notes.txt"));
        }
        }
        QVERIFY(EditorFixture::drop(v, m));
        QCOMPARE(v->Imagen_completa.cacheKey(), before);
        QCOMPARE(v->Imagen_completa.size(), QSize(640, 320));
        QCOMPARE(v->Varia_brillo, 0.0); // the adjustments start again from here
    }

    void dropWithFileAndPictureKeepsThePicture()
    {
        Visor *v = vst::win<Visor>();
        QMimeData *m = EditorFixture::fileDrag(EditorFixture::jpegFile({300, 300}, Qt::green));
        user_events::setPictureData(m, halves({640, 320}));
        QVERIFY(EditorFixture::drop(v, m));
        // The drag carries a 300 by 300 file and 640 by 320 picture data; the held size shows that
        // the picture data is taken, not the file.
        QCOMPARE(v->Imagen_completa.size(), QSize(640, 320));
    }

    void unreadableFileIsReportedAndChangesNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("told");
        QTest::newRow("no photograph") << brokenFile() << QStringLiteral("This picture could not be read.");
        // Too large: told so, with its size and what is taken instead.
        const auto tooLarge = [](const char *row, const QString &name, const QByteArray &bytes, const QSize &size,
                                 const QString &taken) {
            const QString path = vst::test::newFolder() + QLatin1Char('/') + name;
            vst::test::writeFile(path, bytes);
            QTest::newRow(row) << path
                               << QStringLiteral("This picture is too large to be read: %1 by %2 pixels. ")
                                          .arg(size.width())
                                          .arg(size.height())
                                      + taken;
        };
        const QString baseline = QStringLiteral("A baseline (not progressive) JPEG of the same size is taken: save it "
                                                "as one in your picture program and use that file.");
        // 30000 by 30000 is 900 megapixels, past the 200 the message names; the JPEG holds only
        // its header.
        tooLarge("a photograph of 30000 by 30000 pixels", QStringLiteral("bomb.jpg"),
                 crafted::headerOnlyJpeg(QSize(30000, 30000)), QSize(30000, 30000),
                 QStringLiteral("The largest picture taken has 200 megapixels."));
        // A progressive JPEG keeps the coefficients of its whole picture: 288 MB here.
        tooLarge("a progressive photograph of 8000 by 6000 pixels", QStringLiteral("progressive.jpg"),
                 crafted::flatJpeg(QSize(8000, 6000), 3, true), QSize(8000, 6000), baseline);
        // 280 MB when decoded: an interlaced PNG of 16 bits a channel is decoded whole.
        tooLarge("an interlaced 16-bit PNG of 7000 by 5000 pixels", QStringLiteral("deep.png"),
                 crafted::headerOnlyPng(QSize(7000, 5000), 16, true), QSize(7000, 5000), baseline);
    }
    void unreadableFileIsReportedAndChangesNothing()
    {
        QFETCH(QString, path);
        QFETCH(QString, told);
        Visor *v = editorWithPicture(halves({640, 320}));
        v->show();
        v->Varia_brillo = 0.4;
        const qint64 before = v->Imagen_completa.cacheKey();
        QVERIFY(EditorFixture::drop(v, EditorFixture::fileDrag(path)));
        Problema *p = vst::find<Problema>();
        QVERIFY(p && p->isVisible());
        QCOMPARE(p->Mensaje_txt->text(), told);
        // The message is centred on the editor: its top-left is the editor's top-left plus half
        // the difference in sizes. A 300 by 150 message on the 500 by 650 editor would sit at an
        // offset of (100, 250).
        QCOMPARE(p->geometry().topLeft(),
                 v->geometry().topLeft() + QPoint((v->width() - p->width()) / 2, (v->height() - p->height()) / 2));
        QCOMPARE(v->Imagen_completa.cacheKey(), before);
        // The earlier picture is kept, so Add stays on.
        QVERIFY(v->Agregar->isEnabled());
        // The drop still ends as every drop does: the adjustments start again here.
        QCOMPARE(v->Varia_brillo, 0.0);
        QCOMPARE(v->Imagen_original.cacheKey(), before);
    }

    void unreadableFileBesideAPictureLosesNothing()
    {
        Visor *v = vst::win<Visor>();
        v->Varia_rotacion = 90;
        QMimeData *m = EditorFixture::fileDrag(brokenFile());
        user_events::setPictureData(m, halves({400, 800}));
        // The drag pairs an undecodable file with 400 by 800 picture data: the picture is taken
        // and the file is still reported.
        QVERIFY(EditorFixture::drop(v, m));
        Problema *message = vst::find<Problema>();
        QCOMPARE(message->Mensaje_txt->text(), QStringLiteral("This picture could not be read."));
        // The editor comes forward with the picture, the message waiting in front of it.
        QVERIFY(v->isVisible());
        QVERIFY(vst::test::waitForActive(message));
        QCOMPARE(QApplication::activeWindow(), message);
        // 400 by 800 is scaled by 640/800 to 320 by 640; its red half covers x below 160, so (10,
        // 300) is red.
        QCOMPARE(v->Imagen_completa.size(), QSize(320, 640));
        QCOMPARE(v->Imagen_completa.pixelColor(10, 300), QColor(200, 0, 0));
        QVERIFY(v->Agregar->isEnabled());
        QCOMPARE(v->Varia_rotacion, 0);
        QCOMPARE(v->Imagen_original.cacheKey(), v->Imagen_completa.cacheKey());
    }

    void openButton()
    {
        Visor *v = vst::win<Visor>();
        v->show();
        const QString path = EditorFixture::jpegFile({2000, 3000}, Qt::darkYellow);
        // The fixture's fake dialog answers with this path; an empty answer stands for a cancelled
        // dialog.
        f.fake->fileDialogAnswer = path;
        QTest::mouseClick(v->Open_btn, Qt::LeftButton);
        // Picture decodes are made to land before the checks, since the opened file is decoded
        // away from the window's thread.
        user_events::landPictures();
        QCOMPARE(f.fake->fileDialogs.size(), size_t(1));
        QCOMPARE(f.fake->fileDialogs[0].caption, QStringLiteral("Open your picture"));
        QCOMPARE(f.fake->fileDialogs[0].folder, picture_files::startingFolder());
        QCOMPARE(f.fake->fileDialogs[0].filter, FileTypes1::IMAGENES().dialogFilter());
        QCOMPARE(v->Carpeta, path);
        // 2000 by 3000 scaled by 640/3000 gives a width of 426.67, held as 426.
        QCOMPARE(v->Imagen_completa.size(), QSize(426, 640));
        QVERIFY(v->Agregar->isEnabled());

        f.fake->fileDialogAnswer.clear(); // cancelled
        QTest::mouseClick(v->Open_btn, Qt::LeftButton);
        user_events::landPictures();
        QCOMPARE(v->Imagen_completa.size(), QSize(426, 640));
        // A cancelled dialog keeps the picture but empties Carpeta.
        QVERIFY(v->Carpeta.isEmpty());
    }

    void rotateAndReset()
    {
        Visor *v = editorWithPicture(halves({640, 320}));
        const QImage start = v->Imagen_completa;
        QTest::mouseClick(v->Rotar_btn, Qt::LeftButton);
        // Each press turns a quarter clockwise and adds 90; four presses come back to 0 and to the
        // starting picture.
        QCOMPARE(v->Varia_rotacion, 90);
        QCOMPARE(v->Imagen_completa.size(), QSize(320, 640));
        // The turned 320 by 640 picture gives the same tall preview as a dropped portrait picture,
        // and a 50 by 100 mini.
        QCOMPARE(windowRect(v->Cargador), QRect(255, 20, 150, 300));
        QCOMPARE(v->Imagen_mini.size(), QSize(50, 100));
        // Turned clockwise: the red left half is now on top.
        QCOMPARE(v->Imagen_completa.pixelColor(160, 10), QColor(200, 0, 0));
        QCOMPARE(v->Imagen_completa.pixelColor(160, 630), QColor(0, 0, 200));
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(v->Rotar_btn, Qt::LeftButton);
        QCOMPARE(v->Varia_rotacion, 0);
        QCOMPARE(v->Imagen_completa, start);

        QTest::mouseClick(v->Rotar_btn, Qt::LeftButton);
        QTest::mouseClick(v->Brillo_mas_btn, Qt::LeftButton);
        QTest::mouseClick(v->Reset, Qt::LeftButton);
        QCOMPARE(v->Varia_rotacion, 0);
        QCOMPARE(v->Varia_brillo, 0.0);
        QCOMPARE(v->Imagen_completa, start);
        // Reset brings back exactly the starting picture. Since the original keeps its cache key,
        // every adjustment is computed afresh from the original, never from an already adjusted
        // picture.
        QCOMPARE(v->Imagen_original.cacheKey(), start.cacheKey()); // adjustments never compound
    }

    void brightnessAndContrastLabels()
    {
        Visor *v = editorWithPicture(EditorFixture::solid({640, 320}, QColor(153, 153, 153)));
        v->Ropa_color_visor->FillColor = Qt::black; // a colour chosen in the palette
        for (int i = 0; i < 10; ++i)
            QTest::mouseClick(v->Brillo_menos_btn, Qt::LeftButton);
        // Grey 153 is 0.6 of 255. Each darker press takes 0.02, so ten presses give 0.4, which is
        // 102.
        QCOMPARE(v->Imagen_completa.pixelColor(5, 5), QColor(102, 102, 102));
        // After an adjustment the fill is estimated again from the picture, replacing the black
        // set as if chosen in the palette.
        QCOMPARE(v->Ropa_color_visor->FillColor, QColor(102, 102, 102)); // estimated again
        QTest::mouseClick(v->Contraste_menos_btn, Qt::LeftButton);
        // One press lowers contrast by 0.1. The tolerance allows for floating-point error in the
        // sums.
        QVERIFY(std::abs(v->Varia_contraste + 0.1) < 1e-12);
        // 0.4 drawn a tenth towards 0.5: 0.41.
        QCOMPARE(v->Imagen_completa.pixelColor(5, 5), QColor(105, 105, 105));
        QTest::mouseClick(v->Contraste_mas_btn, Qt::LeftButton);
        QTest::mouseClick(v->Brillo_mas_btn, Qt::LeftButton);
        // Contrast is back at zero, and brightness is -0.2 + 0.02 = -0.18; summing steps of 0.02
        // is not exact in floating point, hence the tolerance.
        QVERIFY(std::abs(v->Varia_brillo + 0.18) < 1e-12);
    }

    void adjustingBeforeAnyPictureChangesOnlyTheSetting()
    {
        Visor *v = vst::win<Visor>();
        QTest::mouseClick(v->Brillo_mas_btn, Qt::LeftButton);
        // With no picture, a press only changes the setting: the editor stays hidden, Add stays
        // off and the drop hint stays shown.
        QCOMPARE(v->Varia_brillo, 0.02);
        QVERIFY(v->isHidden());
        QVERIFY(!v->Agregar->isEnabled());
        QVERIFY(!v->Mensaje_fondo_txt->isHidden());
    }

    void cleanThenAdjustBringsThePictureBack()
    {
        Visor *v = editorWithPicture(halves({640, 320}));
        v->nombre_txt->setText(QStringLiteral("Coat"));
        QTest::mouseClick(v->Limpiar_btn, Qt::LeftButton);
        QVERIFY(v->Nueva);
        QVERIFY(v->nombre_txt->text().isEmpty());
        // Clearing shows the 300 by 300 placeholder and the full frame again, and turns Add and
        // the swatch off.
        QCOMPARE(v->Imagen_completa.size(), QSize(300, 300));
        QCOMPARE(windowRect(v->Cargador), QRect(180, 20, 300, 300));
        QVERIFY(!v->Agregar->isEnabled() && !v->Ropa_color_visor->isEnabled());
        QVERIFY(!v->Mensaje_fondo_txt->isHidden());

        QTest::mouseClick(v->Contraste_mas_btn, Qt::LeftButton);
        // An adjustment brings back the dropped picture at 640 by 320, so clearing did not discard
        // it.
        QCOMPARE(v->Imagen_completa.size(), QSize(640, 320));
        QVERIFY(v->Agregar->isEnabled());
        QVERIFY(v->Mensaje_fondo_txt->isHidden());
    }

    void stars()
    {
        Visor *v = vst::win<Visor>();
        QTest::mouseClick(v->Estrella_cv.at(3), Qt::LeftButton);
        // A press on star n sets the score to n.
        QCOMPARE(v->Puntuacion, 3);
        QCOMPARE(starRow(v), QStringLiteral("***oo"));
        QTest::mouseClick(v->Estrella_cv.at(5), Qt::LeftButton);
        QCOMPARE(starRow(v), QStringLiteral("*****"));
        QTest::mouseClick(v->Score_btn, Qt::LeftButton);
        QCOMPARE(v->Puntuacion, 0);
        QCOMPARE(starRow(v), QStringLiteral("ooooo"));
        v->Puntuacion = 7;
        // A score above five fills all five stars.
        v->Muestra_puntaje();
        QCOMPARE(starRow(v), QStringLiteral("*****"));
        QVERIFY(!v->modificar->isEnabled()); // a new garment: the buttons stay
    }

    void everyEditOfAStoredGarmentEnablesModify_data()
    {
        QTest::addColumn<int>("edit");
        QTest::addColumn<bool>("stored");
        const char *names[] = {"typing a name", "typing notes", "unticking a season", "pressing a star",
                               "pressing Preference", "an adjustment"};
        // Six edits, each on a stored and on a new garment, make twelve rows.
        for (int e = 0; e < 6; ++e) {
            QTest::addRow("%s, stored garment", names[e]) << e << true;
            QTest::addRow("%s, new garment", names[e]) << e << false;
        }
    }
    void everyEditOfAStoredGarmentEnablesModify()
    {
        QFETCH(int, edit);
        QFETCH(bool, stored);
        Visor *v = editorWithPicture(halves({640, 320}));
        v->show();
        // Add is switched off after the drop has turned it on, so the check can show which edits
        // turn it back on.
        v->Agregar->setEnabled(false);
        if (stored)
            pretendStored(v);
        switch (edit) {
        case 0: QTest::keyClicks(v->nombre_txt, QStringLiteral("a")); break;
        case 1: QTest::keyClicks(v->notas_txt, QStringLiteral("a")); break;
        case 2: QTest::mouseClick(v->Media_chk, Qt::LeftButton, {}, QPoint(5, 10)); break;
        case 3: QTest::mouseClick(v->Estrella_cv.at(2), Qt::LeftButton); break;
        case 4: QTest::mouseClick(v->Score_btn, Qt::LeftButton); break;
        default: QTest::mouseClick(v->Brillo_mas_btn, Qt::LeftButton);
        }
        QCOMPARE(v->modificar->isEnabled(), stored);
        // On a new garment only an adjustment (edit 5) turns Add back on; every edit leaves Modify
        // and Delete as the stored state sets them.
        QCOMPARE(v->Agregar->isEnabled(), !stored && edit == 5);
        QCOMPARE(v->Borrar->isEnabled(), stored);
    }

    void pointerOverButtonLabels_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("Reset") << QStringLiteral("reset");
        QTest::newRow("brightness +") << QStringLiteral("bright");
        QTest::newRow("Rotate") << QStringLiteral("rotate");
        QTest::newRow("Preference") << QStringLiteral("score");
        QTest::newRow("a star") << QStringLiteral("star");
    }
    void pointerOverButtonLabels()
    {
        QFETCH(QString, control);
        Visor *v = vst::win<Visor>();
        const std::map<QString, QWidget *> controls = {
            {QStringLiteral("reset"), v->Reset},    {QStringLiteral("bright"), v->Brillo_mas_btn},
            {QStringLiteral("rotate"), v->Rotar_btn}, {QStringLiteral("score"), v->Score_btn},
            {QStringLiteral("star"), v->Estrella_cv.at(4)},
        };
        QWidget *w = controls.at(control);
        sendEnter(w);
        // The cursor is read from the editor window, not from the control: entering the control
        // sets a pointing hand on the window, and leaving it puts the arrow back.
        QCOMPARE(v->cursor().shape(), Qt::PointingHandCursor);
        sendLeave(w);
        QCOMPARE(v->cursor().shape(), Qt::ArrowCursor);
    }

    void closingDiscardsTheEditor()
    {
        Visor *v = editorWithPicture(halves({640, 320}));
        v->close();
        // Posted deletions are delivered, so the closed editor is gone before the search.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!vst::find<Visor>());
        // The next vst::win call makes a new editor that is emptied and holds no original picture.
        Visor *fresh = vst::win<Visor>();
        QVERIFY(fresh->Imagen_original.isNull());
        QVERIFY(fresh->Nueva);
    }
};

VESTORIA_TEST(TestVisor)
#include "tst_visor.moc"
