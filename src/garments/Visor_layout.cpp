// The garment editor's controls: their places in window coordinates, their looks
// and the binding of their events.

#include "Visor.h"

#include "shared/ui/Controls.h"
#include "shared/ui/TextArea.h"
#include "shared/ui/WindowLayout.h"
#include "shared/Backdrop.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/Looks.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// The brown shared by the Bright and Contrast captions and by the small adjustment buttons, so the
// whole row under the preview reads as one.
const QColor captionColour(119, 97, 70);

// Places the control at a rectangle given in window coordinates and hands the same pointer back,
// so that creating, placing and storing a control fit in one expression.
template <class W>
W *placed(W *control, const QRect &window)
{
    vst::layout::place(control, window);
    return control;
}

// Text is shown as plain text, never as rich text, and vertical centring is always added to the
// horizontal alignment the caller passes.
QLabel *label(QWidget *container, const QRect &r, const QString &text, Qt::Alignment align, const QFont &f,
              const QColor &colour = Qt::black)
{
    auto *l = placed(new QLabel(text, container), r);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(align | Qt::AlignVCenter);
    l->setFont(f);
    looks::setTextColour(l, colour);
    return l;
}

// The small captions under the preview that act as buttons.
QLabel *adjustment(QWidget *container, const QRect &r, const QString &text, Qt::Alignment align, bool sign)
{
    // `sign` picks inaiMathi(14, true) for the one-character "+" and "-" captions; the worded
    // captions "Reset" and "Rotate" use the plain inaiMathi().
    return label(container, r, text, align, sign ? looks::inaiMathi(14, true) : looks::inaiMathi(), captionColour);
}

BevelButton *bevel(QWidget *container, const QRect &r, const QString &caption)
{
    auto *b = placed(new BevelButton(caption, container), r);
    b->setFont(looks::handwriting());
    return b;
}

// Season boxes start ticked and take no keyboard focus; because bindEvents connects `toggled` only
// after CreateControls, this initial setChecked(true) runs no season Action.
QCheckBox *checkBox(QWidget *container, const QRect &r, const QString &caption)
{
    auto *c = placed(new QCheckBox(caption, container), r);
    c->setFont(looks::handwriting());
    c->setChecked(true);
    c->setFocusPolicy(Qt::NoFocus);
    return c;
}

} // namespace

// bindEvents must come after CreateControls because it connects to the control pointers that
// CreateControls fills in.
Visor::Visor()
{
    vst::layout::setUpFixedWindow(this, QStringLiteral("Viewer"), QSize(designWidth, designHeight));
    setWindowBackdrop(this, QColor(240, 216, 166), nullptr);
    vst::layout::setWindowContent(this);
    CreateControls();
    bindEvents();
}

