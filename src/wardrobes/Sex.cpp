/*
 * A wardrobe switcher sheet over the main window shows six picture buttons. Three men's wardrobes
 * (keys 1 to 3) sit on a sand-coloured left half, three women's (4 to 6) on the dark right half,
 * each with a name label. Every activation of the window refills the labels from the database. A
 * wardrobe button makes its key current, loads and saves that wardrobe, points the main window at
 * it, refreshes the model drawing of each open window that has one, and closes the sheet. A button
 * below the visible part opens the wardrobe editor.
 */
#include "Sex.h"

#include "core/Vestoria.h"
#include "garments/Visor.h"
#include "online/Acerca.h"
#include "main_window/Principal.h"
#include "designer/Tienda.h"
#include "online/Blog.h"
#include "online/Clima.h"
#include "online/Cuentenos.h"
#include "platform/Seams.h"
#include "platform/Sheet.h"
#include "shared/BuiltinPictures.h"
#include "shared/Looks.h"
#include "shared/SexCode.h"
#include "shared/Sombra.h"
#include "wardrobes/Editor_guardarropas.h"
#include "wardrobes/WardrobeActivation.h"
#include "wardrobes/WardrobeStore.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

QPushButton *wardrobeButton(QWidget *parent, const QRect &geometry)
{
    QPushButton *b = looks::pictureButton(parent, geometry);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

void setIcon(QPushButton *b, const QImage &icon, Qt::Alignment corner)
{
    // The button shows its icon at its own size, in the given corner.
    QImage full(b->size(), QImage::Format_ARGB32_Premultiplied);
    full.fill(Qt::transparent);
    QPainter p(&full);
    // The icon is drawn at its own size, not scaled. Right-aligned, a 120-wide icon on a 170-wide
    // button starts at x 50; anything past the button's edges is cut off.
    const int x = corner & Qt::AlignRight ? b->width() - icon.width() : 0;
    p.drawImage(x, 0, icon);
    p.end();
    b->setIcon(QIcon(QPixmap::fromImage(full)));
    b->setIconSize(b->size());
}

QLabel *nameLabel(QWidget *parent, const QRect &geometry, const QString &text, const QColor &colour)
{
    return looks::nameLabel(parent, geometry, text, Qt::AlignCenter, colour);
}

// The window's model drawing follows the current wardrobe, when the window exists.
template <class Window>
void showWardrobeModel()
{
    if (Window *w = vst::find<Window>())
        w->showWardrobeModel();
}

} // namespace

QImage Sex::smallIcon(const QImage &model, const QSize &button)
{
    QImage icon(button, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    // A null or zero-height model gives a fully transparent icon, which also avoids dividing by
    // zero below.
    if (model.isNull() || model.height() == 0)
        return icon;
    // The width follows the model's proportions and is truncated. For example, a 340 by 600 model
    // on a 60 by 100 button gives 100 * 340 / 600 = 56.67, drawn 56 wide.
    const int w = int(double(button.height() * model.width()) / double(model.height()));
    QPainter p(&icon);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, 0, w, button.height()), model);
    return icon;
}

