#include "DecodeGate.h"
#include "EncodedJpeg.h"
#include "LargePictures.h"
#include "OutfitFixture.h"
#include "PrintedPage.h"
#include "TestMain.h"
#include "ThreadCpu.h"
#include "Waits.h"

#include "combinations/CombinationSheet.h"
#include "combinations/EventStore.h"
#include "combinations/MailPicture.h"
#include "combinations/Pixels.h"
#include "platform/Paths.h"
#include "shared/BuiltinPictures.h"
#include "shared/Problema.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>

#include <atomic>
#include <climits>
#include <map>

using namespace outfit_test;

namespace {

bool near(const QColor &a, const QColor &b, int tolerance = 24)
{
    return qAbs(a.red() - b.red()) < tolerance && qAbs(a.green() - b.green()) < tolerance
        && qAbs(a.blue() - b.blue()) < tolerance;
}

void writeLarge(qint64 key, const QColor &colour)
{
    QImage large(400, 300, QImage::Format_RGB32);
    large.fill(colour);
    QVERIFY(large.save(App().garmentPicturePath(QStringLiteral("grandes"), key), "JPEG"));
}

// The drawing of the first page of a PDF file: its content stream, inflated.
QByteArray pageContent(const QByteArray &pdf)
{
    const QRegularExpression contents(QStringLiteral("/Contents (\\d+) 0 R"));
    const auto m = contents.match(QString::fromLatin1(pdf));
    if (!m.hasMatch())
        return {};
    const qsizetype object = pdf.indexOf("\n" + m.captured(1).toLatin1() + " 0 obj");
    const qsizetype start = pdf.indexOf("stream\n", object) + 7;
    const qsizetype end = pdf.indexOf("endstream", start);
    if (object < 0 || start < 7 || end < start)
        return {};
    // qUncompress takes a size hint in four bytes before the zlib stream.
    return qUncompress(QByteArray("\x00\x01\x00\x00", 4) + pdf.mid(start, end - start));
}


using print_mail::kGarments;
using print_mail::LargePicture;

// Ten garments' large pictures of one kind (LargePictures.h), each made once: read
// from the folder where the build keeps them (VESTORIA_PRINT_MAIL_PICTURES, made
// by the entries' setup), else made here.
const std::vector<LargePicture> &largePictures(const QString &kind)
{
    static std::map<QString, std::vector<LargePicture>> made;
    std::vector<LargePicture> &pictures = made[kind];
    if (pictures.empty())
        pictures = print_mail::kept(qEnvironmentVariable("VESTORIA_PRINT_MAIL_PICTURES"), kind);
    for (int n = int(pictures.size()); n < kGarments; ++n)
        pictures.push_back(print_mail::makeLargePicture(kind, n));
    return pictures;
}
} // namespace

class TestPrintMail : public QObject {
    Q_OBJECT

    WardrobeFixture f;
    Principal *p = nullptr;
    qint64 coat = 0, hat = 0;

    // Ten garments whose large pictures are of one kind, placed in four columns.
    void placeTenGarments(const QString &kind)
    {
        f.finish();
        f.start(kWoman);
        const std::vector<LargePicture> &pictures = largePictures(kind);
        for (int n = 0; n < kGarments; ++n) {
            const qint64 key = f.addGarment(kWoman, kPlacard, QStringLiteral("Garment %1").arg(n), true, true, true, 3);
            QVERIFY(vst::test::writeFile(App().garmentPicturePath(QStringLiteral("grandes"), key), pictures[size_t(n)].file));
        }
        p = f.open();
        QVERIFY(p);
        // The grid's thumbnails in, so that only the large pictures are read from here.
        VST_TRY_VERIFY(!p->closet()->decodingThumbnails());
        for (int n = 0; n < kGarments; ++n)
            placeFromGrid(p, QStringLiteral("Garment %1").arg(n), QPoint(n % 4 * 120, n / 4 * 100));
        QCOMPARE(p->outfit()->prendas().size(), size_t(kGarments));
        user_events::landPictures();
    }

