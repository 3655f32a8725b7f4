/*
 * A modal first-run dialog offers two picture buttons: the first men's wardrobe (key 1) and the
 * first women's wardrobe (key 4). The constructor puts the men's button, shadow and label on a
 * sand-coloured left half. The women's button, shadow and label sit on the dark window background
 * to the right. Open hides the window registered as "Inicio", if there is one, and centres the
 * dialog on the main screen. Either button stores its key in App().Guardarropa_id and runs
 * Seleccionar_guardarropa, which loads that wardrobe, saves the choice and accepts the dialog.
 */
#include "Bienvenida.h"

#include "shared/ui/WindowLayout.h"
#include "core/Vestoria.h"
#include "platform/Seams.h"
#include "shared/BuiltinPictures.h"
#include "shared/Looks.h"
#include "shared/Sombra.h"
#include "wardrobes/WardrobeActivation.h"

namespace {

// The wardrobe's name, on two lines, under its picture.
QLabel *nameLabel(QWidget *parent, const QRect &geometry, const QString &text, const QColor &colour)
{
    QLabel *l = looks::nameLabel(parent, geometry, text, Qt::AlignHCenter | Qt::AlignTop, colour);
    // The text already breaks at its newline; word wrap also keeps a longer line inside the
    // 170-pixel width.
    l->setWordWrap(true);
    return l;
}

} // namespace

Bienvenida::Bienvenida()
{
    vst::layout::setUpFixedWindow(this, QStringLiteral("Select your First Wardrobe"), QSize(540, 420), Qt::Dialog);
    setModal(true);
    looks::setBackColour(this, QColor(0x46, 0x3D, 0x2E));

    const QColor sand(0xF0, 0xD8, 0xA6);
    Fondo_oscuro = new QWidget(this);
    Fondo_oscuro->setGeometry(0, 0, 270, 420);
    looks::setBackColour(Fondo_oscuro, sand);

    // The window's children lie in window coordinates; Fondo_oscuro stands at 0, 0.
    Sombra_cv[2] = Sombra::place(this, QRect(327, 57, 170, 300));
    Mujer_primero = looks::pictureButton(this, QRect(320, 50, 170, 300), voluptuosidad_mini());
    Sombra_cv[1] = Sombra::place(Fondo_oscuro, QRect(57, 57, 170, 300));
    Hombre_primero = looks::pictureButton(Fondo_oscuro, QRect(50, 50, 170, 300), responsabilidad_mini());
    Guardarropa_nombre_txt[1] = nameLabel(Fondo_oscuro, QRect(50, 362, 170, 40),
                                          QStringLiteral("First Wardrobe\nFor Men"), QColor(0x25, 0x1D, 0x10));
    Guardarropa_nombre_txt[4] = nameLabel(this, QRect(320, 363, 170, 40), QStringLiteral("First Wardrobe\nFor Women"), sand);

    // The pointer turns into a pointing hand over either picture.
    Hombre_primero->setCursor(Qt::PointingHandCursor);
    Mujer_primero->setCursor(Qt::PointingHandCursor);
    connect(Hombre_primero, &QPushButton::clicked, this, &Bienvenida::Hombre_primero_Action);
    connect(Mujer_primero, &QPushButton::clicked, this, &Bienvenida::Mujer_primero_Action);
}

void Bienvenida::Open()
{
    if (QWidget *splash = vst::registry::lookupByName(QStringLiteral("Inicio")))
        splash->setVisible(false);
    const QRect screen = vst::seams().mainScreen();
    // The offsets are halved in floating point, then truncated: on a 1920 by 1080 screen at 0, 0,
    // the 540 by 420 dialog goes to 690, 330.
    move(screen.x() + int((screen.width() - width()) / 2.0), screen.y() + int((screen.height() - height()) / 2.0));
}

void Bienvenida::Hombre_primero_Action()
{
    App().Guardarropa_id = 1;
    Seleccionar_guardarropa();
}

void Bienvenida::Mujer_primero_Action()
{
    App().Guardarropa_id = 4;
    Seleccionar_guardarropa();
}

void Bienvenida::Seleccionar_guardarropa()
{
    // loadChosenWardrobe fills App().Sexo from the chosen row, and saveChosenWardrobe stores that
    // sex code with the key, so the load must come first.
    loadChosenWardrobe();
    saveChosenWardrobe();
    accept();
}