// Creation order is stacking order, because later siblings lie above earlier ones; this is why the
// shadows, the hint under the preview and the note over it are made in the order they are.
void Visor::CreateControls()
{
    // The shadows first, so that they lie beneath what they belong to.
    const QRect shadows[] = {{187, 537, 125, 55}, {362, 537, 125, 55}, {187, 607, 300, 30}, {187, 372, 300, 25},
                             {187, 420, 300, 70}, {193, 502, 15, 15},  {293, 502, 15, 15},  {408, 502, 15, 15}};
    // Each shadow is its control's rectangle moved 7 px right and down; for example, {187, 537}
    // lies under the Camera button at {180, 530}. The last three are 15 by 15 squares under the
    // season boxes' ticks, and shadow i is stored at Sombra_cv[i] from shadows[i - 1].
    for (int i = 1; i <= 8; ++i) {
        auto *s = placed(new visor::Sombra_cv(i, this), shadows[i - 1]);
        s->Redonda = false;
        s->open();
        Sombra_cv[i] = s;
    }

    // The dark preview panel spans x 157 to 500; Rectangle1, made after it and spanning x 0 to
    // 160, lies over its first 3 px.
    Rectangle2 = placed(new Rectangulo(this), QRect(157, 0, 343, 340));
    Rectangle2->FillColor = QColor(37, 29, 16);
    Rectangle2->BorderWidth = 0;

    Rectangle1 = placed(new PatternCanvas(this), QRect(0, 0, 160, 340));
    // When tramachica() gives no picture, the left panel is left without a backdrop.
    if (const vst::Picture *trama = tramachica())
        Rectangle1->setBackdrop(*trama);

    Mensaje_fondo_txt = label(Rectangle2, QRect(277, 111, 110, 118),
                              QStringLiteral("Drag and drop\n the Photo here,\n or use the camera,\n or open a file"),
                              Qt::AlignHCenter, looks::handwriting(), QColor(255, 233, 182));
    Mensaje_fondo_txt->setWordWrap(true);
    Mensaje_fondo_txt->setEnabled(false);

    // This is the 300 by 300 preview, made after the hint so that a picture covers it; Foto_nueva
    // later moves it to the intake's preview rectangle. It takes focus only by click, not by Tab,
    // and shows no focus ring on macOS.
    Cargador = placed(new vst::BackdropCanvas(Rectangle2), QRect(180, 20, 300, 300));
    Cargador->setFocusPolicy(Qt::ClickFocus);
    Cargador->setAttribute(Qt::WA_MacShowFocusRect, false);

    // The note covers the bottom 70 px of the preview (y 250 to 320) and sits above it because it
    // is made later. It is hidden until showUnshownNote gives it text.
    Aviso_foto_txt = label(Rectangle2, QRect(180, 250, 300, 70), QString(), Qt::AlignHCenter,
                           looks::handwriting(), QColor(255, 233, 182));
    Aviso_foto_txt->setWordWrap(true);
    Aviso_foto_txt->setAutoFillBackground(true);
    Aviso_foto_txt->setBackgroundRole(QPalette::Window);
    {
        // The note's background is filled with the panel's own dark colour so that its text stays
        // readable over the placeholder.
        QPalette shade = Aviso_foto_txt->palette();
        shade.setColor(QPalette::Window, QColor(37, 29, 16));
        Aviso_foto_txt->setPalette(shade);
    }
    Aviso_foto_txt->hide();

    nombre_txt = placed(new QLineEdit(this), QRect(180, 365, 300, 25));
    nombre_txt->setAlignment(Qt::AlignHCenter);
    nombre_txt->setFont(looks::handwriting(14, true));
    looks::setBaseColour(nombre_txt, QColor(255, 246, 219));
    nombre_txt->setAcceptDrops(false); // a drop anywhere on the editor is the window's

    notas_txt = placed(new TextArea(this), QRect(180, 413, 300, 70));
    notas_txt->setFont(looks::handwriting());
    looks::setBaseColour(notas_txt, QColor(255, 246, 220));
    notas_txt->setAcceptDrops(false);

    StaticText2 =
        label(this, QRect(185, 344, 94, 20), QStringLiteral("Cloth name"), Qt::AlignLeft, looks::handwriting());
    StaticText3 = label(this, QRect(185, 394, 100, 20), QStringLiteral("Notes"), Qt::AlignLeft, looks::handwriting());

    // The four bottom buttons are 75 px wide each and sit side by side: Clean at 180, Delete at
    // 255, Modify at 330 and Add at 405. Together they fill x 180 to 480, which matches the third
    // shadow.
    Borrar = bevel(this, QRect(255, 600, 75, 30), QStringLiteral("Delete"));
    modificar = bevel(this, QRect(330, 600, 75, 30), QStringLiteral("Modify"));
    Agregar = bevel(this, QRect(405, 600, 75, 30), QStringLiteral("Add"));

    Verano_chk = checkBox(this, QRect(189, 495, 90, 20), QStringLiteral("Summer"));
    Media_chk = checkBox(this, QRect(290, 495, 90, 20), QStringLiteral("Mid season"));
    Invierno_chk = checkBox(this, QRect(405, 495, 75, 20), QStringLiteral("Winter"));

    Limpiar_btn = bevel(this, QRect(180, 600, 75, 30), QStringLiteral("Clean"));
    Open_btn = bevel(this, QRect(355, 530, 125, 55), QStringLiteral("Open file"));

    // The closet photo is centred in the 160 px left panel: 15 + 130 + 15.
    Foto_placard = placed(new vst::BackdropCanvas(Rectangle1), QRect(15, 105, 130, 130));

    Modelo_cv = placed(new vst::BackdropCanvas(this), QRect(0, 349, 168, 310));
    if (const vst::Picture *model = voluptuosidad_mini())
        Modelo_cv->setBackdrop(*model);

    // Oval corners as large as the 20 by 20 control make the colour swatch a circle.
    Ropa_color_visor = placed(new RoundRect(this), QRect(320, 547, 20, 20));
    Ropa_color_visor->OvalWidth = 20;
    Ropa_color_visor->OvalHeight = 20;
    Ropa_color_visor->BorderWidth = 1;
    Ropa_color_visor->BorderColor = Qt::black;
    Ropa_color_visor->FillColor = QColor(241, 216, 165);

    const struct {
        QRect r;
        const char *text;
    } titles[] = {{{242, 322, 50, 15}, "Bright"}, {{337, 322, 56, 15}, "Contrast"}};
    for (int i = 1; i <= 2; ++i) {
        auto *t = placed(new visor::Titulos(i, Rectangle2), titles[i - 1].r);
        t->setText(QString::fromLatin1(titles[i - 1].text));
        t->setTextFormat(Qt::PlainText);
        t->setAlignment(Qt::AlignCenter);
        t->setFont(looks::inaiMathi());
        looks::setTextColour(t, captionColour);
        Titulos[i] = t;
    }

    // The row at y 322 runs from left to right: Rotate, Bright with its - and +, Contrast with its
    // - and +, and then Reset, which ends at 480, the preview's right edge.
    Reset = adjustment(Rectangle2, QRect(445, 322, 35, 15), QStringLiteral("Reset"), Qt::AlignRight, false);
    Contraste_mas_btn = adjustment(Rectangle2, QRect(408, 322, 15, 15), QStringLiteral("+"), Qt::AlignHCenter, true);
    Brillo_mas_btn = adjustment(Rectangle2, QRect(305, 322, 15, 15), QStringLiteral("+"), Qt::AlignHCenter, true);
    Contraste_menos_btn = adjustment(Rectangle2, QRect(392, 322, 15, 15), QStringLiteral("-"), Qt::AlignHCenter, true);
    Brillo_menos_btn = adjustment(Rectangle2, QRect(288, 322, 15, 15), QStringLiteral("-"), Qt::AlignHCenter, true);
    Rotar_btn = adjustment(Rectangle2, QRect(180, 322, 38, 15), QStringLiteral("Rotate"), Qt::AlignLeft, false);

    // Star i sits at x 367 + 20 * i: star 1 at 387 and star 5 at 467, each 12 px wide with 8 px
    // gaps. When estrella_hueca() gives nothing, the star has no backdrop.
    for (int i = 1; i <= 5; ++i) {
        auto *star = new visor::Estrella_cv(i, this);
        if (const vst::Picture *hollow = estrella_hueca())
            star->setBackdrop(*hollow);
        placed(star, QRect(367 + 20 * i, 348, 12, 12));
        Estrella_cv[i] = star;
    }

    // The right-aligned "Preference" caption ends at x 380, just before the first star at 387.
    Score_btn =
        label(this, QRect(305, 344, 75, 20), QStringLiteral("Preference"), Qt::AlignRight, looks::handwriting());
    Camara_btn = bevel(this, QRect(180, 530, 125, 55), QStringLiteral("Camera"));
}

