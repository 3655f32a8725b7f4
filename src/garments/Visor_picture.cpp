// The garment editor's picture work: a new picture becomes the large picture, the
// preview, the thumbnail and the garment's colour; the adjustments rebuild it.

#include "Visor.h"

#include "GarmentPicture.h"
#include "PictureFiles.h"
#include "PrincipalLink.h"

#include "shared/ui/Controls.h"
#include "shared/ui/WindowLayout.h"
#include "shared/Analizador_color.h"
#include "shared/BevelButton.h"
#include "shared/Problema.h"

#include "platform/PictureReader.h"

#include <utility>

void Visor::Foto_nueva()
{
    if (Imagen_carga.isNull())
        return;
    const garment_picture::Intake in = garment_picture::intake(Imagen_carga);
    Imagen_completa = in.large;
    vst::layout::place(Cargador, in.previewRect);
    Cargador->setBackdrop(vst::Picture(in.preview));
    Imagen_mini = in.thumbnail;

    // The estimate replaces any colour chosen before.
    const qint32 colour = Analizador_color::Analizar_imagen(Imagen_mini);
    setGarmentColour(QColor(Analizador_color::red(colour), Analizador_color::green(colour),
                            Analizador_color::blue(colour)));

    if (Nueva)
        Agregar->setEnabled(true);
    else
        modificar->setEnabled(true);
    Ropa_color_visor->setEnabled(true);
    // In front of the main window, wherever the picture came from; a message that
    // waits for the user stays in front of the editor.
    vst::showToFront(this);
    if (Problema *waiting = vst::find<Problema>(); waiting && waiting->isVisible()) {
        waiting->raise();
        waiting->activateWindow();
    }
    Mensaje_fondo_txt->hide();
    update();
}

void Visor::Resetea_editor()
{
    Varia_brillo = 0;
    Varia_contraste = 0;
    Varia_rotacion = 0;
    Imagen_original = Imagen_completa;
}

void Visor::Edita_imagen()
{
    if (Imagen_original.isNull())
        return;
    Imagen_carga = garment_picture::adjusted(Imagen_original, Varia_brillo, Varia_contraste, Varia_rotacion);
    Foto_nueva();
}

void Visor::loadPictureFile(const QString &path, bool asNewGarment, const QWidget *actedIn, const QByteArray &then)
{
    m_intake = {path, asNewGarment, actedIn, then};
    startLoad([path] { return picture_files::readForIntake(path); });
}

void Visor::loadPicture(const QByteArray &bytes, bool asNewGarment, const QWidget *actedIn)
{
    m_intake = {QString(), asNewGarment, actedIn, {}};
    startLoad([bytes] { return picture_files::readForIntake(bytes); });
}

void Visor::startLoad(std::function<QImage()> decode)
{
    if (!m_fileLoader) {
        m_fileLoader = new vst::PictureLoader(this);
        connect(m_fileLoader, &vst::PictureLoader::loaded, this, &Visor::landPictureFile);
    }
    // A newer load supersedes the one under way.
    m_fileLoader->load(std::move(decode));
}

bool Visor::isLoadingPicture() const
{
    return m_fileLoader && m_fileLoader->isBusy();
}

void Visor::cancelPictureFile()
{
    if (m_fileLoader)
        m_fileLoader->cancel();
}

void Visor::landPictureFile(const QImage &picture)
{
    const FileIntake intake = std::exchange(m_intake, {});
    if (picture.isNull()) {
        // A hidden editor may stand anywhere, even partly off the screen.
        const QWidget *over = intake.actedIn;
        if (!over)
            over = isVisible() ? this : principal_link::mainWindow();
        Problema::showOver(over, picture_files::unreadableText(intake.path));
    } else {
        // Emptied only once the picture is known to be good: a bad file loses nothing.
        takePicture(picture, intake.asNewGarment);
    }
    // The drop's own picture comes after its file, and stays.
    if (!intake.then.isEmpty())
        loadPicture(intake.then, intake.asNewGarment, intake.actedIn);
}

void Visor::takePicture(const QImage &picture, bool asNewGarment)
{
    cancelPictureFile();
    if (asNewGarment)
        Limpia_visor();
    Imagen_carga = picture;
    Foto_nueva();
    Resetea_editor(); // after Foto_nueva, whose large picture it starts from
}
