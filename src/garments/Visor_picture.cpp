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

bool Visor::loadPictureFile(const QString &path, bool asNewGarment, const QWidget *actedIn)
{
    const QImage picture = picture_files::readForIntake(path);
    if (picture.isNull()) {
        // A hidden editor may stand anywhere, even partly off the screen.
        if (!actedIn)
            actedIn = isVisible() ? this : principal_link::mainWindow();
        Problema::showOver(actedIn, picture_files::unreadableText(path));
        return false;
    }
    // Emptied only once the picture is known to be good: a bad file loses nothing.
    if (asNewGarment)
        Limpia_visor();
    Imagen_carga = picture;
    Foto_nueva();
    return true;
}
