/*
 * Tests Sex, the sheet that switches the current wardrobe. openSheet hides the main window's
 * content and shows the sheet, as its caller does. A click on one of six buttons (keys 1 to 6)
 * makes that wardrobe current and saves guardarropa_fk. The same click retitles the main window,
 * resets the placard pointer to 0, closes the sheet and shows the content again. Other tests check
 * the labels, the smallIcon scaling, that no key chooses or cancels, and the editor button's
 * fallback when no wardrobe is set.
 */
#include "WardrobeWindows.h"

#include "TestMain.h"
#include "garments/Visor.h"
#include "shared/BackdropCanvas.h"
#include "shared/BuiltinPictures.h"
#include "wardrobes/Editor_guardarropas.h"
#include "wardrobes/Sex.h"

#include <QLabel>

class TestSwitcher : public QObject {
    Q_OBJECT
    WardrobeWindows w;

    // Event_Activate is called directly after show, so the labels it fills are ready for the
    // checks that follow at once.
    Sex *openSheet()
    {
        w.main->Contenedor_cv->setVisible(false); // as the "Wardrobes" button does
        Sex *s = vst::win<Sex>();
        s->show();
        s->Event_Activate();
        return s;
    }

private slots:
    void init() { w.start(1); }
    void cleanup() { w.stop(); }

    void labelsNameEachWardrobeByItsKey()
    {
        // One name with spaces around it and one empty name show how labels treat each.
        w.exec(QStringLiteral("UPDATE guardarropas SET nombre=? WHERE guardarropa_pk='5'"), {QStringLiteral("  Office ")});
        w.exec(QStringLiteral("UPDATE guardarropas SET nombre=? WHERE guardarropa_pk='3'"), {QString()});
        Sex *s = openSheet();
        QCOMPARE(s->Guardarropa_nombre_txt[1]->text(), QStringLiteral("Men - First Wardrobe"));
        // An empty name gives an empty label; no default text is put in its place.
        QCOMPARE(s->Guardarropa_nombre_txt[3]->text(), QString());
        QCOMPARE(s->Guardarropa_nombre_txt[4]->text(), QStringLiteral("Women - First Wardrobe"));
        QCOMPARE(s->Guardarropa_nombre_txt[5]->text(), QStringLiteral("Office"));
        QCOMPARE(s->size(), QSize(980, 500));
        QCOMPARE(s->Hombre_segundo->geometry(), QRect(350, 100, 60, 100));
    }

    void smallIconKeepsTheModelsProportions()
    {
        QImage model(336, 600, QImage::Format_ARGB32);
        model.fill(Qt::red);
        // Scale is min(60 / 336, 100 / 600) = 1/6, so the 336 by 600 model becomes 56 by 100
        // inside a 60 by 100 image.
        const QImage icon = Sex::smallIcon(model, QSize(60, 100));
        QCOMPARE(icon.size(), QSize(60, 100));
        QCOMPARE(qAlpha(icon.pixel(55, 50)), 255);
        // Columns 0 to 55 carry the red model; 56 to 59 stay transparent because the picture sits
        // against the left edge.
        QCOMPARE(qAlpha(icon.pixel(57, 50)), 0); // 56 wide, against the left edge
    }

    void choosingSwitchesTheWardrobe_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("sexo");
        QTest::newRow("woman's second") << 5 << QStringLiteral("M");
        QTest::newRow("man's third") << 3 << QStringLiteral("H");
        QTest::newRow("the current one again") << 1 << QStringLiteral("H");
    }
    void choosingSwitchesTheWardrobe()
    {
        QFETCH(int, key);
        QFETCH(QString, sexo);
        // A placard other than the first is chosen, so the reset to 0 after switching can be seen.
        QTest::mouseClick(w.main->closet()->placard_cv[3], Qt::LeftButton); // a placard other than the first
        QCOMPARE(w.main->closet()->Puntero_placard, 3);
        Sex *s = openSheet();
        // Index 0 is empty, so a wardrobe key indexes its button directly.
        QPushButton *buttons[] = {nullptr, s->Hombre_primero, s->Hombre_segundo, s->Hombre_tercero,
                                  s->Mujer_primero, s->Mujer_segundo, s->Mujer_segundo1};
        QTest::mouseClick(buttons[key], Qt::LeftButton);
        QCOMPARE(App().Guardarropa_id, key);
        QCOMPARE(App().Sexo, sexo);
        QCOMPARE(w.main->windowTitle(), QStringLiteral("Vestoria - ") + App().Guardarropa_nombre);
        // The one settings row on file must now hold the chosen key.
        QCOMPARE(w.onFile(QStringLiteral("select guardarropa_fk from configuracion")), QStringList{QString::number(key)});
        QCOMPARE(w.main->closet()->Puntero_placard, 0);
        QVERIFY(!vst::find<Sex>());
        QVERIFY(w.main->Contenedor_cv->isVisible()); // the content is back
        // The garment editor the main window made is not shown; it has the new
        // wardrobe's model drawing.
        Visor *editor = vst::find<Visor>();
        QVERIFY(editor);
        QVERIFY(editor->isHidden());
        // The man's and the woman's wardrobes each bring their own model picture to the editor.
        const vst::Picture *model = sexo == QStringLiteral("H") ? responsabilidad_mini() : voluptuosidad_mini();
        QCOMPARE(editor->Modelo_cv->backdrop().composed(), model->composed());
    }

    void failedSaveStillSwitchesAndCloses()
    {
        w.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON configuracion BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        Sex *s = openSheet();
        QTest::mouseClick(s->Mujer_primero, Qt::LeftButton);
        // The refused save is reported once, but the switch still happens and the sheet closes.
        QCOMPARE(w.fake->messages, QStringList{QStringLiteral("¡ERROR! ¡No se pudo actualizar la configuracion!")});
        QCOMPARE(w.main->windowTitle(), QStringLiteral("Vestoria - Women - First Wardrobe"));
        QVERIFY(!vst::find<Sex>());
    }

    // Only the six wardrobe buttons close the sheet: no key chooses or cancels.
    void keysChooseNothing_data()
    {
        // Key codes are stored as int, since the data column type is int and each one is turned
        // back into Qt::Key when sent.
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void keysChooseNothing()
    {
        QFETCH(int, key);
        Sex *s = openSheet();
        // If Editor_btn were the default button, Return or Enter would press it.
        QVERIFY(!s->Editor_btn->isDefault());
        QTest::keyClick(s, Qt::Key(key));
        // Lets any queued close or click run before the sheet is looked for.
        QCoreApplication::processEvents();
        QCOMPARE(vst::find<Sex>(), s);
        QVERIFY(s->isVisible());
        QVERIFY(!vst::find<Editor_guardarropas>());
        QCOMPARE(App().Guardarropa_id, 1);
        // The content stays hidden: nothing brought the main window back.
        QVERIFY(w.main->Contenedor_cv->isHidden());
    }

    void editorButtonWithoutAWardrobeActivatesTheWomansFirst()
    {
        // A sex code matching neither side, and a key outside the six.
        App().Sexo = QStringLiteral("*");
        App().Guardarropa_id = 9;
        Sex *s = openSheet();
        s->Editor_btn_Action();
        // The editor button falls back to wardrobe 4 before it opens the editor.
        QCOMPARE(App().Guardarropa_id, 4);
        Editor_guardarropas *e = vst::find<Editor_guardarropas>();
        QVERIFY(e && e->isVisible());
    }
};

VESTORIA_TEST(TestSwitcher)
#include "tst_switcher.moc"