void Visor::bindEvents()
{
    connect(nombre_txt, &QLineEdit::textChanged, this, &Visor::nombre_txt_TextChange);
    connect(notas_txt, &QPlainTextEdit::textChanged, this, &Visor::notas_txt_TextChange);
    connect(Borrar, &QPushButton::clicked, this, &Visor::Borrar_Action);
    connect(modificar, &QPushButton::clicked, this, &Visor::modificar_Action);
    connect(Agregar, &QPushButton::clicked, this, &Visor::Agregar_Action);
    // A season box's Action comes with every change of its value.
    connect(Verano_chk, &QCheckBox::toggled, this, &Visor::Verano_chk_Action);
    connect(Media_chk, &QCheckBox::toggled, this, &Visor::Media_chk_Action);
    connect(Invierno_chk, &QCheckBox::toggled, this, &Visor::Invierno_chk_Action);
    connect(Limpiar_btn, &QPushButton::clicked, this, &Visor::Limpiar_btn_Action);
    connect(Open_btn, &QPushButton::clicked, this, &Visor::Open_btn_Action);
    connect(Camara_btn, &QPushButton::clicked, this, &Visor::Camara_btn_Action);
    connect(ControlEvents::of(Ropa_color_visor), &ControlEvents::mouseDown, this,
            [this] { Ropa_color_visor_MouseDown(); });

    // These handlers return a bool, and the lambdas below drop it because mouseDown carries no
    // result.
    const std::pair<QLabel *, bool (Visor::*)()> buttons[] = {
        {Reset, &Visor::Reset_MouseDown},
        {Brillo_mas_btn, &Visor::Brillo_mas_btn_MouseDown},
        {Brillo_menos_btn, &Visor::Brillo_menos_btn_MouseDown},
        {Contraste_mas_btn, &Visor::Contraste_mas_btn_MouseDown},
        {Contraste_menos_btn, &Visor::Contraste_menos_btn_MouseDown},
        {Rotar_btn, &Visor::Rotar_btn_MouseDown},
        {Score_btn, &Visor::Score_btn_MouseDown},
    };
    for (const auto &[control, handler] : buttons) {
        ControlEvents *e = ControlEvents::of(control);
        // The handler is copied into `h` because a structured binding cannot be captured by name
        // before C++20.
        connect(e, &ControlEvents::mouseDown, this, [this, h = handler] { (this->*h)(); });
        connect(e, &ControlEvents::mouseEnter, this, &Visor::pointerEnter);
        connect(e, &ControlEvents::mouseExit, this, &Visor::pointerExit);
    }
    // Each star's click passes its own stored index, 1 to 5, not a loop counter.
    for (const auto &[index, star] : Estrella_cv) {
        ControlEvents *e = ControlEvents::of(star);
        connect(e, &ControlEvents::mouseDown, this, [this, i = index] { Estrella_cv_MouseDown(i); });
        connect(e, &ControlEvents::mouseEnter, this, &Visor::pointerEnter);
        connect(e, &ControlEvents::mouseExit, this, &Visor::pointerExit);
    }
}
