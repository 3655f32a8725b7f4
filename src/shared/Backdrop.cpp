/*
 * Sets the palette's Window role either to a plain colour or to a tile made by drawing the
 * picture's composed image over that colour, and turns on auto-fill so the window paints it.
 */
#include "Backdrop.h"

#include "platform/Picture.h"

#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

void setWindowBackdrop(QWidget *window, const QColor &back, const vst::Picture *backdrop)
{
    QPalette pal = window->palette();
    if (backdrop && !backdrop->isNull()) {
        // The back colour shows through wherever the picture's mask lets it.
        QPixmap tile(backdrop->size());
        tile.fill(back);
        QPainter p(&tile);
        p.drawImage(0, 0, backdrop->composed());
        p.end();
        pal.setBrush(QPalette::Window, QBrush(tile));
    } else {
        pal.setColor(QPalette::Window, back);
    }
    window->setPalette(pal);
    // Without auto-fill the palette's Window brush would not be painted behind the widget.
    window->setAutoFillBackground(true);
}
