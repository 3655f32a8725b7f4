// Deleting a garment from the main window: off the selection area, its row, its
// pictures, the grid rebuilt and marked again; and what a failed deletion keeps.

#include "DragHelper.h"
#include "TestMain.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "garments/Visor.h"
#include "platform/Paths.h"
#include "shared/BevelButton.h"

#include <QFile>
#include <QScrollBar>

namespace {

constexpr int kWoman = 4;
constexpr int kShown = 59;
const QColor kBlack(0, 0, 0);
const QColor kLight(240, 216, 166);

QString large(qint64 key)
{
    return App().garmentPicturePath(QStringLiteral("grandes"), key);
}

QString mini(qint64 key)
{
    return App().garmentPicturePath(QStringLiteral("mini"), key);
}

qint64 count(const QString &sql, const QVariantList &binds)
{
    vst::RecordSet rs = App().Db->select(sql, binds);
    return rs.integer(rs.fieldNames().value(0));
}

const Ropa_cv *gridGarment(const Principal *p, qint64 key)
{
    for (int i = 0; i < p->closet()->Largo_ropa; ++i)
        if (const Ropa_cv *g = p->closet()->ropa(i); g && g->Ropa_id == key)
            return g;
    return nullptr;
}

QColor frame(const Ropa_cv *g)
{
    return g->backdrop().colour().pixelColor(0, 0);
}

QList<qint32> selection(const Principal *p)
{
    QList<qint32> keys;
    for (const auto &g : p->outfit()->Prenda_cv)
        if (g && !g->isHidden())
            keys << g->Ropa_id;
    return keys;
}

} // namespace

class TestDeleteGarment : public QObject {
    Q_OBJECT

    WardrobeFixture f;
    Principal *p = nullptr;
    qint64 a = 0, b = 0, c = 0;

    void showPlacard(int index)
    {
        QTest::mouseClick(p->closet()->placard_cv[index], Qt::LeftButton);
        VST_TRY_VERIFY(!p->closet()->Reloj_mostrar_ropa->isActive());
    }

    // A press on a grid garment, whose drag lands on a target (nowhere when null).
    void press(qint64 key, QWidget *target = nullptr)
    {
        Ropa_cv *g = const_cast<Ropa_cv *>(gridGarment(p, key));
        QVERIFY(g);
        drag_test::Runner runner;
        runner.target = [target] { return target; };
        QTest::mouseClick(g, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(runner.started.size(), size_t(1));
        QCOMPARE(p->closet()->Arrastre_cv.data(), g);
    }

    // The user drags a garment from the grid onto the selection area; one of
    // another placard (the Scarf's, the second icon) is fetched from there.
    void select(qint64 key)
    {
        const bool elsewhere = !gridGarment(p, key);
        if (elsewhere)
            showPlacard(1);
        const int placed = int(p->outfit()->prendas().size());
        press(key, p->outfit()->Seleccion_rect_int);
        QCOMPARE(int(p->outfit()->prendas().size()), placed + 1);
        if (elsewhere)
            showPlacard(0);
    }

    // The user clears the selection area ("Clean").
    void clean()
    {
        QTest::mouseClick(p->outfit()->Comb_limpiar_btn, Qt::LeftButton);
        QVERIFY(p->outfit()->prendas().empty());
    }

    void combine(int combination, std::initializer_list<qint64> keys)
    {
        for (qint64 key : keys)
            f.exec(QStringLiteral("INSERT INTO combinaciones_det (combinaciones_enc_fk, ropa_fk) VALUES (?, ?)"),
                   {combination, key});
    }

private slots:
    void init()
    {
        f.start(kWoman);
        a = f.addGarment(kWoman, kShown, QStringLiteral("Coat"), true, true, true, 5);
        b = f.addGarment(kWoman, kShown, QStringLiteral("Boots"), true, true, true, 4);
        c = f.addGarment(kWoman, kShown, QStringLiteral("Hat"), true, true, true, 3);
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(large(a), "JPEG"));
        combine(1, {a, b});
        combine(2, {b, c});
        p = f.open();
        QVERIFY(p);
        select(a);
        select(b);
        select(a);
        QCOMPARE(frame(gridGarment(p, b)), kLight);
        QCOMPARE(frame(gridGarment(p, c)), kBlack);
    }

