// The selection area: garments dropped from the grid are placed on it, placed
// garments are moved by dragging them on it and taken off by dragging them onto the
// grid or the trash, and the whole arrangement is fitted into the area's height.
// Also the bindings of the outfit column's controls.

#include "GarmentDrag.h"
#include "OutfitLists.h"
#include "Principal.h"
#include "shared/ui/WindowLayout.h"

#include "core/Vestoria.h"
#include "combinations/CombinationStore.h"
#include "combinations/SelectionFit.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTableWidget>

using GarmentDrag::Flag;

namespace {

// Runs an action on every key pressed in a control; the key goes on as usual.
class KeyWatch : public QObject {
public:
    KeyWatch(QWidget *control, std::function<void()> onKey)
        : QObject(control)
        , m_onKey(std::move(onKey))
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            m_onKey();
        return false;
    }

private:
    std::function<void()> m_onKey;
};

// The frame of a placed garment: a black outline one pixel wide around its
// picture, on the backdrop.
void drawFrame(Percha *g)
{
    if (!g->Imagen || g->Imagen->isNull() || g->backdrop().isNull())
        return;
    vst::Picture backdrop = g->backdrop();
    QPainter p(&backdrop.colour());
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, g->Imagen->width() - 1, g->Imagen->height() - 1);
    p.end();
    g->setBackdrop(backdrop);
}

} // namespace

// ------------------------------------------------------------------ bindings

void Principal::bindOutfit()
{
    Prenda_cv.bind([this](::Prenda_cv *garment, int i) {
        connect(ControlEvents::of(garment), &ControlEvents::mouseDown, this,
                [this, i](int x, int y) { Prenda_cv_MouseDown(i, x, y); });
        connect(garment, &vst::BackdropCanvas::opened, this, [this, i] { Prenda_cv_Open(i); });
    });
    Seleccion_rect_int_Open();

    // The combination's strip.
    new KeyWatch(combinacion_txt, [this] { combinacion_txt_KeyDown(); });
    connect(Combinacion_notas_txt, &QPlainTextEdit::textChanged, this, &Principal::Combinacion_notas_txt_TextChange);
    connect(Modificado_txt, &QLineEdit::textChanged, this, &Principal::Modificado_txt_TextChange);
    connect(ControlEvents::of(Modificado_txt), &ControlEvents::mouseDown, this, &Principal::Modificado_txt_MouseDown);
    connect(Comb_grabar_btn, &QPushButton::clicked, this, &Principal::Comb_grabar_btn_Action);
    connect(Comb_limpiar_btn, &QPushButton::clicked, this, &Principal::Comb_limpiar_btn_Action);
    connect(Comb_borrar_btn, &QPushButton::clicked, this, &Principal::Comb_borrar_btn_Action);
    connect(Comb_imprimir_btn, &QPushButton::clicked, this, &Principal::Comb_imprimir_btn_Action);

    // "Send mail".
    ControlEvents *mail = ControlEvents::of(Manda_mail_btn);
    connect(mail, &ControlEvents::mouseDown, this, &Principal::Manda_mail_btn_MouseDown);
    connect(mail, &ControlEvents::mouseEnter, this, &Principal::Manda_mail_btn_MouseEnter);
    connect(mail, &ControlEvents::mouseExit, this, &Principal::Manda_mail_btn_MouseExit);

    // The combination list and its button.
    connect(Combinaciones_list, &QTableWidget::cellClicked, this, &Principal::Combinaciones_list_CellClick);
    connect(Combinaciones_btn, &QPushButton::clicked, this, &Principal::Combinaciones_btn_Action);
    Combinaciones_list_Open();

    // The events strip and the event panel.
    connect(Eventos_list, &QTableWidget::cellClicked, this, &Principal::Eventos_list_CellClick);
    connect(Evento_nuevo_btn, &QPushButton::clicked, this, &Principal::Evento_nuevo_btn_Action);
    connect(Evento_nombre, &QLineEdit::textChanged, this, &Principal::Evento_nombre_TextChange);
    connect(Evento_fecha_txt, &QLineEdit::textChanged, this, &Principal::Evento_fecha_txt_TextChange);
    connect(Evento_notas_txt, &QPlainTextEdit::textChanged, this, &Principal::Evento_notas_txt_TextChange);
    connect(ControlEvents::of(Evento_fecha_txt), &ControlEvents::mouseDown, this,
            &Principal::Evento_fecha_txt_MouseDown);
    connect(Evento_agregar_btn, &QPushButton::clicked, this, &Principal::Evento_agregar_btn_Action);
    connect(Evento_modificar_btn, &QPushButton::clicked, this, &Principal::Evento_modificar_btn_Action);
    connect(Evento_borrar_btn, &QPushButton::clicked, this, &Principal::Evento_borrar_btn_Action);
    connect(Evento_salir_btn, &QPushButton::clicked, this, &Principal::Evento_salir_btn_Action);
    Eventos_list_Open();
}