    // Where the large pictures of the placed garments are on the page (print) or
    // the mail picture, in its pixels, in the garments' order.
    std::vector<QRect> largePlaces(const QString &way, int scale)
    {
        std::vector<QRect> places;
        if (way == QLatin1String("print")) {
            const QRectF paper = f.fake->printPaper;
            for (const QRect &r : vst::test::largePictureRects(p->outfit()->sheetContent(), paper))
                places.push_back(QRect((r.topLeft() - paper.topLeft().toPoint()) * scale, r.size() * scale));
            return places;
        }
        int highest = INT_MAX;
        for (const Prenda_cv *g : p->outfit()->prendas())
            highest = std::min(highest, g->geometry().top());
        using combination::whole;
        for (const Prenda_cv *g : p->outfit()->prendas())
            places.push_back(QRect(whole(g->geometry().left() * 1.5), whole((g->geometry().top() - highest) * 1.5 + 100),
                                   whole(g->Imagen->width() * 1.5), whole(g->Imagen->height() * 1.5)));
        return places;
    }

    // Print or Send mail pressed, as the user presses them.
    void press(const QString &way)
    {
        if (way == QLatin1String("print"))
            QTest::mouseClick(p->outfit()->Comb_imprimir_btn, Qt::LeftButton);
        else
            QTest::mouseClick(p->outfit()->Manda_mail_btn, Qt::LeftButton);
    }

    // Whether the window shows that it is busy reading for a print or a mail.
    bool showsWork() const
    {
        return p->outfit()->readingLargePictures() && !p->outfit()->Comb_imprimir_btn->isEnabled()
               && !p->outfit()->Manda_mail_btn->isEnabled() && p->cursor().shape() == Qt::BusyCursor;
    }

    bool showsReady() const
    {
        return !p->outfit()->readingLargePictures() && p->outfit()->Comb_imprimir_btn->isEnabled()
               && p->outfit()->Manda_mail_btn->isEnabled() && p->cursor().shape() != Qt::BusyCursor;
    }