    void cleanup()
    {
        f.finish();
        p = nullptr;
    }

    void deletesRowPicturesAndSelectionAndMarksAgain()
    {
        Visor *editor = vst::win<Visor>();
        press(a); // Coat, the best scored, shown in the editor
        QCOMPARE(p->closet()->Puntero_ropa, 0);
        QCOMPARE(editor->shownGarment(), qint32(a));
        // The drag left its copy for other programs (it asked for the file); it stays.
        const QString copy = vst::paths::runTemp() + QStringLiteral("/Vestoria_")
            + QStringLiteral("%1.jpg").arg(a, 8, 10, QLatin1Char('0'));
        QVERIFY(QFile::exists(copy));
        QVERIFY(vst::test::writeFile(copy, "copy"));

        p->closet()->Borrar_ropa();

        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM ropa WHERE ropa_pk=?"), {a}), 0);
        QVERIFY(!QFile::exists(large(a)));
        QVERIFY(!QFile::exists(mini(a)));
        QVERIFY(QFile::exists(mini(b)) && QFile::exists(mini(c)));
        QCOMPARE(selection(p), QList<qint32>{qint32(b)}); // both of its places gone
        QCOMPARE(p->closet()->Largo_ropa, 2);
        QVERIFY(!gridGarment(p, a));
        QCOMPARE(p->closet()->Puntero_ropa, 0);
        // Boots alone on the selection area: both combinations hold it.
        QCOMPARE(frame(gridGarment(p, b)), kLight);
        QCOMPARE(frame(gridGarment(p, c)), kLight);
        // Saved combinations keep naming the deleted garment.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM combinaciones_det WHERE ropa_fk=?"), {a}), 1);
        QCOMPARE(vst::test::readFile(copy), QByteArray("copy"));
        QVERIFY(f.fake->messages.isEmpty());
        QVERIFY(editor->Nueva);
    }

    void failedDeletionKeepsTheGarmentWhole()
    {
        f.exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON ropa BEGIN SELECT RAISE(ABORT, 'kept'); END"));
        const std::vector<qint32> outfit = p->outfit()->seleccionKeys(); // the garment is placed there too
        QVERIFY(std::count(outfit.begin(), outfit.end(), qint32(a)) > 0);
        const QByteArray largeBytes = vst::test::readFile(large(a));
        const QByteArray miniBytes = vst::test::readFile(mini(a));

        press(a);
        p->closet()->Borrar_ropa();

        QCOMPARE(f.fake->messages, QStringList{QStringLiteral("¡ERROR! ¡No se pudo borrar la ropa!")});
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM ropa WHERE ropa_pk=?"), {a}), 1);
        QCOMPARE(vst::test::readFile(large(a)), largeBytes);
        QCOMPARE(vst::test::readFile(mini(a)), miniBytes);
        QVERIFY(gridGarment(p, a)); // back in the rebuilt grid, with its thumbnail
        QVERIFY(!gridGarment(p, a)->Imagen->isNull());
        QCOMPARE(p->closet()->Largo_ropa, 3);
        QCOMPARE(p->outfit()->seleccionKeys(), outfit); // still in the outfit
        // The next change of the database is not taken for a failure.
        press(c);
        f.exec(QStringLiteral("DROP TRIGGER keep"));
        p->closet()->Borrar_ropa();
        QCOMPARE(f.fake->messages.size(), 1);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM ropa WHERE ropa_pk=?"), {c}), 0);
    }