// ------------------------------------------------------------------ the placed garments

std::vector<::Prenda_cv *> Principal::prendas() const
{
    std::vector<::Prenda_cv *> placed;
    for (int i = 0; i < Prenda_cv.size(); ++i)
        if (::Prenda_cv *g = Prenda_cv.at(i))
            placed.push_back(g);
    return placed;
}

std::vector<qint32> Principal::seleccionKeys() const
{
    std::vector<qint32> keys;
    for (const ::Prenda_cv *g : prendas())
        keys.push_back(g->Ropa_id);
    return keys;
}

int Principal::prendaIndex(const ::Prenda_cv *garment) const
{
    for (int i = 0; i < Prenda_cv.size(); ++i)
        if (garment && Prenda_cv.at(i) == garment)
            return i;
    return -1;
}

void Principal::closePrenda(int index)
{
    ::Prenda_cv *g = Prenda_cv.take(index);
    // The control whose drag is under way is deleted once its drag has returned
    // (Prenda_cv_MouseDown): its press is still being handled.
    if (g && g != m_prendaDragSource)
        g->deleteLater();
}

std::shared_ptr<const vst::Picture> Principal::garmentThumbnail(qint32 key) const
{
    const QString path = App().garmentPicturePath(QStringLiteral("mini"), key);
    vst::Picture thumbnail = QFile::exists(path) ? vst::Picture::fromFile(path) : vst::Picture();
    if (thumbnail.isNull()) {
        const vst::Picture *placeholder = no_photo();
        return placeholder ? std::make_shared<const vst::Picture>(*placeholder)
                           : std::make_shared<const vst::Picture>(100, 100);
    }
    return std::make_shared<const vst::Picture>(std::move(thumbnail));
}

::Prenda_cv *Principal::placePrenda(const combination::Garment &garment, const QPoint &offset,
                                    std::shared_ptr<const vst::Picture> picture)
{
    ::Prenda_cv *g = newPrenda();
    g->Ropa_id = garment.ropaId;
    g->Nombre_ropa = garment.nombre;
    g->Notas_ropa = garment.notas;
    g->Placard_id = garment.placardId;
    g->Imagen = picture ? std::move(picture) : garmentThumbnail(garment.ropaId);
    g->move(offset);
    g->Dibujar_sombra();
    g->show();
    drawFrame(g);
    return g;
}

// ------------------------------------------------------------------ drops on the area

void Principal::Seleccion_rect_int_Open()
{
    // Pictures and texts; files are refused.
    GarmentDrag::makeTarget(Seleccion_rect_int, GarmentDrag::Pictures | GarmentDrag::Texts,
                            [this](const QMimeData *mime, const QPoint &pos) { Seleccion_rect_int_DropObject(mime, pos); });
}

