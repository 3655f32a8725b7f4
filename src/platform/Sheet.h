#pragma once

class QWidget;

namespace vst {

// Makes a window a sheet over another: window-modal to it, and placed over it,
// centred across its width and against its top edge. With no window to sit over,
// the sheet stays a free window.
void makeSheet(QWidget *sheet, QWidget *over);
// Places a sheet over its window again (after the window moved or resized).
void placeSheet(QWidget *sheet, QWidget *over);

} // namespace vst
