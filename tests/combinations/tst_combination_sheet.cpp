/*
 * Checks the combination sheet's page layout as a list of drawing operations. sheet::layout turns
 * a Content (name, notes, logo, placed garments, events) and a paper rectangle into Text, Picture
 * and Outline ops. Each test picks out the ops of one kind, or the op with one text, and compares
 * their places, sizes and colours. Text is measured by halfPerPoint, which makes every width a
 * plain product, so the expected points can be worked out by hand. Only drawingFollowsTheLayout
 * measures with sheet::measure and renders the ops with sheet::draw onto an image, then checks
 * pixels where the layout put the frame and a garment's picture.
 */
#include "TestMain.h"

#include "combinations/CombinationSheet.h"

#include <QPainter>
#include <QTest>

using sheet::Op;

// Lets QList<QRect> be a column of arrangements_data and be read back by QFETCH.
Q_DECLARE_METATYPE(QList<QRect>)

namespace {

// US Letter with quarter-inch margins: X0 = (612 - 500) / 2 - 18 = 38.
const QRectF kPaper(-18, -18, 612, 792);
constexpr int X0 = 38;
// Y0 is the top of the garment rows and of the frame at their right; the event rows start below Y0
// + 550.
constexpr int Y0 = 130;

// Half a point per character and point of size.
double halfPerPoint(const QString &text, int size)
{
    // The division is done as a double, so an odd product is not cut: 5 characters at 9 measure
    // 22.5, not 22.
    return text.size() * size / 2.0;
}

QImage filled(int w, int h, Qt::GlobalColor colour)
{
    // RGB32 with one colour everywhere, so the drawing test can read exact pixel colours back.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A garment whose control has this offset and size; its picture is 7 pixels
// smaller each way.
sheet::Garment garment(const QRect &control, const QString &name = QStringLiteral("Coat"))
{
    sheet::Garment g;
    g.control = control;
    g.backdrop = filled(control.width(), control.height(), Qt::gray);
    g.large = filled(400, 300, Qt::red);
    // arrangements expects the large picture at half this size: a 107-point control gives a
    // 100-point picture, drawn 50 wide.
    g.imagen = control.size() - QSize(7, 7);
    g.icon = filled(50, 50, Qt::blue);
    g.nombre = name;
    g.notas = QStringLiteral("notes of ") + name;
    return g;
}

std::vector<Op> ofKind(const std::vector<Op> &ops, Op::Kind kind)
{
    // Keeps the ops in layout order, so tests can index each garment's three pictures as 3i, 3i +
    // 1 and 3i + 2.
    std::vector<Op> found;
    for (const Op &op : ops)
        if (op.kind == kind)
            found.push_back(op);
    return found;
}

const Op *textOp(const std::vector<Op> &ops, const QString &text)
{
    // Returns the first op with exactly this text as a pointer into ops, so it lasts only while
    // that vector does; each test gives its texts distinct values.
    for (const Op &op : ops)
        if (op.kind == Op::Text && op.text == text)
            return &op;
    return nullptr;
}

} // namespace

class TestCombinationSheet : public QObject {
    Q_OBJECT

private slots:
    void columnIsCentredOnThePaper()
    {
        // X0 is the paper's width less the 500-point column, halved, plus the paper's left edge; a
        // 595-point sheet at 0 gives 47.5, expected as 47.
        QCOMPARE(sheet::leftEdge(kPaper), X0);
        QCOMPARE(sheet::leftEdge(QRectF(0, 0, 595, 842)), 47);
    }

