#include "TestMain.h"
#include "shared/BevelButton.h"
#include "shared/Looks.h"

#include <QTest>

class TestBevelButton : public QObject {
    Q_OBJECT

    // The darkest grey among the pixels of the middle of the button, where its
    // caption is drawn (the bevel's border is left out).
    static int darkestCaptionGrey(QWidget *button)
    {
        const QImage img = button->grab().toImage();
        int darkest = 255;
        for (int y = img.height() / 4; y < img.height() * 3 / 4; ++y)
            for (int x = img.width() / 6; x < img.width() * 5 / 6; ++x)
                darkest = std::min(darkest, qGray(img.pixel(x, y)));
        return darkest;
    }

private slots:
    // The windows give a button's caption one colour for every state (so that a
    // label keeps it when disabled); the button must still look disabled.
    void aDisabledButtonLooksDisabled()
    {
        QWidget window;
        window.resize(200, 60);
        auto *b = new BevelButton(QStringLiteral("MMMMMM"), &window);
        b->setGeometry(10, 10, 120, 30);
        b->setFont(looks::handwriting(16, true));
        looks::setTextColour(b, Qt::black);
        window.show();

        QCOMPARE(b->captionColour(), QColor(Qt::black));
        const int enabled = darkestCaptionGrey(b);
        QVERIFY2(enabled < 60, qPrintable(QString::number(enabled)));

        b->setEnabled(false);
        QVERIFY(b->captionColour() != QColor(Qt::black));
        const int disabled = darkestCaptionGrey(b);
        QVERIFY2(disabled > enabled + 60, qPrintable(QStringLiteral("%1 / %2").arg(enabled).arg(disabled)));

        // Enabled again, it looks as before.
        b->setEnabled(true);
        QCOMPARE(darkestCaptionGrey(b), enabled);
    }
};

VESTORIA_TEST(TestBevelButton)
#include "tst_bevelbutton.moc"
