/*
 * A wardrobe editor sheet over the main window lays out a 50-pixel icon for each placard of the
 * current wardrobe, with its garment count underneath. Clicking an icon toggles that placard's
 * visibility, and the name field renames the wardrobe. Open hides the main window's Contenedor_cv
 * and fills the grid through Poner_placares. Each click writes the new visibility at once and puts
 * the icon back if the write fails. Typing changes App().Guardarropa_nombre and the main title at
 * once, but the stored name, and a reset to defaults when no placard is shown, are written only in
 * Close. A failed read disables the name field and makes Close write nothing.
 */
#include "Editor_guardarropas.h"

#include "core/SchemaUpgrade.h"
#include "core/Vestoria.h"
#include "main_window/Principal.h"
#include "platform/Seams.h"
#include "platform/Sheet.h"
#include "shared/BuiltinPictures.h"
#include "shared/Looks.h"
#include "shared/SexCode.h"
#include "shared/Sombra.h"
#include "wardrobes/WardrobeStore.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

bool isMan() { return sex_code::isMan(App().Sexo); }

// A step of the editor that failed, told in our words: another program holding
// the file is said as such; any other failure adds what the database said.
void reportFailure(const QString &what)
{
    // A damaged database returns before any message is shown here.
    const vst::Db &db = *App().Db;
    if (db.damaged())
        return; // told by the application, in its own words
    if (db.busy())
        vst::showMessage(what + QLatin1Char('\n') + databaseBusyText());
    else if (db.errorMessage().isEmpty())
        vst::showMessage(what);
    else
        vst::showMessage(what + QLatin1Char('\n') + db.errorMessage());
}

void reportFailedWrite()
{
    reportFailure(QStringLiteral("The wardrobe could not be saved."));
}

} // namespace

// The positions are in the coordinates of the container's parent. Poner_placares subtracts the
// container's origin to place the icons inside it.
std::vector<QPoint> editorGridPositions(const std::vector<bool> &otherSex, const QRect &container)
{
    std::vector<QPoint> out;
    int x = container.left() + 10;
    int y = container.top() + 10;
    bool otherStarted = false;
    for (bool other : otherSex) {
        if (!otherStarted && other) {
            x = container.left() + 10;
            // The jump happens once, at the first other-sex entry. If that entry follows a wrap, y
            // has already grown by 90, so the gap is 210.
            y += 120;
            otherStarted = true;
        }
        out.emplace_back(x, y);
        x += 60;
        // Example with the container at 20, 70 and 610 wide: icons start at 30, 80, and x grows by
        // 60. After the tenth icon x is 630, and 630 < 690, so x returns to 30 and y becomes 170.
        if (container.left() + container.width() < x + 60) {
            x = container.left() + 10;
            y += 90;
        }
    }
    return out;
}

Editor_guardarropas::Editor_guardarropas()
{
    setWindowTitle(QStringLiteral("Wardrobe editor"));
    setFixedSize(817, 613);
    looks::setBackColour(this, QColor(0xF0, 0xD8, 0xA6));
    const QColor ink(0x25, 0x1D, 0x10);

    Modelo_cv = new QLabel(this);
    Modelo_cv->setGeometry(649, 316, 168, 297);
    Modelo_cv->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Each shadow is made before the widget it shadows, 7 pixels right and down, so the later
    // sibling stacks above it.
    Sombra2 = Sombra::place(this, QRect(27, 77, 610, 480));
    Guarda_cont = new QWidget(this);
    Guarda_cont->setGeometry(20, 70, 610, 480);
    Guarda_cont->setStyleSheet(QStringLiteral("background: #251D10; border: 1px solid black;"));
    // A plain QWidget paints a style-sheet background only with WA_StyledBackground set.
    Guarda_cont->setAttribute(Qt::WA_StyledBackground);

    Sombra1 = Sombra::place(this, QRect(552, 577, 85, 22));
    Salir_btn = new QPushButton(QStringLiteral("Exit"), this);
    Salir_btn->setGeometry(545, 570, 85, 22);
    Salir_btn->setFont(looks::handwriting());
    // Return in the name field must not press "Exit": the sheet has no default button.
    Salir_btn->setAutoDefault(false);
    titulo_txt = new QLabel(QStringLiteral("Click to hide/show closets"), this);
    titulo_txt->setGeometry(20, 577, 140, 15);
    titulo_txt->setFont(looks::inaiMathi());
    looks::setTextColour(titulo_txt, ink);
    Sombra3 = Sombra::place(this, QRect(457, 27, 180, 25));
    nombre_guard_txt = new QLineEdit(this);
    nombre_guard_txt->setGeometry(450, 20, 180, 25);
    nombre_guard_txt->setFont(looks::handwriting(14, true));
    nombre_guard_txt->setAlignment(Qt::AlignCenter);
    nombre_guard_txt->setStyleSheet(QStringLiteral("QLineEdit { background: #FFF6DB; color: black; }"));
    StaticText1 = new QLabel(QStringLiteral("Wardrobe name"), this);
    StaticText1->setGeometry(344, 24, 94, 20);
    StaticText1->setFont(looks::handwriting());

    connect(Salir_btn, &QPushButton::clicked, this, &Editor_guardarropas::Salir_btn_Action);
    connect(nombre_guard_txt, &QLineEdit::textChanged, this, &Editor_guardarropas::nombre_guard_txt_TextChange);

    vst::makeSheet(this, vst::find<Principal>());
}

