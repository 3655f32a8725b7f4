// The garment editor's Add, Modify and Delete: the garment's row of ropa, its two
// picture files and the main window's grid.

#include "Visor.h"

#include "GarmentStore.h"
#include "PictureFiles.h"
#include "PrincipalLink.h"

#include "core/Vestoria.h"
#include "shared/ui/Controls.h"
#include "platform/Files.h"
#include "platform/Seams.h"
#include "shared/BevelButton.h"
#include "shared/Mensajecito.h"
#include "shared/Problema.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSaveFile>

namespace {

const QString keysUsedUp = QStringLiteral("No more garments can be stored: the garment numbers have run out.");

garment_store::Garment formGarment(const Visor &v)
{
    garment_store::Garment g;
    g.nombre = v.nombre_txt->text();
    g.notas = v.notas_txt->toPlainText();
    g.verano = v.Verano_chk->isChecked();
    g.media = v.Media_chk->isChecked();
    g.invierno = v.Invierno_chk->isChecked();
    g.colour = v.garmentColour();
    g.puntaje = v.Puntuacion;
    g.guardarropa = App().Guardarropa_id;
    return g;
}

// A garment's two pictures, the thumbnail and the large one, written complete beside
// their files; put in place by commit(), or left out (the old files as they were)
// when dropped. Carpeta names each file in turn. A stored garment whose picture was
// not changed keeps its files as they are: nothing is written.
class PendingPictures {
public:
    PendingPictures(Visor &v, qint64 key, bool changed = true)
        : m_mini(App().garmentPicturePath(QStringLiteral("mini"), key))
        , m_large(App().garmentPicturePath(QStringLiteral("grandes"), key))
        , m_changed(changed)
    {
        m_written = true;
        if (!changed)
            return;
        v.Carpeta = m_mini.fileName();
        m_written = picture_files::writeJpeg(v.Imagen_mini, m_mini);
        v.Carpeta = m_large.fileName();
        m_written = m_written && picture_files::writeJpeg(v.Imagen_completa, m_large);
    }
    // Whether both were written whole.
    bool written() const { return m_written; }
    bool commit()
    {
        return m_written && (!m_changed || (vst::files::commit(m_mini) && vst::files::commit(m_large)));
    }

private:
    QSaveFile m_mini;
    QSaveFile m_large;
    bool m_changed = true;
    bool m_written = false;
};

const QString picturesNotWritten = QStringLiteral("The garment's pictures could not be written.");

} // namespace

bool Visor::seasonTicked()
{
    if (Verano_chk->isChecked() || Media_chk->isChecked() || Invierno_chk->isChecked())
        return true;
    Problema::showOver(this, QStringLiteral("There must be at least one season selected"));
    return false;
}

void Visor::Agregar_Action()
{
    if (!seasonTicked())
        return;
    if (nombre_txt->text().trimmed().isEmpty())
        nombre_txt->setText(QStringLiteral("Cloth without name"));

    garment_store::Garment g = formGarment(*this);
    g.placard = principal_link::placardId();
    if (g.placard <= 0) {
        // With no closet shown on the main window the garment could never be seen.
        Problema::showOver(this, QStringLiteral("There is no closet to put the garment in."));
        return;
    }
    const QString notStored = QStringLiteral("¡ERROR! ¡No se pudo cargar la ropa!");
    // The row stays uncommitted until both pictures are in place under its key: a
    // failure on the way (or the program's end) leaves no garment without pictures.
    const garment_store::Added added = garment_store::insertNew(*App().Db, g);
    if (added.outcome == garment_store::Outcome::KeysUsedUp) {
        Problema::showOver(this, keysUsedUp);
        return;
    }
    if (added.outcome != garment_store::Outcome::Stored) {
        // Nothing was stored: no picture file is written, and no other garment's
        // files can be touched.
        vst::showMessage(notStored);
        return;
    }
    // A failure below leaves the grid and the form as they are, so that the user
    // can try the Add again. Files under the new key belong to no stored garment.
    const auto removePictures = [&] {
        QFile::remove(App().garmentPicturePath(QStringLiteral("mini"), added.key));
        QFile::remove(App().garmentPicturePath(QStringLiteral("grandes"), added.key));
    };
    PendingPictures pictures(*this, added.key);
    if (!pictures.commit()) {
        removePictures();
        garment_store::dropAdded(*App().Db);
        Problema::showOver(this, picturesNotWritten);
        return;
    }
    if (!garment_store::keepAdded(*App().Db)) {
        removePictures();
        vst::showMessage(notStored);
        return;
    }
    principal_link::mostrarRopa(true);
    Mensajecito::showBeside(QStringLiteral("Cloth added"), Agregar, -75, -100);
}

void Visor::modificar_Action()
{
    if (!seasonTicked())
        return;
    if (!Modificar_ropa_db())
        return;
    Mensajecito::showBeside(QStringLiteral("Modification done"), modificar, 0, -100);
}

bool Visor::Modificar_ropa_db()
{
    const qint32 key = m_shownKey;
    if (Nueva || key <= 0)
        return false; // the form holds no stored garment
    // The pictures are written whole before the row changes, and put in place only
    // once it has: a picture that cannot be written (a full disk) leaves the row
    // and both old pictures as they were.
    PendingPictures pictures(*this, key, m_pictureChanged);
    if (!pictures.written()) {
        Problema::showOver(this, picturesNotWritten);
        return false;
    }
    switch (garment_store::modify(*App().Db, key, formGarment(*this))) {
    case garment_store::Outcome::Stored:
        break;
    case garment_store::Outcome::KeysUsedUp:
        Problema::showOver(this, keysUsedUp);
        return false;
    case garment_store::Outcome::Failed:
        vst::showMessage(QStringLiteral("¡ERROR! ¡No se pudo modificar el archivo!"));
        return false;
    }
    const bool written = pictures.commit();
    if (!written)
        Problema::showOver(this, picturesNotWritten);

    principal_link::mostrarRopa(true);
    const qint32 index = principal_link::indexOf(key);
    if (index >= 0) {
        principal_link::setPunteroRopa(index);
        Exponer_visor();
    } else {
        // The garment left the grid (its seasons no longer pass the filter), or
        // the grid is empty: the editor stays empty rather than show another one.
        Limpia_visor();
    }
    return written;
}

void Visor::Borrar_Action()
{
    // The garment the editor shows, whatever was pressed on the main window since.
    const qint32 key = m_shownKey;
    if (Nueva || key <= 0)
        return;
    if (!principal_link::borrarRopa(key))
        return;
    Mensajecito::showBeside(QStringLiteral("Cloth Deleted"), Borrar, 0, -100);
}
