// The garment editor's Add, Modify and Delete: the garment's row of ropa, its two
// picture files and the main window's grid.

#include "Visor.h"

#include "GarmentJournal.h"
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
#include <QLineEdit>
#include <QPlainTextEdit>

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
// their files; put in place together by commit(), or left out (the old files as
// they were) when dropped. Carpeta names each file in turn. A stored garment whose
// picture was not changed keeps its files as they are: nothing is written.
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
        v.Carpeta = m_mini.path();
        m_written = picture_files::writeJpeg(v.Imagen_mini, m_mini);
        v.Carpeta = m_large.path();
        m_written = m_written && picture_files::writeJpeg(v.Imagen_completa, m_large);
    }
    // Whether both were written whole.
    bool written() const { return m_written; }
    // Both in place, the old entries kept by `replacement` until it is kept or
    // undone, the journal written before the first rename; or neither (false), the
    // old entries as they were. Unchanged pictures stay put.
    bool commit(vst::files::Replacement &replacement, garment_journal::Journal &journal)
    {
        return m_written
            && (!m_changed
                || replacement.commit({&m_mini, &m_large}, [&journal](const auto &entries) {
                       return journal.write(entries);
                   }));
    }

private:
    // Each replaces its picture's directory entry: a link there is not written through.
    vst::files::NewFile m_mini;
    vst::files::NewFile m_large;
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
    // can try the Add again, and no picture file under the new key.
    PendingPictures pictures(*this, added.key);
    vst::files::Replacement replacement;
    garment_journal::Journal journal(*App().Db, added.key, garment_journal::Change::Add);
    if (!pictures.commit(replacement, journal)) {
        garment_store::dropPending(*App().Db);
        journal.close();
        Problema::showOver(this, picturesNotWritten);
        return;
    }
    if (!garment_store::keepPending(*App().Db)) {
        replacement.undo();
        journal.close();
        vst::showMessage(notStored);
        return;
    }
    vst::reachStep(vst::ChangeStep::Committed);
    replacement.keep();
    journal.close();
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
    // The row and both pictures change together, or none of them does: the
    // pictures are written whole first, the row is changed but not committed, both
    // pictures are put in place with the old ones kept, and the row is committed
    // last. A failure on the way puts the old pictures back and takes the row's
    // change back; the form keeps the user's changes for another try. Pictures the
    // user did not change are not written at all.
    const QString notModified = QStringLiteral("¡ERROR! ¡No se pudo modificar el archivo!");
    PendingPictures pictures(*this, key, m_pictureChanged);
    if (!pictures.written()) {
        Problema::showOver(this, picturesNotWritten);
        return false;
    }
    switch (garment_store::modifyPending(*App().Db, key, formGarment(*this))) {
    case garment_store::Outcome::Stored:
        break;
    case garment_store::Outcome::KeysUsedUp:
        Problema::showOver(this, keysUsedUp);
        return false;
    case garment_store::Outcome::Failed:
        vst::showMessage(notModified);
        return false;
    }
    vst::files::Replacement replacement;
    garment_journal::Journal journal(*App().Db, key, garment_journal::Change::Modify);
    if (!pictures.commit(replacement, journal)) {
        garment_store::dropPending(*App().Db);
        journal.close();
        Problema::showOver(this, picturesNotWritten);
        return false;
    }
    if (!garment_store::keepPending(*App().Db)) {
        // Putting the old pictures back is a rename beside them, which fails only
        // when something else changed the folder meanwhile: then the user is told
        // where the old pictures are, and the journal stays for the next start.
        const bool putBack = replacement.undo();
        journal.close();
        if (putBack)
            vst::showMessage(notModified);
        else
            vst::showMessage(notModified + QStringLiteral("\nThe garment's old pictures could not be put back: they are "
                                                          "kept beside the new ones, named with \".kept-\"."));
        return false;
    }
    vst::reachStep(vst::ChangeStep::Committed);
    replacement.keep();
    journal.close();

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
    return true;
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
