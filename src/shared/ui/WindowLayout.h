#pragma once

#include <QRect>
#include <QString>

class QWidget;

// Window coordinates and anchors for windows whose controls have fixed places.
//
// Every control is given in window coordinates: pixels from the top-left corner of
// the window's content widget, whatever container it sits in. A control keeps the
// edges named by its anchors ("LTRB", "TB", "-") at fixed distances from the same
// edges of its container when that container changes size: anchored left and right
// it widens, anchored right only it moves; top and bottom alike.
namespace vst::layout {

// Marks the widget whose top-left corner is the origin of window coordinates.
void setWindowContent(QWidget *content);

QPoint windowPos(const QWidget *control);
QRect windowRect(const QWidget *control);
// Moves a control so that its top-left corner stands at a window point.
void setWindowPos(QWidget *control, const QPoint &point);
void setWindowTop(QWidget *control, int top);

// Places a control, already a child of its container, at a rectangle in window
// coordinates, with its anchors ("L", "T", "R", "B" in any order; "-" for none).
void place(QWidget *control, const QRect &window, const char *anchors = "-");
// Places a control at an offset from its container's top-left corner.
void placeInParent(QWidget *control, const QRect &offset, const char *anchors = "-");

// Moves and stretches the anchored children of a container (and, in turn, theirs)
// for the change of its size since it was last placed or followed. Returns whether
// its size had changed. Containers of anchored controls follow on their own when
// they are resized; the window content's owner calls it for the content.
bool follow(QWidget *container);

// A window of a fixed size with a title bar, a close and a minimise button and
// nothing else; kind is Qt::Window or Qt::Dialog.
void setUpFixedWindow(QWidget *window, const QString &title, const QSize &size, Qt::WindowType kind = Qt::Window);

} // namespace vst::layout
