#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <functional>

#include "platform/PictureReader.h"

class QMimeData;
class QWidget;

// Drags of garments between the program's own controls: the grid, the selection
// area, the placard icons and the trash.
//
// A drag of ours carries the flag text ("bandera ropa" from the grid, "bandera
// seleccion" from the selection area), the garment's thumbnail, and a private
// MIME type whose payload names the garment: its key, the source control's index
// and a token drawn once per run. Only a drag that carries our MIME type with this
// run's token counts as ours; the flag text alone, from another program, is a
// plain text. Targets read the garment from the drag (garmentKey, sourceIndex) and
// never from a control that may have been closed since.
namespace GarmentDrag {

// The private MIME type of our own drags.
inline constexpr char mimeType[] = "application/x-vestoria-garment";

enum class Flag {
    None,      // not a drag of ours (or one without a flag)
    Ropa,      // "bandera ropa": a garment leaving the grid
    Seleccion, // "bandera seleccion": a garment leaving the selection area
};

// The flag texts.
QString flagText(Flag flag);
// Whether a text is one of the two flags, compared as a whole text, case kept.
bool isFlagText(const QString &text);

// Whether the drag was started by one of our own widgets in this run.
bool isOwnDrag(const QMimeData *mime);
// The flag of a drag of ours; None for any other drag, whatever its text says.
Flag ownFlag(const QMimeData *mime);
// The garment key (ropa_pk) that a drag of ours carries; 0 for any other drag.
qint32 garmentKey(const QMimeData *mime);
// The index of the source control in its control array (Arrastre_puntero) that
// a drag of ours carries; -1 for any other drag.
qint32 sourceIndex(const QMimeData *mime);

// Where the pointer holds the dragged picture (the press point in the source
// control) for a drag of ours; (0, 0) for any other drag. A drop that places the
// garment puts its corner at the drop point less this.
QPoint grabPoint(const QMimeData *mime);

// What another program's drag offers a target, following the flag rule: its text
// is neither flag. The local picture file (first URL only) and the picture as the
// drag carries it, encoded (picture_reader::draggedPicture), for a loader to decode.
QString foreignFile(const QMimeData *mime);
QByteArray foreignPicture(const QMimeData *mime);

// Whether a drag offers files (a folder, a text file) and nothing of them is a
// picture file, nor does it carry a picture: no target takes it.
bool offersOnlyOtherFiles(const QMimeData *mime);

// The drag data of a garment of ours: flag text, thumbnail, private payload and,
// when file is not empty, that file as the drag's URL for other programs.
QMimeData *makeMime(Flag flag, qint32 key, qint32 index, const QImage &thumbnail,
                    const QString &file = {});

// The largest large picture that a drag hands to other programs: a larger file in
// that place is no picture the program wrote, and is not copied.
using vst::picture_reader::maxStoredPictureBytes;

// The copy of a garment's large picture that a drag from the grid offers other
// programs: folder/"Vestoria_" + the key in eight digits + ".jpg", copied by the
// file system (never held in memory). It replaces an earlier copy; whatever stands
// at that name (a link included) is removed, never followed. Empty when the folder
// is empty, the large picture is not a plain file (a link in its place is not
// followed) or is larger than maxStoredPictureBytes, or the copy fails.
QString makeDragOutCopy(const QString &largePicture, qint32 key, const QString &folder);

// The drag data of a garment of the grid: makeMime's, offering other programs the
// drag-out copy of largePicture (makeDragOutCopy into folder) as the drag's file
// when that picture is a plain file within the bound. Nothing is copied on the
// press: the copy is made on a thread of its own once the drag leaves the
// program's windows, and the drag's file waits for it when another program asks
// for it first. The program's own targets never ask for it.
QMimeData *makeGridMime(qint32 key, qint32 index, const QImage &thumbnail, const QString &largePicture,
                        const QString &folder);

// Runs a drag from a control with the closed-hand cursor and returns once it has
// ended (a drop's handler runs inside). Takes ownership of mime. hotSpot is the
// press point in the control's coordinates; the drag data carries it (grabPoint).
void run(QWidget *source, QMimeData *mime, const QPoint &hotSpot, const QImage &thumbnail);

// Tests replace the nested drag loop, which needs a real pointer: the runner is
// given the source and the drag data (still owned by run) and delivers the drop it
// wants. An empty runner brings back the real drag.
using Runner = std::function<void(QWidget *source, const QMimeData *mime)>;
void setRunner(Runner runner);

// What a drop target takes.
enum Kind { Files = 1, Pictures = 2, Texts = 4 };

// Makes a widget a drop target: a drag is accepted when it offers one of the
// kinds (files: local files of the picture file types), and onDrop receives the
// drag data and the drop point in the widget's coordinates. The same filter
// serves the real drag and the events a test sends.
void makeTarget(QWidget *target, int kinds,
                std::function<void(const QMimeData *mime, const QPoint &pos)> onDrop);
// Whether a drag offers one of these kinds.
bool offers(const QMimeData *mime, int kinds);

} // namespace GarmentDrag