void Principal::Seleccion_rect_int_DropObject(const QMimeData *mime, const QPoint &pos)
{
    // Only a garment of ours: from the grid, or one of the area being moved.
    const Flag flag = GarmentDrag::ownFlag(mime);
    if (flag == Flag::None)
        return;
    const qint32 key = GarmentDrag::garmentKey(mime);

    // The dragged control's picture and data, read before a move closes it; its
    // row when the control is gone (a moved garment's control stays readable until
    // its drag has returned).
    std::optional<combination::Garment> garment;
    std::shared_ptr<const vst::Picture> picture;
    if (Arrastre_cv && Arrastre_cv->Ropa_id == key) {
        garment = combination::Garment{key, Arrastre_cv->Nombre_ropa, Arrastre_cv->Notas_ropa, Arrastre_cv->Placard_id};
        picture = Arrastre_cv->Imagen;
    } else {
        garment = combination::garment(*App().Db, key);
    }
    if (!garment)
        return;

    // The garment's corner goes where its picture was seen while it was dragged.
    const QPoint corner = pos - GarmentDrag::grabPoint(mime);
    if (flag == Flag::Seleccion) {
        const int moved = GarmentDrag::sourceIndex(mime);
        if (const ::Prenda_cv *g = Prenda_cv.at(moved); g && g->Ropa_id == key) {
            // A press let go where it was (the drag starts inside the press) moves nothing.
            if (g->pos() == corner)
                return;
            closePrenda(moved);
        }
    }

    ::Prenda_cv *g = placePrenda(*garment, corner, std::move(picture));
    Puntero_seleccion = prendaIndex(g);
    Seleccion_mensaje_fondo->hide();
    Manda_mail_btn->show();
    update();
    Comb_grabar_btn->setText(Combinaciones_enc_id == 0 ? QStringLiteral("Save") : QStringLiteral("Modify"));
    Comb_grabar_btn->setEnabled(true);
    Comb_imprimir_btn->setEnabled(true);
    Marcar_ropa();
}

// ------------------------------------------------------------------ drags from the area

bool Principal::Prenda_cv_MouseDown(int index, int x, int y)
{
    ::Prenda_cv *g = Prenda_cv.at(index);
    if (!g)
        return true;
    // A press at exactly the point of the press that started the last drag starts
    // none.
    const QPoint press = vst::layout::windowPos(g) + QPoint(x, y);
    if (press.x() == Viejo_x && press.y() == Viejo_y)
        return true;
    Viejo_x = press.x();
    Viejo_y = press.y();

    Ampliacion_apagar();
    Arrastre_cv = g;
    g->Arrastre_puntero = index;
    const QImage thumbnail = g->Imagen ? g->Imagen->composed() : QImage();

    // The picture hangs where it was grabbed; the drop puts the garment where it was seen.
    QPointer<::Prenda_cv> source(g);
    m_prendaDragSource = g;
    GarmentDrag::run(g, GarmentDrag::makeMime(Flag::Seleccion, g->Ropa_id, index, thumbnail), QPoint(x, y),
                     thumbnail);
    m_prendaDragSource = nullptr;
    // Moved or taken off by the drop: its control goes now.
    if (source && Prenda_cv.at(index) != source)
        source->deleteLater();
    return false;
}

void Principal::Prenda_cv_Open(int index)
{
    if (::Prenda_cv *g = Prenda_cv.at(index))
        g->setCursor(Qt::OpenHandCursor);
}

void Principal::Borrar_prenda(qint32 index)
{
    closePrenda(index);
    const bool remain = !prendas().empty();
    if (Combinaciones_enc_id == 0) {
        Comb_grabar_btn->setEnabled(remain);
        if (!remain)
            Comb_imprimir_btn->setEnabled(false);
    } else {
        Comb_grabar_btn->setEnabled(true);
    }
    if (!remain) {
        Seleccion_mensaje_fondo->show();
        Manda_mail_btn->hide();
    }
    Marcar_ropa();
}

// ------------------------------------------------------------------ fitting

void Principal::Escalar_seleccion()
{
    const QRect area = vst::layout::windowRect(Seleccion_rect_int);
    const std::vector<::Prenda_cv *> placed = prendas();
    std::vector<combination::Box> boxes;
    for (const ::Prenda_cv *g : placed)
        boxes.push_back({vst::layout::windowPos(g).y(), g->height()});
    const std::vector<int> tops = combination::fittedTops(area.top(), area.height(), boxes);
    for (size_t i = 0; i < placed.size(); ++i)
        if (tops[i] != boxes[i].top)
            vst::layout::setWindowTop(placed[i], tops[i]);
}