    void closedSourceDeletesNothing()
    {
        press(a);
        p->Mostrar_ropa(true);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!p->closet()->Arrastre_cv);
        p->closet()->Borrar_ropa();
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM ropa"), {}), 3);
        QCOMPARE(selection(p).size(), 3);
    }

    void markingTable_data()
    {
        QTest::addColumn<QString>("onSelection");
        QTest::addColumn<QString>("light");
        // Combination 1 holds Coat and Boots, combination 2 Boots and Hat,
        // combination 3 Hat and Scarf, a garment of another placard.
        QTest::newRow("empty area: all black") << QString() << QString();
        QTest::newRow("Coat: combination 1") << QStringLiteral("a") << QStringLiteral("ab");
        QTest::newRow("Coat twice") << QStringLiteral("aa") << QStringLiteral("ab");
        QTest::newRow("Boots: combinations 1 and 2") << QStringLiteral("b") << QStringLiteral("abc");
        QTest::newRow("Boots and Hat: combination 2") << QStringLiteral("bc") << QStringLiteral("bc");
        QTest::newRow("Coat and Hat never together") << QStringLiteral("ac") << QString();
        QTest::newRow("Scarf of another placard") << QStringLiteral("x") << QStringLiteral("c");
        QTest::newRow("Coat and Scarf never together") << QStringLiteral("ax") << QString();
    }
    void markingTable()
    {
        QFETCH(QString, onSelection);
        QFETCH(QString, light);
        const qint64 x = f.addGarment(kWoman, 40, QStringLiteral("Scarf"), true, true, true, 1);
        combine(3, {c, x});
        const std::map<QChar, qint64> keys{{u'a', a}, {u'b', b}, {u'c', c}, {u'x', x}};
        clean();
        for (QChar k : onSelection)
            select(keys.at(k));
        for (QChar k : QStringLiteral("abc")) {
            const Ropa_cv *g = gridGarment(p, keys.at(k));
            QVERIFY(g);
            const QColor expected = light.contains(k) ? kLight : kBlack;
            QCOMPARE(frame(g), expected);
            QCOMPARE(g->backdrop().colour().pixelColor(g->Imagen->width() - 1, g->Imagen->height() - 1), expected);
        }
    }

    void removingFromTheSelectionMarksAgain()
    {
        clean();
        const qint64 x = f.addGarment(kWoman, 40, QStringLiteral("Scarf"), true, true, true, 1);
        select(a);
        select(x); // never combined with Coat
        QCOMPARE(frame(gridGarment(p, b)), kBlack);
        // The Scarf dragged onto the trash leaves the area.
        Prenda_cv *scarf = p->outfit()->prendas().back();
        QVERIFY(scarf && scarf->Ropa_id == x);
        drag_test::Runner runner;
        runner.target = [this] { return p->closet()->Tacho_cv; };
        QTest::mouseClick(scarf, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(p->outfit()->seleccionKeys(), std::vector<qint32>{qint32(a)});
        QCOMPARE(frame(gridGarment(p, b)), kLight);
    }

    // Garments beyond the grid's view build their pictures when first shown; the
    // marking reaches them then.
    void frameReachesGarmentsBuiltLater()
    {
        combine(4, {a});
        for (int i = 0; i < 20; ++i)
            combine(4, {f.addGarment(kWoman, kShown, QStringLiteral("Sock %1").arg(i), true, true, true, 0)});
        clean();
        select(a);
        p->Mostrar_ropa(true);
        const Ropa_cv *last = p->closet()->ropa(p->closet()->Largo_ropa - 1);
        QVERIFY(last->shadowPending());
        p->closet()->Barra_ropa_sb->setValue(p->closet()->Barra_ropa_sb->maximum());
        QVERIFY(!last->shadowPending());
        QCOMPARE(frame(last), kLight);
    }
};

VESTORIA_TEST(TestDeleteGarment)
#include "tst_delete_garment.moc"