    // Each text ends at X0 + 500 and starts its width before that. The name's width stops at 300
    // and the notes' at 495. The notes wrap 5 points wider than they measure, so 18 gives 23.
    void nameAndNotesEndAtTheRightEdge_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QPoint>("nameAt");
        QTest::addColumn<int>("nameWidth");
        QTest::addColumn<QPoint>("notesAt");
        QTest::addColumn<int>("wrap");
        // "Outfit" at 16: 48 points; "Rain" at 9: 18 points.
        QTest::newRow("short") << "Outfit" << "Rain" << QPoint(X0 + 452, 40) << 48 << QPoint(X0 + 482, 90) << 23;
        // 50 characters at 16 are 400 points: 300 at most; 200 at 9 are 900: 495 at most.
        QTest::newRow("long") << QString(50, QLatin1Char('n')) << QString(200, QLatin1Char('o'))
                              << QPoint(X0 + 200, 40) << 300 << QPoint(X0 + 5, 90) << 500;
        // Empty texts still yield both ops, each starting right at the edge with nothing to fill.
        QTest::newRow("empty") << "" << "" << QPoint(X0 + 500, 40) << 0 << QPoint(X0 + 500, 90) << 5;
    }
    void nameAndNotesEndAtTheRightEdge()
    {
        QFETCH(QString, name);
        QFETCH(QString, notes);
        QFETCH(QPoint, nameAt);
        QFETCH(int, nameWidth);
        QFETCH(QPoint, notesAt);
        QFETCH(int, wrap);
        sheet::Content c;
        c.name = name;
        c.notes = notes;
        c.areaHeight = 398;
        const std::vector<Op> ops = sheet::layout(c, kPaper, halfPerPoint);
        const std::vector<Op> texts = ofKind(ops, Op::Text);
        // With no garments, logo or events, the name and notes are the only texts.
        QCOMPARE(texts.size(), size_t(2));
        QCOMPARE(texts[0].at, nameAt);
        QCOMPARE(texts[0].fit, Op::Elided);
        QCOMPARE(texts[0].width, nameWidth);
        QCOMPARE(texts[0].size, 16);
        QCOMPARE(texts[0].colour, QColor(Qt::black));
        QCOMPARE(texts[1].at, notesAt);
        QCOMPARE(texts[1].fit, Op::Wrapped);
        QCOMPARE(texts[1].width, wrap);
        QCOMPARE(texts[1].colour, QColor(128, 128, 128));
    }

    void logoIs120PointsWide()
    {
        sheet::Content c;
        c.logo = filled(400, 150, Qt::white);
        c.logoMaskWidth = 400;
        const std::vector<Op> pictures = ofKind(sheet::layout(c, kPaper, halfPerPoint), Op::Picture);
        QCOMPARE(pictures.size(), size_t(1));
        // A 400 by 150 logo at 120 points wide keeps its shape, 150 * 120 / 400 = 45 high, and its
        // source is the whole image.
        QCOMPARE(pictures[0].rect, QRect(X0, 0, 120, 45));
        QCOMPARE(pictures[0].source, QRect(0, 0, 400, 150));
    }

