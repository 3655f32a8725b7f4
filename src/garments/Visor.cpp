// The garment editor's window events, its form and the handlers of its controls.

#include "Visor.h"

#include "Camara_quartz.h"
#include "GarmentPicture.h"
#include "PictureFiles.h"
#include "PrincipalLink.h"
#include "Selector_color.h"

#include "shared/FileTypes1.h"
#include "core/Vestoria.h"
#include "shared/ui/Controls.h"
#include "shared/ui/WindowLayout.h"
#include "platform/PictureReader.h"
#include "platform/Seams.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"
#include "shared/Percha.h"
#include "shared/SexCode.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QUrl>

namespace {

// The texts of the drags between the program's own controls: a garment leaving
// the grid or the selection area. They bring nothing into the editor.
bool isOwnFlag(const QString &text)
{
    return text == QLatin1String("bandera ropa") || text == QLatin1String("bandera seleccion");
}

// The dragged file, when the first item of the drag is a local file of the
// picture file type.
QString pictureFile(const QMimeData *mime)
{
    if (!mime->hasUrls() || mime->urls().isEmpty())
        return {};
    const QUrl url = mime->urls().constFirst();
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    return FileTypes1::IMAGENES().matches(path) ? path : QString();
}

} // namespace

// ------------------------------------------------------------------ window events

void Visor::Open()
{
    setAcceptDrops(true);
    if (const std::optional<QPoint> kept = principal_link::editorPosition())
        setGeometry(QRect(*kept, size()));
    showWardrobeModel();
    // A new editor holds a new garment until a caller shows a stored one, so that
    // nothing it receives can be written over a stored garment.
    emptyForm();
}

void Visor::showWardrobeModel()
{
    const Vestoria *app = Vestoria::instance();
    const vst::Picture *model =
        app && sex_code::isMan(app->Sexo) ? responsabilidad_mini() : voluptuosidad_mini();
    if (model)
        Modelo_cv->setBackdrop(*model);
}

void Visor::Close()
{
    // The palette acts on the editor that opened it.
    if (Selector_color *palette = vst::find<Selector_color>())
        palette->close();
}

void Visor::moveEvent(QMoveEvent *event)
{
    vst::Window<QWidget>::moveEvent(event);
    if (isVisible())
        principal_link::rememberEditorPosition(geometry().topLeft());
}

void Visor::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (vst::picture_reader::carriesPicture(mime) || mime->hasText() || !pictureFile(mime).isEmpty())
        event->acceptProposedAction();
}

void Visor::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
}

void Visor::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
    const QMimeData *mime = event->mimeData();
    if (!isOwnFlag(mime->hasText() ? mime->text() : QString())) {
        // The file and the picture are taken each on its own, the picture last: a
        // file that cannot be read is reported and leaves the picture of the same
        // drop to come in.
        const QByteArray picture = vst::picture_reader::draggedPicture(mime);
        if (const QString file = pictureFile(mime); !file.isEmpty())
            loadPictureFile(file, false, nullptr, picture);
        else if (!picture.isEmpty())
            loadPicture(picture);
    }
    Resetea_editor();
}

// ------------------------------------------------------------------ the form

void Visor::emptyForm()
{
    vst::Picture blank(garment_picture::previewBox, garment_picture::previewBox);
    blank.mask().fill(255); // transparent: the dark frame shows through
    vst::layout::place(Cargador, QRect(garment_picture::previewLeft, garment_picture::previewTop,
                                       garment_picture::previewBox, garment_picture::previewBox));
    Cargador->setBackdrop(blank);

    nombre_txt->setText(QString());
    notas_txt->setPlainText(QString());

    Puntuacion = 0;
    Muestra_puntaje();

    // The seasons of the main window's filter; all three when none is ticked.
    const std::array<bool, 3> filter = principal_link::seasonFilter();
    const bool any = filter[0] || filter[1] || filter[2];
    Verano_chk->setChecked(!any || filter[0]);
    Media_chk->setChecked(!any || filter[1]);
    Invierno_chk->setChecked(!any || filter[2]);

    // After the fields, whatever their change handlers did.
    Borrar->setEnabled(false);
    Agregar->setEnabled(false);
    modificar->setEnabled(false);
    Ropa_color_visor->setEnabled(false);
    setGarmentColour(QColor(240, 216, 166));

    setWindowTitle(principal_link::placardName());
    Imagen_completa = QImage(garment_picture::previewBox, garment_picture::previewBox, QImage::Format_RGB32);
    Imagen_completa.fill(Qt::white);
    m_showsPicture = false;
    Aviso_foto_txt->hide();
    Mensaje_fondo_txt->show();
    Nueva = true;
    m_shownKey = 0;
    m_pictureChanged = false;
    if (m_storedLoader)
        m_storedLoader->cancel();
    drawPlacardIcon();
    update();
}

void Visor::Limpia_visor()
{
    principal_link::setPunteroRopa(0);
    emptyForm();
}

void Visor::Exponer_visor()
{
    const Percha *g = principal_link::ropa(principal_link::punteroRopa());
    if (!g)
        return; // no garment there: the editor stays as it is

    nombre_txt->setText(g->Nombre_ropa);
    notas_txt->setPlainText(g->Notas_ropa);
    Verano_chk->setChecked(g->Verano);
    Media_chk->setChecked(g->Media);
    Invierno_chk->setChecked(g->Invierno);
    Puntuacion = g->Ropa_puntaje;
    Muestra_puntaje();

    // A picture asked for the form shown until now is not this garment's.
    if (!m_intake.asNewGarment)
        cancelPictureFile();
    // The stored pictures stay as they are until the picture is changed (Modify
    // writes them only then): the editor holds the large one at the size it keeps
    // a picture, the thumbnail is made again from a new picture.
    m_shownKey = g->Ropa_id;
    m_pictureChanged = false;
    Carpeta = App().garmentPicturePath(QStringLiteral("grandes"), g->Ropa_id);
    showStoredPicture(Carpeta);
    Carpeta = App().garmentPicturePath(QStringLiteral("mini"), g->Ropa_id);
    Imagen_mini = QImage();

    drawPlacardIcon();
    setGarmentColour(g->Ropa_color);
    setWindowTitle(principal_link::placardName());

    Nueva = false;
    Borrar->setEnabled(true);
    modificar->setEnabled(false);
    Agregar->setEnabled(false);
    Ropa_color_visor->setEnabled(true);
    Mensaje_fondo_txt->hide();

    Resetea_editor();
    principal_link::actualizarAmpliacion();
}

