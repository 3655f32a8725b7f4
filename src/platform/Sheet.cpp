/*
 * Makes one widget a window-modal dialog child of another and centres it across that window's top
 * edge; placeSheet repeats only the placement.
 */
#include "Sheet.h"

#include <QWidget>

namespace vst {

void makeSheet(QWidget *sheet, QWidget *over)
{
    if (!over)
        return;
    const Qt::WindowFlags flags = sheet->windowFlags();
    // Keeps the sheet's existing flags and adds Qt::Dialog, so it stays its own window rather than
    // becoming a child widget.
    sheet->setParent(over, flags | Qt::Dialog);
    sheet->setWindowModality(Qt::WindowModal);
    placeSheet(sheet, over);
}

void placeSheet(QWidget *sheet, QWidget *over)
{
    if (!over)
        return;
    const QRect frame = over->geometry();
    sheet->move(frame.x() + (frame.width() - sheet->width()) / 2, frame.y());
}

} // namespace vst
