#pragma once

#include <QPoint>
#include <QString>
#include <array>
#include <optional>

class Percha;
class QWidget;

// What the garment editor reads and asks of the main window, in one place. Each
// call finds the main window without creating it; without one, the editor works
// on its own (all seasons ticked, no placard, no grid).
namespace principal_link {

// The main window, or null.
QWidget *mainWindow();

// The season filter boxes: Summer, Mid season, Winter.
std::array<bool, 3> seasonFilter();
// The selected placard's key and name.
qint32 placardId();
QString placardName();

// The grid: the selected garment's index, the number of garments, a garment.
qint32 punteroRopa();
void setPunteroRopa(qint32 index);
const Percha *ropa(qint32 index);
// The grid index of the garment with this key, or -1.
qint32 indexOf(qint32 key);

// Rebuilds the grid: now, or once the current event has been handled.
void mostrarRopa(bool now);
// Deletes the grid garment with this key as the trash deletes a dropped garment:
// off the selection area, its row, its picture files, then the grid rebuilt.
// False when no grid garment has that key.
bool borrarRopa(qint32 key);
// Brings the hover enlargement up to date with the editor's large picture.
void actualizarAmpliacion();

// The editor's last position on the screen (its content's top-left corner), kept
// for the run by the main window; nothing before the editor has moved.
std::optional<QPoint> editorPosition();
void rememberEditorPosition(const QPoint &topLeft);

} // namespace principal_link