    static QStringList privateTempFiles()
    {
        return QDir(vst::paths::privateTemp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    // Lets the held reads go, and counts the steps (rows and scans) decoded until
    // no read is under way.
    static int stepsOnceLetGo(vst::test::DecodeGate &gate)
    {
        std::atomic<int> steps{0};
        vst::picture_reader::testing::setAtCheck([&steps] { ++steps; });
        gate.resume.release(kGarments);
        const bool ended = vst::test::waitFor([] { return vst::PictureLoader::decodesUnderWay() == 0; });
        user_events::landPictures();
        vst::picture_reader::testing::setAtCheck({});
        return ended ? steps.load() : INT_MAX;
    }

    // Nothing printed, handed over, told or left in the private temporary folder
    // (which held `files`).
    void nothingLeft(const QStringList &files)
    {
        QVERIFY(f.fake->printedPages.empty());
        QVERIFY(f.fake->programs.empty());
        QVERIFY(f.fake->messages.isEmpty());
        QVERIFY(!vst::find<Problema>());
        QCOMPARE(privateTempFiles(), files);
    }

private slots:
    // The CPU the window's thread spends is bounded below: its work by the clock
    // is no part of it.
    void initTestCase() { vst::test::stopClockWork(); }

    void init()
    {
        f.start(kWoman);
        coat = f.addGarment(kWoman, kPlacard, QStringLiteral("Coat"), true, true, true, 5, QSize(100, 75));
        hat = f.addGarment(kWoman, kPlacard, QStringLiteral("Hat"), true, true, true, 4, QSize(60, 90));
        writeLarge(coat, QColor(0, 0, 200)); // the hat has none: no_photo stands in
        p = f.open();
        QVERIFY(p);
        placeFromGrid(p, QStringLiteral("Coat"), QPoint(30, 40));
        placeFromGrid(p, QStringLiteral("Hat"), QPoint(200, 40));
    }
    void cleanup() { f.finish(); }

    void cancellingPrintsNothing()
    {
        f.fake->printAccepted = false;
        p->outfit()->Comb_imprimir_btn->click();
        QCOMPARE(f.fake->printDialogs, 1);
        QVERIFY(f.fake->printedPages.empty());
    }

    void thePrintedPage()
    {
        p->outfit()->combinacion_txt->setText(QStringLiteral("Sunday"));
        p->outfit()->Comb_imprimir_btn->click();
        landPrintOrMail(p);
        QCOMPARE(f.fake->printedPages.size(), size_t(1));
        const QImage &paper = f.fake->printedPages[0];
        constexpr int s = vst::test::FakeSeams::printedScale;
        // X0 = 38 on this paper: the frame's top edge, and the coat's large picture
        // at half size from (X0 + 250 + 15, 130 + 20).
        QCOMPARE(paper.pixelColor(s * (18 + 38 + 250 + 200), s * (18 + 130)), QColor(128, 128, 128));
        QVERIFY(near(paper.pixelColor(s * (18 + 303 + 25), s * (18 + 150 + 18)), QColor(0, 0, 200)));
    }

    void sheetContent()
    {
        // A garment of a placard without an icon, and eight events.
        f.exec(QStringLiteral("UPDATE ropa SET placard_fk=99 WHERE ropa_pk=?"), {hat});
        p->outfit()->combinacion_txt->setText(QStringLiteral("Evening"));
        QTest::keyClick(p->outfit()->combinacion_txt, Qt::Key_End);
        p->outfit()->Comb_grabar_btn->click();
        for (int day = 1; day <= 8; ++day)
            QVERIFY(combination::addEvent(*App().Db, p->outfit()->Combinaciones_enc_id,
                                          {QStringLiteral("event %1").arg(day), QString(), vst::Date(2026, 5, day)}));
        p->outfit()->Comb_limpiar_btn->click();
        p->outfit()->Combinaciones_btn->click();
        const QRect row = p->outfit()->Combinaciones_list->visualRect(p->outfit()->Combinaciones_list->model()->index(0, 0));
        QTest::mouseClick(p->outfit()->Combinaciones_list->viewport(), Qt::LeftButton, {}, row.center());

        const sheet::Content c = p->outfit()->sheetContent();
        QCOMPARE(c.name, QStringLiteral("Evening"));
        QCOMPARE(c.areaHeight, 398);
        QCOMPARE(c.garments.size(), size_t(2));
        QCOMPARE(c.garments[0].control, QRect(30, 40, 107, 82));
        QCOMPARE(c.garments[0].icon, App().Icono_placard[size_t(kPlacard)]->composed());
        QCOMPARE(c.garments[1].icon, no_photo()->composed());
        QVERIFY(c.garments[0].large.isNull()); // read off the window's thread when printed
        QCOMPARE(c.garments[1].imagen, QSize(60, 90));
        // Seven events are enough: the latest six and the line that says there are more.
        QCOMPARE(c.events.size(), size_t(7));
        QCOMPARE(c.events[0].nombre, QStringLiteral("event 8"));
        QCOMPARE(c.events[0].fecha, QLocale().toString(QDate(2026, 5, 8), QLocale::LongFormat));
    }

    // A saved combination whose garments have all been deleted since has no picture
    // to read: Print prints its sheet, and the window is ready again, as after any
    // print. (Send mail is not offered with no garment placed.)
    void printingWithNothingToRead()
    {
        p->outfit()->combinacion_txt->setText(QStringLiteral("Gone"));
        p->outfit()->Comb_grabar_btn->click();
        p->outfit()->Comb_limpiar_btn->click();
        f.exec(QStringLiteral("DELETE FROM ropa WHERE ropa_pk IN (?, ?)"), {coat, hat});
        p->outfit()->Combinaciones_btn->click();
        const QRect row = p->outfit()->Combinaciones_list->visualRect(p->outfit()->Combinaciones_list->model()->index(0, 0));
        QTest::mouseClick(p->outfit()->Combinaciones_list->viewport(), Qt::LeftButton, {}, row.center());
        QVERIFY(p->outfit()->prendas().empty());
        QVERIFY(!p->outfit()->Manda_mail_btn->isVisible());
        QVERIFY(p->outfit()->Comb_imprimir_btn->isEnabled());

        QTest::mouseClick(p->outfit()->Comb_imprimir_btn, Qt::LeftButton);
        landPrintOrMail(p);
        QCOMPARE(f.fake->printDialogs, 1);
        QCOMPARE(f.fake->printedPages.size(), size_t(1));
        QVERIFY(showsReady());
    }

    // One real print through the printer into a PDF file: one A4 page whose
    // drawing puts the frame and the coat's outline at their places in points.
    void printsOnePageToPdf()
    {
        const QString pdf = vst::test::newFolder(QStringLiteral("print")) + QStringLiteral("/sheet.pdf");
        f.fake->printPdf = pdf;
        p->outfit()->Comb_imprimir_btn->click();
        landPrintOrMail(p);
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        QCOMPARE(bytes.count("/Type /Page\n"), 1);
        QVERIFY(bytes.contains("/MediaBox [0 0 595.000000 842.000000]"));

        // X0 on this paper, from the printer's own margins.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        const int x0 = sheet::leftEdge(printer.paperRect(QPrinter::Point).translated(-printer.pageRect(QPrinter::Point).topLeft()));
        const QByteArray drawing = pageContent(bytes);
        QVERIFY(!drawing.isEmpty());
        // The frame: 250 wide, (40 + 97) / 2 + 10 high; the coat's picture at half size.
        QVERIFY(drawing.contains(QStringLiteral("%1 130 250 78 re").arg(x0 + 250).toLatin1()));
        QVERIFY(drawing.contains(QStringLiteral("%1 150 50 37 re").arg(x0 + 265).toLatin1()));
    }

    void mailHandsOverOnePicture()
    {
        QTest::mouseClick(p->outfit()->Manda_mail_btn, Qt::LeftButton);
        landPrintOrMail(p);
        QCOMPARE(f.fake->programs.size(), size_t(1));
        const QString path = vst::paths::privateTemp() + QStringLiteral("/temporal_mail.jpg");
        QCOMPARE(f.fake->programs[0].arguments, (QStringList{QStringLiteral("--attach"), path}));
        const QImage picture(path);
        // 482 x 1.5 wide; the garments reach 40 + 97 below the area's top.
        QCOMPARE(picture.size(), QSize(723, 137 * 3 / 2 + 100));
        // The coat's large picture from (45, 100), white where nothing is drawn.
        QVERIFY(near(picture.pixelColor(45 + 60, 100 + 50), QColor(0, 0, 200)));
        QVERIFY(near(picture.pixelColor(700, 150), QColor(Qt::white), 8));
        QVERIFY(near(picture.pixelColor(10, 90), QColor(Qt::white), 8));
        QVERIFY(near(picture.pixelColor(600, 80), QColor(Qt::black), 60));

        // Again: the same file, written anew.
        QFile::remove(path);
        QTest::mouseClick(p->outfit()->Manda_mail_btn, Qt::LeftButton);
        landPrintOrMail(p);
        QCOMPARE(f.fake->programs.size(), size_t(2));
        QCOMPARE(f.fake->programs[1].arguments, f.fake->programs[0].arguments);
        QVERIFY(QFile::exists(path));
    }

    void mailWithoutAPrivateFolder()
    {
        // A temporary "folder" that is a file: no private folder can be made in it.
        const QString notAFolder = vst::test::newFolder(QStringLiteral("tmp")) + QStringLiteral("/file");
        QVERIFY(vst::test::writeFile(notAFolder, "x"));
        const QByteArray saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(notAFolder));
        const QString folder = vst::paths::privateTemp();
        QTest::mouseClick(p->outfit()->Manda_mail_btn, Qt::LeftButton);
        landPrintOrMail(p);
        qputenv("TMPDIR", saved);
        QVERIFY(folder.isEmpty());
        QVERIFY(f.fake->programs.empty());
        const Problema *problem = vst::find<Problema>();
        QVERIFY(problem && problem->isVisible());
        QCOMPARE(problem->Mensaje_txt->text(), QStringLiteral("The picture for the mail could not be written."));
    }

    void mailLabelLightsUnderThePointer()
    {
        QLabel *label = p->outfit()->Manda_mail_btn;
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(label, &enter);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 0, 0));
        QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(label, &leave);
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(204, 204, 204));
        QCOMPARE(label->cursor().shape(), Qt::ArrowCursor);
    }

    void thePicturesLeaveWithoutHoldingTheWindow_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("kind");
        // Each row is an entry of its own (tests/CMakeLists.txt), named by its tag.
        const QString print = QStringLiteral("print"), mail = QStringLiteral("mail");
        const QString camera = QStringLiteral("camera"), scans = QStringLiteral("25 scans"), png = QStringLiteral("PNG"),
                      unreadable = QStringLiteral("unreadable");
        QTest::newRow("print, ten cameras' progressive photographs of 12 megapixels") << print << camera;
        QTest::newRow("print, ten photographs in 25 scans") << print << scans;
        QTest::newRow("print, ten PNG photographs") << print << png;
        QTest::newRow("print, ten files no place reads") << print << unreadable;
        QTest::newRow("mail, ten cameras' progressive photographs of 12 megapixels") << mail << camera;
        QTest::newRow("mail, ten photographs in 25 scans") << mail << scans;
        QTest::newRow("mail, ten PNG photographs") << mail << png;
        QTest::newRow("mail, ten files no place reads") << mail << unreadable;
    }

    // The large pictures are read off the window's thread: from the press until the
    // page is printed or the picture handed over, the window's thread spends under
    // 400 ms of CPU (its own work, the page drawn and written, takes 40-90 ms on a
    // quiet machine and up to twice that on a crowded one; the ten decodes it keeps
    // off take over a second), and shows meanwhile that work is under way. The sheet and the
    // mail picture show each garment's own picture, whatever wrote it; the
    // placeholder only for a file nothing reads.
    void thePicturesLeaveWithoutHoldingTheWindow()
    {
        QFETCH(QString, way);
        QFETCH(QString, kind);
        const std::vector<LargePicture> &pictures = largePictures(kind);
        // Used once on the coat and the hat, its code loaded (the JPEG writer, the
        // PDF printer's fonts).
        f.fake->printPdf = vst::test::newFolder(QStringLiteral("print")) + QStringLiteral("/sheet.pdf");
        press(way);
        landPrintOrMail(p);
        placeTenGarments(kind);
        if (QTest::currentTestFailed())
            return;
        bool busyWhileTheDialogWasUp = false;
        f.fake->onPrintDialog = [&] { busyWhileTheDialogWasUp = showsWork(); };
        // Printed through the real printer path too, into a PDF file: its cost counts.
        f.fake->printPdf = vst::test::newFolder(QStringLiteral("print")) + QStringLiteral("/sheet.pdf");

        const qint64 before = vst::test::threadCpuNanoseconds();
        QVERIFY(before >= 0);
        press(way);
        QVERIFY(way == QLatin1String("print") ? busyWhileTheDialogWasUp : showsWork());
        landPrintOrMail(p);
        const qint64 cpu = vst::test::threadCpuNanoseconds() - before;
        QVERIFY2(cpu < 400'000'000, qPrintable(QStringLiteral("%1 ms of the window's thread").arg(cpu / 1'000'000)));
        QVERIFY(showsReady());

        const bool print = way == QLatin1String("print");
        const int scale = print ? vst::test::FakeSeams::printedScale : 1; // pixels a point
        QImage shown;
        if (print) {
            QCOMPARE(f.fake->printedPages.size(), size_t(1));
            shown = f.fake->printedPages[0];
            QVERIFY(QFileInfo(f.fake->printPdf).size() > 0);
        } else {
            QCOMPARE(f.fake->programs.size(), size_t(1));
            shown = QImage(vst::paths::privateTemp() + QLatin1Char('/') + mail::fileName);
        }
        QVERIFY(!shown.isNull());
        QVERIFY(f.fake->messages.isEmpty());
        const std::vector<QRect> places = largePlaces(way, scale);
        QCOMPARE(places.size(), size_t(kGarments));
        const QImage placeholder = no_photo()->composed();
        for (int n = 0; n < kGarments; ++n) {
            const QRect &place = places[size_t(n)];
            const QImage &source = pictures[size_t(n)].shown;
            const double fromPlaceholder = vst::test::differenceFrom(shown, place, placeholder);
            if (source.isNull()) {
                QVERIFY2(fromPlaceholder < 10, qPrintable(QStringLiteral("garment %1: %2").arg(n).arg(fromPlaceholder)));
                continue;
            }
            // Its own photograph, not another garment's, nor the placeholder.
            const double fromOwn = vst::test::differenceFrom(shown, place, source);
            const double fromNext = vst::test::differenceFrom(shown, place, pictures[size_t((n + 1) % kGarments)].shown);
            QVERIFY2(fromOwn < 10 && fromPlaceholder > 30 && fromNext > 20,
                     qPrintable(QStringLiteral("garment %1: %2 from its own, %3 from the placeholder, %4 from the next")
                                    .arg(n).arg(fromOwn).arg(fromPlaceholder).arg(fromNext)));
        }
    }

    // The print dialog cancelled while the pictures are read: the reads stop at
    // their next step (none goes on decoding its photograph), and nothing is
    // printed, written or told later.
    void cancellingThePrintDialogWhileReadingLeavesNothing()
    {
        placeTenGarments(QStringLiteral("camera"));
        if (QTest::currentTestFailed())
            return;
        const QStringList files = privateTempFiles();
        vst::test::DecodeGate gate;
        bool busyWhileTheDialogWasUp = false;
        f.fake->onPrintDialog = [&] {
            busyWhileTheDialogWasUp = gate.reached.tryAcquire(1, vst::test::entryTimeLeftMs()) && showsWork(); // a read held
        };
        f.fake->printAccepted = false;
        QTest::mouseClick(p->outfit()->Comb_imprimir_btn, Qt::LeftButton);
        QVERIFY(busyWhileTheDialogWasUp);
        QVERIFY(showsReady());

        const int steps = stepsOnceLetGo(gate);
        QVERIFY2(steps <= 8, qPrintable(QStringLiteral("%1 steps decoded after the cancel").arg(steps)));
        QCOMPARE(f.fake->printDialogs, 1);
        nothingLeft(files);
        QVERIFY(showsReady());
    }

    void closingTheWindowWhileReadingLeavesNothing_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("printing, the dialog answered") << QStringLiteral("print");
        QTest::newRow("mailing") << QStringLiteral("mail");
    }

    // The main window closed (the program quits) while the pictures are read: the
    // reads stop at their next step, and nothing is printed, written or handed over
    // later.
    void closingTheWindowWhileReadingLeavesNothing()
    {
        QFETCH(QString, way);
        placeTenGarments(QStringLiteral("camera"));
        if (QTest::currentTestFailed())
            return;
        const QStringList files = privateTempFiles();
        vst::test::DecodeGate gate;
        press(way);
        QVERIFY(gate.reached.tryAcquire(1, vst::test::entryTimeLeftMs())); // a read held
        QVERIFY(showsWork());
        QVERIFY(p->close());
        QCOMPARE(f.fake->quits, std::vector<int>{0});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        p = nullptr;

        const int steps = stepsOnceLetGo(gate);
        QVERIFY2(steps <= 8, qPrintable(QStringLiteral("%1 steps decoded after the close").arg(steps)));
        nothingLeft(files);
    }
};

VESTORIA_TEST(TestPrintMail)
#include "tst_print_mail.moc"