    // Where the garments' pictures go: as placed while the arrangement ends within
    // 550 pixels of the area's top; lifted to the frame's top when it ends lower;
    // also compressed when, halved, it is still taller than 550 points.
    void arrangements_data()
    {
        // Expected backdrops are the controls halved and moved by (X0 + 250, Y0): {10, 20, 107,
        // 82} gives {X0 + 255, Y0 + 10, 53, 41}. Lifting first subtracts the least top, so tops of
        // 300 and 800 land at 0 and 250. The frame is half the lowest control edge plus 10, at
        // most 550: 407 / 2 + 10 = 213.
        QTest::addColumn<int>("areaHeight");
        QTest::addColumn<QList<QRect>>("controls");
        QTest::addColumn<QList<QRect>>("backdrops");
        QTest::addColumn<int>("frameHeight");
        QTest::newRow("as placed")
            << 398 << QList<QRect>{{10, 20, 107, 82}, {200, 300, 57, 107}}
            << QList<QRect>{{X0 + 255, Y0 + 10, 53, 41}, {X0 + 350, Y0 + 150, 28, 53}} << 213;
        QTest::newRow("as placed, ending at 550")
            << 800 << QList<QRect>{{0, 443, 107, 107}} << QList<QRect>{{X0 + 250, Y0 + 221, 53, 53}} << 285;
        QTest::newRow("lifted, ending at 551")
            << 800 << QList<QRect>{{0, 444, 107, 107}} << QList<QRect>{{X0 + 250, Y0, 53, 53}} << 285;
        QTest::newRow("lifted")
            << 800 << QList<QRect>{{0, 300, 107, 107}, {40, 800, 107, 107}}
            << QList<QRect>{{X0 + 250, Y0, 53, 53}, {X0 + 270, Y0 + 250, 53, 53}} << 463;
        // a = 550 - 53.5 = 496, b = (1407 - 107) / 2 = 650: offsets scaled by 496/650.
        QTest::newRow("lifted and compressed")
            << 800 << QList<QRect>{{0, 0, 107, 107}, {0, 1300, 107, 107}}
            << QList<QRect>{{X0 + 250, Y0, 53, 53}, {X0 + 250, Y0 + 496, 53, 53}} << 550;
        QTest::newRow("nothing placed: a frame 10 points high") << 398 << QList<QRect>{} << QList<QRect>{} << 10;
    }
    void arrangements()
    {
        QFETCH(int, areaHeight);
        QFETCH(QList<QRect>, controls);
        QFETCH(QList<QRect>, backdrops);
        QFETCH(int, frameHeight);
        sheet::Content c;
        c.areaHeight = areaHeight;
        for (const QRect &r : controls)
            c.garments.push_back(garment(r));
        const std::vector<Op> ops = sheet::layout(c, kPaper, halfPerPoint);

        // Per garment: icon, backdrop, large picture (over the backdrop's picture
        // part), then its black outline.
        const std::vector<Op> pictures = ofKind(ops, Op::Picture);
        // No logo is set, so every picture belongs to a garment, three each.
        QCOMPARE(pictures.size(), size_t(3 * controls.size()));
        const std::vector<Op> outlines = ofKind(ops, Op::Outline);
        // One outline per garment, then the frame's outline as the last.
        QCOMPARE(outlines.size(), size_t(controls.size() + 1));
        for (int i = 0; i < controls.size(); ++i) {
            const Op &backdrop = pictures[size_t(3 * i + 1)];
            const Op &large = pictures[size_t(3 * i + 2)];
            QCOMPARE(backdrop.rect, backdrops[i]);
            QCOMPARE(large.rect.topLeft(), backdrops[i].topLeft());
            // (107 - 7) / 2 = 50 for a 107-point control, at the same corner as the backdrop.
            QCOMPARE(large.rect.size(), QSize((controls[i].width() - 7) / 2, (controls[i].height() - 7) / 2));
            QCOMPARE(large.source, QRect(0, 0, 400, 300));
            QCOMPARE(outlines[size_t(i)].rect, large.rect);
            QCOMPARE(outlines[size_t(i)].colour, QColor(Qt::black));
        }
        QCOMPARE(outlines.back().rect, QRect(X0 + 250, Y0, 250, frameHeight));
        QCOMPARE(outlines.back().colour, QColor(128, 128, 128));
    }

    // Rows follow one another in the selection's order, whatever the garments'
    // control indexes were.
    void garmentRowsFollowOneAnother()
    {
        sheet::Content c;
        c.areaHeight = 398;
        // All three share one control rect, so only their order in garments can tell the rows
        // apart.
        c.garments = {garment({0, 0, 107, 82}, QStringLiteral("Hat")), garment({0, 0, 107, 82}, QStringLiteral("Boots")),
                      garment({0, 0, 107, 82}, QStringLiteral("Scarf"))};
        const std::vector<Op> ops = sheet::layout(c, kPaper, halfPerPoint);
        const QStringList names{QStringLiteral("Hat"), QStringLiteral("Boots"), QStringLiteral("Scarf")};
        const std::vector<Op> pictures = ofKind(ops, Op::Picture);
        for (int n = 0; n < 3; ++n) {
            // Rows are 27 points apart: the third icon (n = 2) sits at Y0 + 55, and its name's
            // baseline at Y0 + 64.
            QCOMPARE(pictures[size_t(3 * n)].rect, QRect(X0, Y0 + 1 + 27 * n, 20, 20));
            const Op *name = textOp(ops, names[n]);
            QVERIFY(name);
            QCOMPARE(name->at, QPoint(X0 + 25, Y0 + 10 + 27 * n));
            QCOMPARE(name->width, 200);
            QCOMPARE(name->size, 11);
            const Op *notes = textOp(ops, QStringLiteral("notes of ") + names[n]);
            QVERIFY(notes);
            QCOMPARE(notes->at, QPoint(X0 + 25, Y0 + 20 + 27 * n));
            QCOMPARE(notes->size, 9);
        }
    }

