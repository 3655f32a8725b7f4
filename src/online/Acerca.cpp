/*
 * Builds the fixed 600 by 600 About window: a patterned panel starting 196 pixels in holds the
 * right-aligned texts and the logo, and the model drawing sits partly off the window's left edge.
 * Four of the controls act as links: the pointer turns to a hand over them and a press opens the
 * product's or the artist's site. Open() centres the window, picks the model drawing from the
 * running application's sex code and appends the version to the notice.
 */
#include "Acerca.h"

#include "core/Vestoria.h"
#include "platform/Seams.h"
#include "platform/Settings.h"
#include "shared/Links.h"
#include "shared/BackdropCanvas.h"
#include "shared/BuiltinPictures.h"
#include "shared/Looks.h"
#include "shared/SexCode.h"
#include "shared/ui/Controls.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>

namespace {

const QColor deepInk(37, 29, 16);
const QColor artInk(56, 52, 45);
const QColor noticeInk(54, 47, 34);
// Fondo_trama's place in the window: the labels inside it are given in window coordinates.
const QPoint panel(196, 0);

// The layout's sizes are pixel sizes, for which its boxes are made; where the
// typeface at hand is wider than the one they were made for, the size comes down
// until every line fits its box.
QFont fitted(QFont f, int size, const QString &text, const QSize &box)
{
    // Size 0 is the system's size for text.
    f.setPixelSize(size > 0 ? size : QFontInfo(QApplication::font()).pixelSize());
    // Each line is measured on its own: it must fit the width, and the line spacing times the line
    // count must fit the height. For example, three lines in a 50-pixel box with a spacing of 17
    // need 51, so the size steps down. The lowest size tried is 9, and a font that fits at no size
    // is left at 9. A starting size of 8 or less is returned untried.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int px = f.pixelSize(); px > 8; --px) {
        f.setPixelSize(px);
        const QFontMetrics m(f);
        bool fits = m.lineSpacing() * lines.size() <= box.height();
        for (const QString &line : lines)
            fits = fits && m.horizontalAdvance(line) <= box.width();
        if (fits)
            break;
    }
    return f;
}

QLabel *label(QWidget *panelCanvas, const char *name, const QRect &window, const QString &text, int size,
              const QColor &colour)
{
    auto *l = new QLabel(text, panelCanvas);
    l->setObjectName(QLatin1String(name));
    // The rectangle is in window coordinates and is moved into the panel's coordinates. For
    // example, x 383 becomes 187.
    l->setGeometry(window.translated(-panel));
    // Plain text, so no markup in the text is interpreted.
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignRight | Qt::AlignTop);
    l->setFont(fitted(looks::inaiMathi(), size, text, window.size()));
    looks::setTextColour(l, colour);
    return l;
}

} // namespace

QUrl Acerca::productSite()
{
    return vst::settings::makerUrl();
}

QUrl Acerca::artistSite()
{
    return QUrl(QStringLiteral("http://www.nerelia-ombrosa.example/"));
}

