// The hover enlargement: a garment the pointer rests on shows large, with its
// name and notes, over the selection area (a grid garment) or over the left-hand
// column (a garment of the selection area, whose enter and leave handlers are the
// outfit panel's and come here).
//
// Entering and leaving garments only record the action word and arm the one
// single-shot timer Reloj_ampliacion; its action does the work. The hovered
// garment is remembered by its key as well as its index, so that a timer firing
// after the grid or the selection area was rebuilt finds the garment again, or
// nothing, and never a stranger at the same index.

#include "BrowseRules.h"
#include "ClosetBrowser.h"
#include "Principal.h"
#include "shared/ui/WindowLayout.h"

#include "garments/GarmentPicture.h"
#include "garments/PictureFiles.h"
#include "garments/Visor.h"

#include "core/Vestoria.h"
#include "platform/PictureReader.h"
#include "shared/BevelButton.h"
#include "shared/BuiltinPictures.h"

#include <QFile>
#include <QLabel>
#include <QTimer>

namespace {

constexpr int kRestPeriod = 750;
constexpr int kFollowPeriod = 1;

const QString kRopa = QStringLiteral("ropa");
const QString kPrenda = QStringLiteral("Prenda");
const QString kApagar = QStringLiteral("apagar");

bool editorShown()
{
    return vst::win<Visor>()->isVisible();
}

QImage placeholderPicture()
{
    if (const vst::Picture *p = no_photo(); p && !p->isNull())
        return p->composed();
    QImage blank(100, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    return blank;
}

} // namespace

// ------------------------------------------------------------------ entering and leaving

void ClosetBrowser::Ropa_cv_MouseEnter(int index, int windowY)
{
    if (editorShown())
        return;
    const QRect area = vst::layout::windowRect(Ropa_rect_int);
    if (windowY < area.top() || windowY > area.top() + area.height())
        return;
    const ::Ropa_cv *garment = ropa(index);
    if (!garment)
        return;
    Puntero_ropa = index;
    m_hoverRopaKey = garment->Ropa_id;
    Reloj_ampliacion->setInterval(Ampliacion_cont->isHidden() ? kRestPeriod : kFollowPeriod);
    Reloj_accion = kRopa;
    Reloj_ampliacion->start();
}

void ClosetBrowser::hoverPlaced(qint32 key)
{
    m_hoverPrendaKey = key;
    Reloj_ampliacion->setInterval(Ampliacion_cont->isHidden() ? kRestPeriod : kFollowPeriod);
    Reloj_accion = kPrenda;
    Reloj_ampliacion->start();
}

void ClosetBrowser::Ropa_cv_MouseExit(int)
{
    Reloj_accion = kApagar;
    Reloj_ampliacion->start();
}

void ClosetBrowser::hoverEnded()
{
    Reloj_accion = kApagar;
    Reloj_ampliacion->start();
}

void ClosetBrowser::Ropa_cont_MouseExit()
{
    Reloj_accion = kApagar;
    Reloj_ampliacion->stop();
    Ampliacion_apagar();
}

void ClosetBrowser::hoverLeft()
{
    Reloj_accion = kApagar;
    Reloj_ampliacion->stop();
    Ampliacion_apagar();
}

// ------------------------------------------------------------------ the timer's action

int ClosetBrowser::hoveredRopa() const
{
    if (m_hoverRopaKey <= 0)
        return -1;
    if (Puntero_ropa >= 0 && Puntero_ropa < int(m_garments.size())
        && m_garments[size_t(Puntero_ropa)].key == m_hoverRopaKey)
        return Puntero_ropa;
    for (int i = 0; i < int(m_garments.size()); ++i)
        if (m_garments[size_t(i)].key == m_hoverRopaKey)
            return i;
    return -1;
}

void ClosetBrowser::Reloj_ampliacion_Action()
{
    if (Reloj_accion == kRopa) {
        if (editorShown())
            return;
        const int index = hoveredRopa();
        if (index < 0) {
            Ampliacion_apagar(); // the garment has gone from the grid
        } else {
            Puntero_ropa = index;
            const ::Ropa_cv *garment = ropa(index);
            Ampliacion_ropa_titulo->setText(garment->Nombre_ropa);
            Ampliacion_ropa_notas->setText(garment->Notas_ropa);
            // Loads the garment into the hidden editor, which lays the panel out
            // with its large picture (Actualizar_ampliacion).
            vst::win<Visor>()->Exponer_visor();
            outfit().Seleccion_cont->hide();
            Ampliacion_cont->show();
        }
    }
    if (Reloj_accion == kPrenda) {
        if (editorShown())
            return;
        const int index = outfit().hoveredPrenda(m_hoverPrendaKey);
        if (index < 0) {
            Ampliacion_apagar();
        } else {
            outfit().Puntero_seleccion = index;
            const ::Prenda_cv *garment = outfit().Prenda_cv.at(index);
            const QImage picture = enlargedPicture(garment->Ropa_id);
            Ampliacion_ropa_titulo->setText(garment->Nombre_ropa);
            Ampliacion_ropa_notas->setText(garment->Notas_ropa);
            layOutEnlargement(vst::layout::windowRect(outfit().Combinaciones_cont), picture);
            Ampliacion_cont->show();
            Grand_placard_cont->hide();
            outfit().Combinaciones_cont->hide();
        }
    }
    if (Reloj_accion == kApagar)
        Ampliacion_apagar();

    m_window.Dibujar_sombras->start();
    Reloj_ampliacion->setInterval(kRestPeriod);
    Reloj_ampliacion->stop();
}

// ------------------------------------------------------------------ the panel

QImage ClosetBrowser::enlargedPicture(qint32 key)
{
    if (m_enlargementLoader)
        m_enlargementLoader->cancel();
    const QString path = App().garmentPicturePath(QStringLiteral("grandes"), key);
    if (!QFile::exists(path))
        return placeholderPicture();
    // A picture in the program's own form is read at once; any other is decoded to
    // the large picture's size off the window's thread, the placeholder shown
    // meanwhile.
    if (const auto own = vst::picture_reader::readOwnForm(path, garment_picture::largeBound))
        return own->picture.isNull() ? placeholderPicture() : own->picture;
    if (!m_enlargementLoader) {
        m_enlargementLoader = new vst::PictureLoader(&m_window);
        QObject::connect(m_enlargementLoader, &vst::PictureLoader::loaded, &m_window, [this](const QImage &picture) {
            // Only while the panel still shows that garment over the list's place.
            if (picture.isNull() || Ampliacion_cont->isHidden() || Reloj_accion != kPrenda
                || m_hoverPrendaKey != m_enlargedPrendaKey)
                return;
            layOutEnlargement(vst::layout::windowRect(outfit().Combinaciones_cont), picture);
            m_window.update();
        });
    }
    m_enlargedPrendaKey = m_hoverPrendaKey; // the hover it is for
    m_enlargementLoader->load([path] { return picture_files::read(path, garment_picture::largeSize); });
    return placeholderPicture();
}

void ClosetBrowser::layOutEnlargement(const QRect &window, const QImage &picture)
{
    vst::layout::setWindowPos(Ampliacion_cont, window.topLeft());
    Ampliacion_cont->resize(window.size());
    // A hidden panel gets its resize event only when shown: its content follows now.
    vst::layout::follow(Ampliacion_cont);

    const QRect middle(QPoint(0, 0), Ampliacion_rect_medio->size());
    const QImage source = picture.isNull() ? placeholderPicture() : picture;
    const QRect fit = browse::fitEnlargement(middle, source.size());
    const QImage scaled = source.scaled(fit.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    Ampliacion_foto->setBackdrop(vst::Picture(scaled));
    Ampliacion_foto->setGeometry(fit);
}

void ClosetBrowser::Actualizar_ampliacion()
{
    // The editor's picture is a grid garment's: a garment of the selection area
    // shown meanwhile keeps its own.
    if (Reloj_accion == kPrenda)
        return;
    const Visor *editor = vst::find<Visor>();
    layOutEnlargement(vst::layout::windowRect(outfit().Seleccion_cont), editor ? editor->Imagen_completa : QImage());
    m_window.update();
}

void ClosetBrowser::Ampliacion_apagar()
{
    if (m_enlargementLoader)
        m_enlargementLoader->cancel();
    Reloj_ampliacion->stop();
    Reloj_ampliacion->setInterval(kRestPeriod);
    Ampliacion_cont->hide();
    outfit().Seleccion_cont->show();
    const bool listHidden = outfit().Combinaciones_btn->text() == QLatin1String("Combinations");
    Grand_placard_cont->setVisible(listHidden);
    outfit().Combinaciones_cont->setVisible(!listHidden);
    m_window.update();
}