void Editor_guardarropas::Open()
{
    // Contenedor_cv stays hidden while the editor is open; both Salir_btn_Action and Close show it
    // again.
    if (Principal *main = vst::find<Principal>())
        main->Contenedor_cv->setVisible(false);
    // The model drawing follows the current sex code. With no picture, Modelo_cv keeps whatever it
    // showed before.
    const vst::Picture *model = isMan() ? responsabilidad_mini() : voluptuosidad_mini();
    if (model)
        Modelo_cv->setPixmap(QPixmap::fromImage(model->composed()));
    Poner_placares();
}

void Editor_guardarropas::Poner_placares()
{
    // The name is kept before setText, because setText emits textChanged, which rewrites
    // App().Guardarropa_nombre (trimmed) and the main title. Close shows m_storedName again when
    // the rename fails.
    m_storedName = App().Guardarropa_nombre;
    nombre_guard_txt->setText(App().Guardarropa_nombre);
    // QPointer gives null for an icon that Qt has already destroyed, and deleting null does
    // nothing, so a refill frees only the widgets still alive.
    for (auto it = closet_icons.rbegin(); it != closet_icons.rend(); ++it)
        delete it->data();
    closet_icons.clear();
    for (auto it = Cuenta_txt.rbegin(); it != Cuenta_txt.rend(); ++it)
        delete it->data();
    Cuenta_txt.clear();

    const std::optional<std::vector<wardrobe_store::PlacardRow>> read =
        wardrobe_store::placards(*App().Db, App().Guardarropa_id, isMan());
    if (!read) {
        // Without the grid the editor knows nothing of what is shown: it says what
        // the database said, and closing it writes nothing (no reset to defaults,
        // no rename).
        m_readFailed = true;
        nombre_guard_txt->setEnabled(false);
        reportFailure(QStringLiteral("The wardrobe could not be read."));
        return;
    }
    const std::vector<wardrobe_store::PlacardRow> &rows = *read;
    std::vector<bool> otherSex;
    // A row belongs to the other sex when the sex code is a man's and the placard is not for men,
    // or a woman's and not for women. Any other code marks every row false, so all rows stay in
    // one block. placards sorts the own-sex rows first, which lets editorGridPositions start the
    // other block only once.
    for (const auto &row : rows)
        otherSex.push_back((sex_code::isMan(App().Sexo) && !row.hombre)
                           || (sex_code::isWoman(App().Sexo) && !row.mujer));
    const std::vector<QPoint> at = editorGridPositions(otherSex, Guarda_cont->geometry());
    const QPoint origin = Guarda_cont->pos();
    for (size_t i = 0; i < rows.size(); ++i) {
        auto *icon = new closet_cv(Guarda_cont);
        // Grid positions are in window coordinates while the icon's parent is Guarda_cont. For
        // example, the first icon at 30, 80 minus the origin 20, 70 lands at 10, 10.
        icon->setGeometry(QRect(at[i] - origin, QSize(50, 50)));
        icon->Placard_id = rows[i].key;
        icon->installEventFilter(this);
        auto *count = new QLabel(QString::number(rows[i].garments), Guarda_cont);
        // The count sits 55 pixels below the icon's top, under the 50-pixel icon.
        count->setGeometry(QRect(at[i] - origin + QPoint(0, 55), QSize(50, 10)));
        count->setAlignment(Qt::AlignCenter);
        count->setFont(looks::inaiMathi());
        looks::setTextColour(count, QColor(0xF0, 0xD8, 0xA6));
        count->setStyleSheet(QStringLiteral("border: none; background: transparent; color: #F0D8A6;"));

        // Every placard has a picture: its own icon or the shared placeholder.
        const auto &table = App().Icono_placard;
        // A negative key, a key past the end of the table, or a null entry falls back to
        // no_photo().
        const vst::Picture *picture =
            rows[i].key >= 0 && size_t(rows[i].key) < table.size() && table[size_t(rows[i].key)] ? table[size_t(rows[i].key)]
                                                                                                     : no_photo();
        // Placares_cuenta counts the shown placards; Close resets the wardrobe when it reaches 0.
        icon->Marcado = rows[i].visible;
        paintIcon(icon, picture);
        if (icon->Marcado)
            ++Placares_cuenta;
        // paintIcon installs a fresh backdrop, so the mask is filled after it.
        maskIcon(icon);
        icon->show();
        count->show();
        closet_icons.emplace_back(icon);
        Cuenta_txt.emplace_back(count);
    }
}