Acerca::Acerca()
{
    setWindowTitle(QStringLiteral("About Vestoria"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setFixedSize(600, 600);
    looks::setBackColour(this, QColor(240, 216, 166));

    Fondo_trama = new PatternCanvas(this);
    Fondo_trama->setObjectName(QStringLiteral("Fondo_trama"));
    // At x 196 and 404 wide, the panel reaches the window's right edge at 600.
    Fondo_trama->setGeometry(QRect(panel, QSize(404, 601)));
    if (const vst::Picture *trama = tramachica())
        Fondo_trama->setBackdrop(*trama);

    // The label shows only the product site's host, not the full address.
    www_txt = label(Fondo_trama, "www_txt", {383, 555, 176, 18}, productSite().host(), 14, deepInk);
    arte_txt = label(Fondo_trama, "arte_txt", {359, 395, 200, 32}, QStringLiteral("Art drawings from"), 24, artInk);
    Ombrosa_txt = label(Fondo_trama, "Ombrosa_txt", {424, 431, 135, 47}, QStringLiteral("Ombrosa"), 30, artInk);
    Nerelia_txt = label(Fondo_trama, "Nerelia_txt", {359, 496, 200, 35}, QStringLiteral("Nerelia"), 30, artInk);
    by_txt = label(Fondo_trama, "by_txt", {524, 464, 35, 41}, QStringLiteral("by"), 24, artInk);

    Modelo_cv = new vst::BackdropCanvas(this);
    Modelo_cv->setObjectName(QStringLiteral("Modelo_cv"));
    // A child of the window rather than the panel: starting at x -146, only its right 190 pixels
    // show, ending just before the panel at 196.
    Modelo_cv->setGeometry(-146, 155, 336, 599);
    // The woman's drawing is shown until Open() calls showWardrobeModel().
    if (const vst::Picture *model = voluptuosidad())
        Modelo_cv->setBackdrop(*model);

    Logo_cv = new vst::BackdropCanvas(Fondo_trama);
    Logo_cv->setObjectName(QStringLiteral("Logo_cv"));
    Logo_cv->setGeometry(QRect(301, 31, 262, 139).translated(-panel));
    if (const vst::Picture *logo = marca_para_mascara())
        Logo_cv->setBackdrop(*logo);

    // The text ends in "Version " so that Open() can append the version. Size 0 takes the system's
    // text size, which fitted() then shrinks to the box.
    Copyright_txt = label(Fondo_trama, "Copyright_txt", {329, 182, 230, 50},
                          QStringLiteral("\u00A9 2026 Vestoria Makers\nAll rights reserved.\nVersion "), 0,
                          noticeInk);
    gracias_txt1 = label(Fondo_trama, "gracias_txt1", {405, 253, 154, 129},
                         QStringLiteral("Special thanks to:\n\nAmaia Lorente\nTobias Wren\nIlse Marchetti\n"
                                        "Rafael Quintas\nMei Okonkwo\nJonas Albreda"),
                         0, deepInk);

    bindLink(www_txt, &Acerca::www_txt_MouseEnter, &Acerca::www_txt_MouseExit, &Acerca::www_txt_MouseDown);
    bindLink(Logo_cv, &Acerca::Logo_cv_MouseEnter, &Acerca::Logo_cv_MouseExit, &Acerca::Logo_cv_MouseDown);
    bindLink(Ombrosa_txt, &Acerca::Ombrosa_txt_MouseEnter, &Acerca::Ombrosa_txt_MouseExit,
             &Acerca::Ombrosa_txt_MouseDown);
    bindLink(Nerelia_txt, &Acerca::Nerelia_txt_MouseEnter, &Acerca::Nerelia_txt_MouseExit,
             &Acerca::Nerelia_txt_MouseDown);
}

// The member pointers are captured in lambdas, and each connection has this window as its context,
// so Qt drops the connections when the window is destroyed. The value returned by the down handler
// is discarded.
void Acerca::bindLink(QWidget *control, void (Acerca::*enter)(), void (Acerca::*exit)(), bool (Acerca::*down)())
{
    ControlEvents *e = ControlEvents::of(control);
    connect(e, &ControlEvents::mouseEnter, this, [this, enter] { (this->*enter)(); });
    connect(e, &ControlEvents::mouseExit, this, [this, exit] { (this->*exit)(); });
    connect(e, &ControlEvents::mouseDown, this, [this, down] { (this->*down)(); });
}

void Acerca::Open()
{
    const QRect screen = vst::seams().mainScreen();
    // Example: on a 1920 by 1080 screen at 0,0 the window goes to 660,240.
    move(screen.x() + int((screen.width() - width()) / 2.0), screen.y() + int((screen.height() - height()) / 2.0));
    showWardrobeModel();
    Copyright_txt->setText(Copyright_txt->text() + App().LongVersion);
}

void Acerca::showWardrobeModel()
{
    const Vestoria *app = Vestoria::instance();
    // Without an application instance, the woman's drawing is used.
    const vst::Picture *model = app && sex_code::isMan(app->Sexo) ? responsabilidad() : voluptuosidad();
    // A missing picture leaves the drawing already shown.
    if (model)
        Modelo_cv->setBackdrop(*model);
}

// The links: the pointer becomes a hand over them, and a press opens the site.
void Acerca::www_txt_MouseEnter() { setCursor(Qt::PointingHandCursor); }
// The cursor is set on the whole window rather than on the control, and each Exit handler restores
// the arrow.
void Acerca::www_txt_MouseExit() { setCursor(Qt::ArrowCursor); }
bool Acerca::www_txt_MouseDown()
{
    links::open(productSite());
    // The returned false is dropped by the lambda in bindLink.
    return false;
}
void Acerca::Logo_cv_MouseEnter() { setCursor(Qt::PointingHandCursor); }
void Acerca::Logo_cv_MouseExit() { setCursor(Qt::ArrowCursor); }
bool Acerca::Logo_cv_MouseDown()
{
    links::open(productSite());
    return false;
}
void Acerca::Ombrosa_txt_MouseEnter() { setCursor(Qt::PointingHandCursor); }
void Acerca::Ombrosa_txt_MouseExit() { setCursor(Qt::ArrowCursor); }
bool Acerca::Ombrosa_txt_MouseDown()
{
    links::open(artistSite());
    return false;
}
void Acerca::Nerelia_txt_MouseEnter() { setCursor(Qt::PointingHandCursor); }
void Acerca::Nerelia_txt_MouseExit() { setCursor(Qt::ArrowCursor); }
bool Acerca::Nerelia_txt_MouseDown()
{
    links::open(artistSite());
    return false;
}