    void latestEvents_data()
    {
        QTest::addColumn<int>("events");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("more");
        // Six rows at most; with more events, six are shown and one extra line announces the rest.
        QTest::newRow("none") << 0 << 0 << false;
        QTest::newRow("six") << 6 << 6 << false;
        QTest::newRow("seven") << 7 << 6 << true;
        QTest::newRow("nine") << 9 << 6 << true;
    }
    void latestEvents()
    {
        QFETCH(int, events);
        QFETCH(int, rows);
        QFETCH(bool, more);
        sheet::Content c;
        c.areaHeight = 398;
        for (int i = 1; i <= events; ++i)
            c.events.push_back({QStringLiteral("day %1").arg(i), QStringLiteral("event %1").arg(i),
                                QStringLiteral("notes %1").arg(i)});
        const std::vector<Op> ops = sheet::layout(c, kPaper, halfPerPoint);
        // Runs past the events added, so days beyond the shown rows are checked to be absent.
        for (int i = 1; i <= 9; ++i) {
            const Op *date = textOp(ops, QStringLiteral("day %1").arg(i));
            QCOMPARE(date != nullptr, i <= rows);
            if (!date)
                continue;
            // The first row's baseline is Y0 + 560, the sixth's Y0 + 610.
            const int baseline = Y0 + 550 + 10 * i;
            QCOMPARE(date->at, QPoint(X0, baseline));
            QCOMPARE(date->width, 150);
            QCOMPARE(textOp(ops, QStringLiteral("event %1").arg(i))->at, QPoint(X0 + 155, baseline));
            const Op *notes = textOp(ops, QStringLiteral("notes %1").arg(i));
            QCOMPARE(notes->at, QPoint(X0 + 310, baseline));
            QCOMPARE(notes->width, 172);
            QCOMPARE(notes->colour, QColor(128, 128, 128));
        }
        const Op *moreLine = textOp(ops, QStringLiteral("more events..."));
        QCOMPARE(moreLine != nullptr, more);
        if (moreLine) {
            // The extra line sits 60 points below the sixth row's baseline.
            QCOMPARE(moreLine->at, QPoint(X0, Y0 + 670));
            QCOMPARE(moreLine->fit, Op::OneLine);
        }
    }

    // The drawing puts the outlines and pictures where the layout says.
    void drawingFollowsTheLayout()
    {
        sheet::Content c;
        c.areaHeight = 398;
        c.garments = {garment({100, 40, 107, 107})};
        QImage page(600, 800, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.translate(18, 18); // the printable area's origin on the paper
        // Measured with sheet::measure here, unlike the other tests, since only pixels are
        // compared.
        sheet::draw(painter, sheet::layout(c, kPaper, sheet::measure));
        painter.end();
        // The frame's top edge, and the large picture's inside.
        QCOMPARE(page.pixelColor(18 + X0 + 250 + 125, 18 + Y0), QColor(128, 128, 128));
        // The garment at (100, 40) halves to (50, 20) past the frame's corner, so its 50-point
        // picture spans X0 + 300 to X0 + 350, and 25 points in is its middle.
        QCOMPARE(page.pixelColor(18 + X0 + 300 + 25, 18 + Y0 + 20 + 25), QColor(Qt::red));
        // The left column at X0 + 300 shows black because the outline is drawn over the picture's
        // edge.
        QCOMPARE(page.pixelColor(18 + X0 + 300, 18 + Y0 + 20 + 25), QColor(Qt::black));
    }
};

VESTORIA_TEST(TestCombinationSheet)
#include "tst_combination_sheet.moc"