void Visor::Muestra_puntaje()
{
    const vst::Picture *hollow = estrella_hueca();
    const vst::Picture *dark = estrella_oscura();
    for (const auto &[index, star] : Estrella_cv) {
        const vst::Picture *p = Puntuacion < index ? hollow : dark;
        star->setBackdrop(p ? *p : vst::Picture());
    }
}

void Visor::drawPlacardIcon()
{
    const QSize size = Foto_placard->size();
    vst::Picture backdrop(size.width(), size.height(), false);
    const qint32 key = principal_link::placardId();
    const Vestoria *app = Vestoria::instance();
    if (app && key >= 0 && size_t(key) < app->Icono_placard.size()) {
        if (const vst::Picture *icon = app->Icono_placard[size_t(key)]; icon && !icon->isNull()) {
            QPainter painter(&backdrop.colour());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRect(QPoint(0, 0), size), icon->composed());
        }
    }
    Foto_placard->setBackdrop(backdrop);
}

void Visor::layOutPreview(const QImage &large)
{
    const QRect r = garment_picture::preview(large.size()).rect();
    vst::layout::place(Cargador, r);
    Cargador->setBackdrop(vst::Picture(garment_picture::scaledTo(large, r.size())));
}

QColor Visor::garmentColour() const
{
    return Ropa_color_visor->FillColor;
}

void Visor::setGarmentColour(const QColor &colour)
{
    Ropa_color_visor->FillColor = colour;
    Ropa_color_visor->update();
}

void Visor::formEdited()
{
    if (!Nueva)
        modificar->setEnabled(true);
}

// ------------------------------------------------------------------ handlers

void Visor::nombre_txt_TextChange()
{
    formEdited();
}

void Visor::notas_txt_TextChange()
{
    formEdited();
}

void Visor::Verano_chk_Action()
{
    formEdited();
}

void Visor::Media_chk_Action()
{
    formEdited();
}

void Visor::Invierno_chk_Action()
{
    formEdited();
}

void Visor::Limpiar_btn_Action()
{
    // The user empties the editor: a picture still being decoded does not come in.
    cancelPictureFile();
    Limpia_visor();
    Borrar->setEnabled(false);
    Agregar->setEnabled(false);
    modificar->setEnabled(false);
}

void Visor::Open_btn_Action()
{
    Carpeta = vst::seams().openFile(this, QStringLiteral("Open your picture"), picture_files::startingFolder(),
                                    FileTypes1::IMAGENES().dialogFilter());
    if (!Carpeta.isEmpty())
        loadPictureFile(Carpeta);
}

void Visor::Camara_btn_Action()
{
    // The form is neither emptied nor changed here: the photograph replaces the
    // picture of whatever the editor holds.
    Camara_quartz::present();
}

bool Visor::Ropa_color_visor_MouseDown()
{
    if (!Ropa_color_visor->isEnabled())
        return false;
    Selector_color *palette = vst::win<Selector_color>();
    const QRect editor = geometry();
    const QRect swatch = vst::layout::windowRect(Ropa_color_visor);
    const int top = editor.top() + swatch.top() - palette->height() - 20;
    const int left = garment_picture::whole(editor.left() + swatch.left() + swatch.width() / 2.0
                                            - palette->width() / 2.0);
    palette->setGeometry(QRect(QPoint(left, top), palette->size()));
    vst::showToFront(palette);
    return false;
}

bool Visor::Brillo_mas_btn_MouseDown()
{
    Varia_brillo = garment_picture::stepBrightness(Varia_brillo, +1);
    Edita_imagen();
    return false;
}

bool Visor::Brillo_menos_btn_MouseDown()
{
    Varia_brillo = garment_picture::stepBrightness(Varia_brillo, -1);
    Edita_imagen();
    return false;
}

bool Visor::Contraste_mas_btn_MouseDown()
{
    Varia_contraste = garment_picture::stepContrast(Varia_contraste, +1);
    Edita_imagen();
    return false;
}

bool Visor::Contraste_menos_btn_MouseDown()
{
    Varia_contraste = garment_picture::stepContrast(Varia_contraste, -1);
    Edita_imagen();
    return false;
}

bool Visor::Rotar_btn_MouseDown()
{
    Varia_rotacion = garment_picture::nextRotation(Varia_rotacion);
    Edita_imagen();
    return false;
}

bool Visor::Reset_MouseDown()
{
    Varia_brillo = 0;
    Varia_contraste = 0;
    Varia_rotacion = 0;
    Edita_imagen();
    return false;
}

bool Visor::Estrella_cv_MouseDown(int index)
{
    Puntuacion = index;
    Muestra_puntaje();
    formEdited();
    return false;
}

bool Visor::Score_btn_MouseDown()
{
    Puntuacion = 0;
    Muestra_puntaje();
    formEdited();
    return false;
}

void Visor::pointerEnter()
{
    setCursor(Qt::PointingHandCursor);
}

void Visor::pointerExit()
{
    setCursor(Qt::ArrowCursor);
}