Sex::Sex()
{
    setWindowTitle(QStringLiteral("Sex"));
    setFixedSize(980, 500);
    looks::setBackColour(this, QColor(0x46, 0x3D, 0x2E));

    const QColor sand(0xF0, 0xD8, 0xA6), ink(0x25, 0x1D, 0x10);
    Fondo_oscuro = new QWidget(this);
    Fondo_oscuro->setGeometry(0, 0, 490, 500);
    looks::setBackColour(Fondo_oscuro, sand);

    // A missing picture gives a null image, which smallIcon turns into a transparent icon.
    auto composed = [](const vst::Picture *p) { return p ? p->composed() : QImage(); };

    // Sombra_cv keys count buttons in layout order (2 is the women's first, 4 the men's third).
    // The label keys are wardrobe keys instead.
    Sombra_cv[2] = Sombra::place(this, QRect(717, 107, 170, 300));
    Mujer_primero = wardrobeButton(this, QRect(710, 100, 170, 300));
    setIcon(Mujer_primero, composed(voluptuosidad_mini()), Qt::AlignRight);
    Sombra_cv[1] = Sombra::place(Fondo_oscuro, QRect(107, 107, 170, 300));
    Hombre_primero = wardrobeButton(Fondo_oscuro, QRect(100, 100, 170, 300));
    setIcon(Hombre_primero, composed(responsabilidad_mini()), Qt::AlignLeft);
    Guardarropa_nombre_txt[2] = nameLabel(Fondo_oscuro, QRect(289, 210, 180, 14), QStringLiteral("Second Wardrobe"), ink);
    Guardarropa_nombre_txt[1] = nameLabel(Fondo_oscuro, QRect(97, 412, 180, 14), QStringLiteral("First Wardrobe"), ink);
    Guardarropa_nombre_txt[4] = nameLabel(this, QRect(707, 412, 180, 14), QStringLiteral("First Wardrobe"), sand);
    Sombra_cv[3] = Sombra::place(Fondo_oscuro, QRect(357, 107, 60, 100));
    Hombre_segundo = wardrobeButton(Fondo_oscuro, QRect(350, 100, 60, 100));
    Sombra_cv[4] = Sombra::place(Fondo_oscuro, QRect(357, 307, 60, 100));
    Hombre_tercero = wardrobeButton(Fondo_oscuro, QRect(350, 300, 60, 100));
    Guardarropa_nombre_txt[5] = nameLabel(this, QRect(510, 210, 180, 14), QStringLiteral("Second Wardrobe"), sand);
    Sombra_cv[5] = Sombra::place(this, QRect(577, 107, 60, 100));
    Mujer_segundo = wardrobeButton(this, QRect(570, 100, 60, 100));
    Sombra_cv[6] = Sombra::place(this, QRect(577, 307, 60, 100));
    Mujer_segundo1 = wardrobeButton(this, QRect(570, 300, 60, 100));
    Guardarropa_nombre_txt[3] = nameLabel(Fondo_oscuro, QRect(289, 412, 180, 14), QStringLiteral("Third Wardrobe"), ink);
    Guardarropa_nombre_txt[6] = nameLabel(this, QRect(510, 412, 180, 14), QStringLiteral("Third Wardrobe"), sand);

    const QImage man = composed(responsabilidad()), woman = composed(voluptuosidad());
    for (QPushButton *b : {Hombre_segundo, Hombre_tercero})
        setIcon(b, smallIcon(man, b->size()), Qt::AlignLeft);
    for (QPushButton *b : {Mujer_segundo, Mujer_segundo1})
        setIcon(b, smallIcon(woman, b->size()), Qt::AlignLeft);

    // Below the 500 pixels the sheet shows: the way to the wardrobe editor.
    Rectangle1 = new QWidget(this);
    Rectangle1->setGeometry(0, 572, 980, 50);
    Sombra1 = Sombra::place(this, QRect(27, 590, 150, 22));
    Editor_btn = new QPushButton(QStringLiteral("Open Wardrobe Editor"), this);
    Editor_btn->setGeometry(20, 583, 150, 22);
    Editor_btn->setFont(looks::handwriting());
    Editor_btn->setFocusPolicy(Qt::NoFocus);
    // No button is the sheet's default: Return chooses nothing, and never this
    // button out of view.
    for (QPushButton *b : findChildren<QPushButton *>()) {
        // Both flags are cleared, since a QDialog would otherwise make an auto-default button the
        // default.
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    connect(Hombre_primero, &QPushButton::clicked, this, &Sex::Hombre_primero_Action);
    connect(Hombre_segundo, &QPushButton::clicked, this, &Sex::Hombre_segundo_Action);
    connect(Hombre_tercero, &QPushButton::clicked, this, &Sex::Hombre_tercero_Action);
    connect(Mujer_primero, &QPushButton::clicked, this, &Sex::Mujer_primero_Action);
    connect(Mujer_segundo, &QPushButton::clicked, this, &Sex::Mujer_segundo_Action);
    connect(Mujer_segundo1, &QPushButton::clicked, this, &Sex::Mujer_segundo1_Action);
    connect(Editor_btn, &QPushButton::clicked, this, &Sex::Editor_btn_Action);

    vst::makeSheet(this, vst::find<Principal>());
}

void Sex::Open() {}

void Sex::keyPressEvent(QKeyEvent *e)
{
    // The sheet has no cancel: only the six wardrobe buttons close it.
    if (e->matches(QKeySequence::Cancel)) {
        // Accepting the key without passing it on keeps QDialog from rejecting the sheet on
        // Escape.
        e->accept();
        return;
    }
    vst::DialogWindow<QDialog>::keyPressEvent(e);
}

bool Sex::event(QEvent *e)
{
    // The names are re-read on each activation, so a rename made in the editor appears the next
    // time the sheet is active.
    if (e->type() == QEvent::WindowActivate)
        Event_Activate();
    return vst::DialogWindow<QDialog>::event(e);
}

void Sex::Event_Activate()
{
    // A key with no label is skipped, and a label whose key has no row keeps its previous text.
    for (const auto &[key, name] : wardrobe_store::names(*App().Db)) {
        const auto label = Guardarropa_nombre_txt.find(key);
        if (label != Guardarropa_nombre_txt.end())
            label->second->setText(name);
    }
}

void Sex::choose(int key)
{
    App().Guardarropa_id = key;
    Seleccionar_guardarropa();
}

void Sex::Seleccionar_guardarropa()
{
    // The title uses the name just loaded, so the load comes before it. The save's result is not
    // checked here.
    loadChosenWardrobe();
    Principal *main = vst::find<Principal>();
    if (main)
        main->setWindowTitle(QStringLiteral("Vestoria - ") + App().Guardarropa_nombre);
    saveChosenWardrobe();
    if (main) {
        // Puntero_placard is set to 0 before Mostrar_placards runs for the new wardrobe.
        main->closet()->Puntero_placard = 0;
        main->Mostrar_placards();
        // The combination list shows the new wardrobe's combinations.
        main->Cargar_combinaciones();
    }
    // The model drawings follow the wardrobe's sex, in this order: the garment
    // editor's, then those of the About, feedback, weather, forum and designer
    // windows. Only windows that exist are changed: one made later draws the then
    // current wardrobe's model as it opens (the forum's would start a web engine).
    showWardrobeModel<Visor>();
    showWardrobeModel<Acerca>();
    showWardrobeModel<Cuentenos>();
    showWardrobeModel<Clima>();
    showWardrobeModel<Blog>();
    showWardrobeModel<Tienda>();
    close();
}

void Sex::Close()
{
    // The content is shown only when it is hidden, for example after the editor hid it.
    if (Principal *main = vst::find<Principal>())
        if (main->Contenedor_cv->isHidden())
            main->Contenedor_cv->setVisible(true);
}

void Sex::Editor_btn_Action()
{
    // Wardrobe 4 is chosen when no wardrobe is current (key 0) or the sex code is neither a man's
    // nor a woman's. Seleccionar_guardarropa then closes the sheet itself; otherwise the sheet is
    // closed directly.
    if (App().Guardarropa_id == 0 || (!sex_code::isMan(App().Sexo) && !sex_code::isWoman(App().Sexo))) {
        App().Guardarropa_id = 4;
        Seleccionar_guardarropa();
    } else {
        close();
    }
    // Either branch has closed the sheet before the editor is shown.
    vst::win<Editor_guardarropas>()->setVisible(true);
}
