#include "WardrobeWindows.h"

#include "TestMain.h"
#include "wardrobes/Editor_guardarropas.h"

#include <QLabel>
#include <QLineEdit>

class TestWardrobeEditor : public QObject {
    Q_OBJECT
    WardrobeWindows w;

    Editor_guardarropas *openEditor()
    {
        Editor_guardarropas *e = vst::win<Editor_guardarropas>();
        e->show();
        return e;
    }
    Editor_guardarropas::closet_cv *iconOf(Editor_guardarropas *e, int placard)
    {
        for (const auto &icon : e->closet_icons)
            if (icon && icon->Placard_id == placard)
                return icon;
        return nullptr;
    }
    QString visible(int wardrobe, int placard)
    {
        return w.onFile(QStringLiteral("SELECT visible FROM guardarropas_det WHERE guardarropa_fk=? AND placard_fk=?"),
                        {wardrobe, placard})
            .value(0);
    }

private slots:
    void init() { w.start(1); }
    void cleanup() { w.stop(); }

    void gridPositions_data()
    {
        QTest::addColumn<int>("own");
        QTest::addColumn<int>("other");
        QTest::addColumn<QPoint>("lastOwn");
        QTest::addColumn<QPoint>("firstOther");
        QTest::newRow("ten of its own") << 10 << 3 << QPoint(570, 80) << QPoint(30, 290);
        QTest::newRow("seventeen") << 17 << 3 << QPoint(390, 170) << QPoint(30, 290);
        QTest::newRow("twenty") << 20 << 3 << QPoint(570, 170) << QPoint(30, 380);
        QTest::newRow("none of the other sex") << 3 << 0 << QPoint(150, 80) << QPoint();
    }
    void gridPositions()
    {
        QFETCH(int, own);
        QFETCH(int, other);
        QFETCH(QPoint, lastOwn);
        QFETCH(QPoint, firstOther);
        std::vector<bool> rows(size_t(own), false);
        rows.insert(rows.end(), size_t(other), true);
        const auto at = editorGridPositions(rows, QRect(20, 70, 610, 480));
        QCOMPARE(at.size(), rows.size());
        QCOMPARE(at.front(), QPoint(30, 80));
        QCOMPARE(at[size_t(own - 1)], lastOwn);
        if (other)
            QCOMPARE(at[size_t(own)], firstOther);
    }

    void opensOverTheHiddenContentWithTheWardrobesPlacards()
    {
        w.exec(QStringLiteral("INSERT INTO ropa (placard_fk, guardarropa_fk, nombre) VALUES ('3','1','a'), ('3','1','b'), ('3','2','c')"));
        Editor_guardarropas *e = openEditor();
        QVERIFY(!w.main->Contenedor_cv->isVisible());
        QCOMPARE(int(e->closet_icons.size()), 40);
        QCOMPARE(e->Placares_cuenta, 17); // the man's sections
        QCOMPARE(e->nombre_guard_txt->text(), QStringLiteral("Men - First Wardrobe"));
        // The man's sections come first; the woman's start a row of their own.
        QCOMPARE(e->closet_icons.front()->Placard_id, 26);
        QCOMPARE(e->closet_icons.front()->mapTo(e, QPoint(0, 0)), QPoint(30, 80));
        QCOMPARE(e->closet_icons[17]->mapTo(e, QPoint(0, 0)), QPoint(30, 290));
        int sweaters = -1;
        for (size_t i = 0; i < e->closet_icons.size(); ++i)
            if (e->closet_icons[i]->Placard_id == 3)
                sweaters = int(i);
        QCOMPARE(e->Cuenta_txt[size_t(sweaters)]->text(), QStringLiteral("2"));
        // Shown placards are opaque, hidden ones half see-through.
        QCOMPARE(iconOf(e, 3)->backdrop().maskGrey(25, 25), 0);
        QCOMPARE(iconOf(e, 40)->backdrop().maskGrey(25, 25), 128);
    }