void Editor_guardarropas::paintIcon(closet_cv *icon, const vst::Picture *picture)
{
    // The picture is stretched to 50 by 50 whatever its proportions. A null picture leaves the
    // backdrop as constructed.
    vst::Picture backdrop(50, 50);
    if (picture) {
        QPainter p(&backdrop.colour());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, 50, 50), picture->composed());
    }
    icon->setBackdrop(backdrop);
}

void Editor_guardarropas::maskIcon(closet_cv *icon)
{
    vst::Picture backdrop = icon->backdrop();
    const int grey = icon->Marcado ? 0 : 128;
    // The whole mask takes one grey level, 0 for a shown placard and 128 for a hidden one, so the
    // icon's look depends on Marcado alone.
    backdrop.mask().fill(grey);
    icon->setBackdrop(backdrop);
}

bool Editor_guardarropas::eventFilter(QObject *watched, QEvent *event)
{
    // A quick second press arrives as a double click: it toggles like any press.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        for (const auto &icon : closet_icons)
            if (icon == watched) {
                closet_cv_MouseDown(icon);
                return true;
            }
    return vst::DialogWindow<QDialog>::eventFilter(watched, event);
}

void Editor_guardarropas::closet_cv_MouseDown(closet_cv *icon)
{
    // The icon changes before the write and changes back if the write fails. For example, with a
    // count of 3, hiding an icon makes it 2, and a failed write restores 3.
    icon->Marcado = !icon->Marcado;
    Placares_cuenta += icon->Marcado ? 1 : -1;
    maskIcon(icon);
    if (wardrobe_store::setVisible(*App().Db, App().Guardarropa_id, icon->Placard_id, icon->Marcado))
        return;
    // Nothing was stored: the icon and the count go back to what the database holds.
    icon->Marcado = !icon->Marcado;
    Placares_cuenta += icon->Marcado ? 1 : -1;
    maskIcon(icon);
    reportFailedWrite();
}

namespace {

void showWardrobeName(const QString &name)
{
    App().Guardarropa_nombre = name;
    if (Principal *main = vst::find<Principal>())
        main->setWindowTitle(QStringLiteral("Vestoria - ") + name);
}

} // namespace

void Editor_guardarropas::nombre_guard_txt_TextChange()
{
    // Surrounding spaces are dropped: " Work " becomes "Work" in App() and in the title "Vestoria
    // - Work".
    showWardrobeName(nombre_guard_txt->text().trimmed());
}

void Editor_guardarropas::Salir_btn_Action()
{
    if (Principal *main = vst::find<Principal>())
        main->Contenedor_cv->setVisible(true);
    close();
}

void Editor_guardarropas::Close()
{
    // After a failed read, only the main window's content comes back: no reset, no rename and no
    // Mostrar_placards.
    if (m_readFailed) {
        if (Principal *main = vst::find<Principal>())
            main->Contenedor_cv->setVisible(true);
        return;
    }
    // With every placard hidden, each placard's visibility is set back to its flag for the
    // wardrobe's sex.
    if (Placares_cuenta == 0 && !wardrobe_store::resetToDefaults(*App().Db, App().Guardarropa_id, isMan()))
        reportFailedWrite();
    // The rename runs on every close, even when the name did not change.
    if (!wardrobe_store::rename(*App().Db, App().Guardarropa_id, App().Guardarropa_nombre)) {
        // The database kept the name it had: so does the main window.
        showWardrobeName(m_storedName);
        reportFailedWrite();
    }
    // The writes above finish before the main window's Mostrar_placards is called.
    if (Principal *main = vst::find<Principal>()) {
        // However the editor is closed, the main window's content comes back.
        main->Contenedor_cv->setVisible(true);
        main->Mostrar_placards();
    }
}
