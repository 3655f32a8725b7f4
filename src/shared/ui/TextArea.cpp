/*
 * Guards the text box's paste and drop against data that lists no format, and passes all other
 * data to QPlainTextEdit.
 */
#include "TextArea.h"

#include <QMimeData>

TextArea::TextArea(QWidget *parent)
    : QPlainTextEdit(parent)
{
}

bool TextArea::hasData(const QMimeData *source)
{
    // A null source counts as empty.
    return source && !source->formats().isEmpty();
}

bool TextArea::canInsertFromMimeData(const QMimeData *source) const
{
    return hasData(source) && QPlainTextEdit::canInsertFromMimeData(source);
}

void TextArea::insertFromMimeData(const QMimeData *source)
{
    if (hasData(source))
        QPlainTextEdit::insertFromMimeData(source);
}
