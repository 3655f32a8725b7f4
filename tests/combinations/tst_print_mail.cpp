#include "OutfitFixture.h"
#include "TestMain.h"

#include "combinations/CombinationSheet.h"
#include "combinations/EventStore.h"
#include "platform/Paths.h"
#include "shared/BuiltinPictures.h"
#include "shared/Problema.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPageSize>
#include <QPicture>
#include <QPrinter>
#include <QRegularExpression>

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

// The recorded page, drawn on white paper of 612 by 792 points.
QImage paperOf(const QPicture &page)
{
    QImage paper(612, 792, QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.translate(18, 18);
    painter.drawPicture(0, 0, page);
    return paper;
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

} // namespace

class TestPrintMail : public QObject {
    Q_OBJECT

    WardrobeFixture f;
    Principal *p = nullptr;
    qint64 coat = 0, hat = 0;

private slots:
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
        QCOMPARE(f.fake->printedPages.size(), size_t(1));
        const QImage paper = paperOf(f.fake->printedPages[0]);
        // X0 = 38 on this paper: the frame's top edge, and the coat's large picture
        // at half size from (X0 + 250 + 15, 130 + 20).
        QCOMPARE(paper.pixelColor(18 + 38 + 250 + 200, 18 + 130), QColor(128, 128, 128));
        QVERIFY(near(paper.pixelColor(18 + 303 + 25, 18 + 150 + 18), QColor(0, 0, 200)));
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
        QCOMPARE(c.garments[1].large, no_photo()->composed());
        QCOMPARE(c.garments[1].imagen, QSize(60, 90));
        // Seven events are enough: the latest six and the line that says there are more.
        QCOMPARE(c.events.size(), size_t(7));
        QCOMPARE(c.events[0].nombre, QStringLiteral("event 8"));
        QCOMPARE(c.events[0].fecha, QLocale().toString(QDate(2026, 5, 8), QLocale::LongFormat));
    }

    // One real print through the printer into a PDF file: one A4 page whose
    // drawing puts the frame and the coat's outline at their places in points.
    void printsOnePageToPdf()
    {
        const QString pdf = vst::test::newFolder(QStringLiteral("print")) + QStringLiteral("/sheet.pdf");
        f.fake->printPdf = pdf;
        p->outfit()->Comb_imprimir_btn->click();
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
};

VESTORIA_TEST(TestPrintMail)
#include "tst_print_mail.moc"
