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
#include "shared/BuiltinPictures.h"
#include "shared/Problema.h"

#include "platform/PictureReader.h"

#include <QFile>
#include <utility>

namespace {

// The placeholder of a stored picture that is missing or cannot be read.
QImage placeholder()
{
    const vst::Picture *p = no_photo();
    if (!p || p->isNull()) {
        QImage blank(100, 100, QImage::Format_RGB32);
        blank.fill(Qt::white);
        return blank;
    }
    const QImage composed = p->composed();
    return garment_picture::scaledTo(composed, composed.size());
}

// What the editor says of a stored picture it cannot show: the placeholder
// stands in for it, and Modify keeps its files as they are.
QString unshown(const QString &what)
{
    return what + QStringLiteral(" The placeholder is shown, and Modify keeps the picture's files as they are; "
                                 "a new photo replaces them.");
}

// A stored large picture at the size the editor keeps a picture (no larger than
// the large picture), 32 bits a pixel, from what its read gave; null when it
// cannot be shown, `why` then saying why. A JPEG cut short or holding corrupt data
// decodes with the rest filled in: that is not the garment's picture either.
QImage storedLarge(const vst::picture_reader::Result &read, QString *why)
{
    using vst::picture_reader::Outcome;
    if (read.outcome == Outcome::Read && !read.picture.isNull() && !read.damaged) {
        why->clear();
        return read.picture.convertToFormat(QImage::Format_RGB32);
    }
    if (read.outcome == Outcome::TooLarge)
        *why = unshown(QStringLiteral("This garment's picture is too large to be shown."));
    else if (read.damaged)
        *why = unshown(QStringLiteral("This garment's picture file is cut short or damaged."));
    else
        *why = unshown(QStringLiteral("This garment's picture could not be read."));
    return {};
}

} // namespace

void Visor::Foto_nueva()
{
    if (Imagen_carga.isNull())
        return;
    // The stored picture is replaced: one still decoding is no longer wanted.
    m_pictureChanged = true;
    if (m_storedLoader)
        m_storedLoader->cancel();
    const garment_picture::Intake in = garment_picture::intake(Imagen_carga);
    Imagen_completa = in.large;
    m_showsPicture = true;
    Aviso_foto_txt->hide();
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
    Imagen_original = m_showsPicture ? Imagen_completa : QImage();
}

void Visor::Edita_imagen()
{
    // Without a picture of the garment (the placeholder of a stored picture that
    // is missing, cannot be read or is still decoding) there is nothing to adjust:
    // the placeholder must never become the garment's picture.
    if (Imagen_original.isNull())
        return;
    Imagen_carga = garment_picture::adjusted(Imagen_original, Varia_brillo, Varia_contraste, Varia_rotacion);
    Foto_nueva();
}

void Visor::loadPictureFile(const QString &path, bool asNewGarment, const QWidget *actedIn, const QByteArray &then)
{
    auto why = std::make_shared<QString>();
    m_intake = {path, asNewGarment, actedIn, then, m_shownKey, why};
    startLoad([path, why] {
        vst::picture_reader::Result read = picture_files::readResultForIntake(path);
        if (read.picture.isNull())
            *why = picture_files::noPictureText(path, read);
        return std::move(read.picture);
    });
}

void Visor::loadPicture(const QByteArray &bytes, bool asNewGarment, const QWidget *actedIn)
{
    auto why = std::make_shared<QString>();
    m_intake = {QString(), asNewGarment, actedIn, {}, m_shownKey, why};
    startLoad([bytes, why] {
        vst::picture_reader::Result read = picture_files::readResultForIntake(bytes);
        if (read.picture.isNull())
            *why = picture_files::noPictureText(read);
        return std::move(read.picture);
    });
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
    m_intake = {};
}

void Visor::landPictureFile(const QImage &picture)
{
    const FileIntake intake = std::exchange(m_intake, {});
    // A picture for the form lands only in the garment it was asked for: the form
    // emptied meanwhile holds another garment (a new one) and takes nothing, the
    // drop's own picture neither.
    if (!intake.asNewGarment && intake.forGarment != m_shownKey)
        return;
    if (picture.isNull()) {
        // A hidden editor may stand anywhere, even partly off the screen.
        const QWidget *over = intake.actedIn;
        if (!over)
            over = isVisible() ? this : principal_link::mainWindow();
        Problema::showOver(over, intake.why && !intake.why->isEmpty() ? *intake.why
                                                                      : picture_files::unreadableText(intake.path));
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

void Visor::showStoredPicture(const QString &path)
{
    if (m_storedLoader)
        m_storedLoader->cancel();
    // A picture in the program's own form is read at once; any other (a wardrobe
    // copied from elsewhere can hold anything) is decoded off the window's thread,
    // straight to the size the editor keeps, the placeholder shown meanwhile.
    Aviso_foto_txt->hide();
    const bool exists = QFile::exists(path);
    const std::optional<vst::picture_reader::Result> own =
        exists ? vst::picture_reader::readOwnForm(path, garment_picture::largeBound) : std::nullopt;
    if (!exists || own) {
        QString why = unshown(QStringLiteral("This garment's picture file is missing."));
        const QImage picture = own ? storedLarge(*own, &why) : QImage();
        m_showsPicture = !picture.isNull();
        Imagen_completa = m_showsPicture ? picture : placeholder();
        layOutPreview(Imagen_completa);
        if (!m_showsPicture)
            showUnshownNote(why);
        return;
    }
    m_showsPicture = false;
    Imagen_completa = placeholder();
    layOutPreview(Imagen_completa);
    if (!m_storedLoader) {
        m_storedLoader = new vst::PictureLoader(this);
        connect(m_storedLoader, &vst::PictureLoader::loaded, this, &Visor::landStoredPicture);
    }
    // Written on the decoding thread before the picture is handed back; a load
    // superseded meanwhile writes to its own.
    auto why = std::make_shared<QString>();
    m_storedWhy = why;
    m_storedLoader->load([path, why] {
        return storedLarge(picture_files::readResult(path, garment_picture::largeSize), why.get());
    });
}

void Visor::showUnshownNote(const QString &why)
{
    Aviso_foto_txt->setText(why);
    Aviso_foto_txt->setVisible(!why.isEmpty());
    Aviso_foto_txt->raise();
}

void Visor::landStoredPicture(const QImage &picture)
{
    // A new picture or another garment since cancelled the load; a picture that
    // cannot be read leaves the placeholder.
    if (m_pictureChanged || Nueva)
        return;
    if (picture.isNull()) {
        if (m_storedWhy)
            showUnshownNote(*m_storedWhy);
        return;
    }
    Imagen_completa = picture;
    m_showsPicture = true;
    layOutPreview(Imagen_completa);
    Resetea_editor();
    principal_link::actualizarAmpliacion();
    update();
}
