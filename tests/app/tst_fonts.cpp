#include "TestMain.h"
#include "Waits.h"
#include "WardrobeFixture.h"

#include "app/Inicio.h"
#include "garments/Camara_quartz.h"
#include "garments/Selector_color.h"
#include "garments/Visor.h"
#include "shared/BuiltinPictures.h"
#include "shared/Calendar.h"
#include "shared/Looks.h"
#include "shared/Mensajecito.h"
#include "shared/Problema.h"
#include "wardrobes/Bienvenida.h"
#include "wardrobes/Editor_guardarropas.h"
#include "wardrobes/Regalito.h"
#include "wardrobes/Sex.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>

namespace {

// Draws a text as the control would, aligned in its text area but not clipped to
// it, and counts the inked pixels that fall outside the area: what the control cuts.
int inkOutside(const QFont &font, const QRect &area, int flags, const QString &text)
{
    const int margin = 60;
    QImage canvas(area.size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setFont(font);
    p.setPen(Qt::black);
    const QRect inside(QPoint(margin, margin), area.size());
    p.drawText(inside, flags | Qt::TextDontClip, text);
    p.end();
    int outside = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (qAlpha(canvas.pixel(x, y)) > 96 && !inside.contains(x, y))
                ++outside;
    return outside;
}

// The controls of a window whose text does not fit them, as "name: text".
QStringList cutTexts(QWidget *window)
{
    QStringList cut;
    const auto describe = [](const QWidget *w, const QString &text) {
        return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
            + QStringLiteral(": ") + text;
    };
    const auto labels = window->findChildren<QLabel *>();
    for (QLabel *l : labels) {
        if (!l->isVisibleTo(window) || l->text().isEmpty() || l->wordWrap() || l->textFormat() == Qt::RichText
            || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())))
            continue;
        const QRect area = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        if (inkOutside(l->font(), area, int(l->alignment()), l->text()) > 0)
            cut << describe(l, l->text());
    }
    const auto fields = window->findChildren<QLineEdit *>();
    for (QLineEdit *f : fields) {
        if (!f->isVisibleTo(window) || f->text().isEmpty() || f->echoMode() != QLineEdit::Normal)
            continue;
        // Where the field draws its text: inside its frame and its two-pixel margins.
        QStyleOptionFrame option;
        option.initFrom(f);
        option.rect = f->contentsRect();
        option.lineWidth = f->hasFrame() ? f->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, f) : 0;
        const QRect area = f->style()->subElementRect(QStyle::SE_LineEditContents, &option, f).adjusted(2, 1, -2, -1);
        const int flags = int((f->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
        if (inkOutside(f->font(), area, flags, f->text()) > 0)
            cut << describe(f, f->text());
    }
    const auto buttons = window->findChildren<QPushButton *>();
    for (QPushButton *b : buttons) {
        if (!b->isVisibleTo(window) || b->text().isEmpty() || !b->icon().isNull())
            continue;
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        const QRect area = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
        if (inkOutside(b->font(), area, Qt::AlignCenter | Qt::TextShowMnemonic, b->text()) > 0)
            cut << describe(b, b->text());
    }
    return cut;
}

} // namespace

// Every family the windows name has its free substitute, and at the sizes the
// windows use it no fixed-size label, field or button cuts its text.
class TestFonts : public QObject {
    Q_OBJECT
    WardrobeFixture f;

    // Shows a window, checks it, and leaves a picture of it when asked to
    // (VESTORIA_SCREENSHOTS names a folder).
    void check(QWidget *window, const QString &name)
    {
        window->show();
        QVERIFY(vst::test::waitForExposed(window));
        const QString shots = qEnvironmentVariable("VESTORIA_SCREENSHOTS");
        if (!shots.isEmpty())
            window->grab().save(shots + QLatin1Char('/') + name + QStringLiteral(".png"));
        const QStringList cut = cutTexts(window);
        QVERIFY2(cut.isEmpty(), qPrintable(name + QStringLiteral(" cuts ") + cut.join(QStringLiteral(" | "))));
    }

private slots:
    void init()
    {
        f.start(4);
    }
    void cleanup() { f.finish(); }

    void everyFamilyHasAFreeSubstitute_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("handwriting") << looks::handwritingFamily;
        QTest::newRow("captions") << looks::inaiMathiFamily;
        QTest::newRow("System") << QStringLiteral("System");
        QTest::newRow("Geneva") << QStringLiteral("Geneva");
    }
    void everyFamilyHasAFreeSubstitute()
    {
        QFETCH(QString, family);
        const QStringList substitutes = QFont::substitutes(family);
        QVERIFY2(!substitutes.isEmpty(), qPrintable(family));
        // The substitute is installed and is what a control of that family gets.
        QVERIFY2(QFontDatabase::hasFamily(substitutes.front()), qPrintable(substitutes.front()));
        QCOMPARE(QFontInfo(QFont(family)).family().toLower(), substitutes.front().toLower());
    }

    void mainWindow()
    {
        Principal *p = f.open();
        QVERIFY(p);
        QCOMPARE(p->outfit()->Modificado_txt->text(), QStringLiteral("12/12/2026"));
        check(p, QStringLiteral("principal"));
    }

    void wardrobeWindows()
    {
        Principal *p = f.open();
        QVERIFY(p);
        Sex *s = vst::win<Sex>();
        s->Event_Activate();
        check(s, QStringLiteral("sex"));
        s->close();
        check(vst::win<Editor_guardarropas>(), QStringLiteral("editor_guardarropas"));
        vst::win<Editor_guardarropas>()->close();
        check(vst::win<Bienvenida>(), QStringLiteral("bienvenida"));
        vst::win<Bienvenida>()->close();
        check(vst::win<Regalito>(), QStringLiteral("regalito"));
    }

    // A desktop with larger text does not make the fixed-size controls cut theirs.
    void desktopTextSizeDoesNotMatter()
    {
        const QFont desktop = QApplication::font();
        QFont large = desktop;
        large.setPixelSize(17);
        QApplication::setFont(large);
        Principal *p = f.open();
        QVERIFY(p);
        check(vst::win<Editor_guardarropas>(), QStringLiteral("editor_guardarropas_large"));
        vst::win<Editor_guardarropas>()->close();
        check(vst::win<Visor>(), QStringLiteral("visor_large"));
        QApplication::setFont(desktop);
    }

    void garmentWindows()
    {
        QVERIFY(f.open());
        check(vst::win<Visor>(), QStringLiteral("visor"));
        check(vst::win<Selector_color>(), QStringLiteral("selector_color"));
        check(vst::win<Camara_quartz>(), QStringLiteral("camara_quartz"));
    }

    void sharedWindows()
    {
        Principal *p = f.open();
        QVERIFY(p);
        check(vst::win<Calendar>(), QStringLiteral("calendar"));
        vst::win<Calendar>()->close();
        check(Problema::showOver(p, QStringLiteral("The picture for the mail could not be written.")),
              QStringLiteral("problema"));
        vst::win<Problema>()->close();
        Mensajecito *note = Mensajecito::showCentred(QStringLiteral("Placard changed"), p);
        note->Reloj->stop(); // it stays until it has been looked at
        check(note, QStringLiteral("mensajecito"));
        Inicio *splash = vst::win<Inicio>();
        splash->Reloj_comienzo->stop(); // the picture only, not the start-up
        splash->Open();
        check(splash, QStringLiteral("inicio"));
    }
};

VESTORIA_TEST(TestFonts)
#include "tst_fonts.moc"