    void clickTogglesAndSavesAtOnce()
    {
        Editor_guardarropas *e = openEditor();
        QTest::mouseClick(iconOf(e, 40), Qt::LeftButton);
        QCOMPARE(visible(1, 40), QStringLiteral("1"));
        QCOMPARE(e->Placares_cuenta, 18);
        QCOMPARE(iconOf(e, 40)->backdrop().maskGrey(25, 25), 0);
        QTest::mouseClick(iconOf(e, 40), Qt::LeftButton);
        QCOMPARE(visible(1, 40), QStringLiteral("0"));
        QCOMPARE(e->Placares_cuenta, 17);
    }

    void hidingEverythingResetsThisWardrobeOnly()
    {
        w.exec(QStringLiteral("UPDATE guardarropas_det SET visible='1' WHERE guardarropa_fk='2' AND placard_fk='40'"));
        Editor_guardarropas *e = openEditor();
        QTest::mouseClick(iconOf(e, 40), Qt::LeftButton); // shown
        for (const auto &icon : e->closet_icons)
            if (icon->Marcado)
                QTest::mouseClick(icon, Qt::LeftButton);
        QCOMPARE(e->Placares_cuenta, 0);
        QTest::mouseClick(e->Salir_btn, Qt::LeftButton);
        QVERIFY(!vst::find<Editor_guardarropas>());
        QCOMPARE(w.onFile(QStringLiteral("SELECT count(*) FROM guardarropas_det d, placard p WHERE d.placard_fk=p.placard_pk "
                                         "AND d.guardarropa_fk='1' AND d.visible<>p.hombre")),
                 QStringList{QStringLiteral("0")});
        QCOMPARE(visible(2, 40), QStringLiteral("1")); // another wardrobe untouched
        QVERIFY(w.main->Contenedor_cv->isVisible());
    }

    void oneShownPlacardIsKept()
    {
        Editor_guardarropas *e = openEditor();
        for (const auto &icon : e->closet_icons)
            if (icon->Marcado && icon->Placard_id != 5)
                QTest::mouseClick(icon, Qt::LeftButton);
        e->close();
        QCOMPARE(w.onFile(QStringLiteral("SELECT placard_fk FROM guardarropas_det WHERE guardarropa_fk='1' AND visible='1'")),
                 QStringList{QStringLiteral("5")});
    }

    void renamingRetitlesAtOnceAndSavesOnClosing()
    {
        Editor_guardarropas *e = openEditor();
        e->nombre_guard_txt->clear();
        QTest::keyClicks(e->nombre_guard_txt, QStringLiteral("  Weekend "));
        QCOMPARE(App().Guardarropa_nombre, QStringLiteral("Weekend"));
        QCOMPARE(w.main->windowTitle(), QStringLiteral("Vestoria - Weekend"));
        QCOMPARE(w.onFile(QStringLiteral("SELECT nombre FROM guardarropas WHERE guardarropa_pk='1'")),
                 QStringList{QStringLiteral("Men - First Wardrobe")});
        e->reject(); // Escape
        QCOMPARE(w.onFile(QStringLiteral("SELECT nombre FROM guardarropas WHERE guardarropa_pk='1'")),
                 QStringList{QStringLiteral("Weekend")});
        QVERIFY(w.main->Contenedor_cv->isVisible()); // never left blank
    }

    void noWardrobeChosenDoesNotFail()
    {
        App().Guardarropa_id = 0;
        App().Sexo = QStringLiteral("*");
        Editor_guardarropas *e = openEditor();
        QCOMPARE(int(e->closet_icons.size()), 0);
        e->close();
        QVERIFY(!vst::find<Editor_guardarropas>());
        QCOMPARE(w.onFile(QStringLiteral("SELECT count(*) FROM guardarropas_det WHERE visible='1'")),
                 QStringList{QStringLiteral("120")}); // 3 × 17 + 3 × 23, as seeded
    }
};

VESTORIA_TEST(TestWardrobeEditor)
#include "tst_wardrobe_editor.moc"
