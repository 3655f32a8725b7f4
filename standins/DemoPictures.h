#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>

// Pictures and documents of the demo, drawn from the project's own artwork and
// text. Need a QGuiApplication.
namespace vst::standins {

// The closet section's garment (its placard artwork) recoloured in colour, on a
// white ground, as a JPEG of the given size.
QByteArray garmentJpeg(int placardKey, const QColor &colour, const QSize &size);
// A designer's brand picture: the store's name on its colour, over the closet pattern.
QByteArray brandJpeg(const QString &storeName, const QString &motto, const QColor &colour, const QSize &size);
// The help document: the user's sections of the project's read-me laid out as a
// PDF, with their pictures.
QByteArray manualPdf();
// The user's part of a read-me: the lines before its first section and the
// section "Using Vestoria" (each section up to the next heading of its level or
// above; headings inside code blocks do not count).
QString manualText(const QString &readme);
// What the help document is made from (the read-me, its pictures and the way
// they are laid out), to tell whether a stored one is still current.
QByteArray manualSource();

} // namespace vst::standins
