#pragma once

// The showroom's exchange with the maker's server, without any window: the query's
// address and form, the reading of its reply, the help tag and web page of the
// designer, the files the pictures download into, and the placeholder picture.

#include "platform/FormEncode.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>
#include <array>
#include <optional>

namespace showroom {

// The query: "orbel/muestra_soft.php?nada=N" below the maker's base address.
QUrl queryUrl(const QUrl &maker, int nada);
// A fresh random number from 0 to 9999 for the "nada" of a query.
int randomNada();
// The query's one form field: the wardrobe's sex code as it stands.
vst::FormFields queryFields(const QString &sexo);

// What a reply says. Every element is read at any depth, its first occurrence
// counting, with its text untrimmed; a missing element reads as empty.
struct Reply {
    enum Status {
        Read,       // at least one of the showroom's elements was there
        NotShowroom, // well-formed, but none of the elements (an error page)
        NotXml,     // not a well-formed document (an empty body included)
    };
    Status status = NotXml;
    QString tienda;       // nombre_tienda
    QString coleccion;    // nombre_coleccion
    QString webpage;      // tienda_webpage
    QString marca;        // tienda_marca: the brand picture's address
    std::array<QString, 9> nombres; // item1_nombre … item9_nombre
    std::array<QString, 9> fotos;   // item1_foto_url … item9_foto_url
};
Reply readReply(const QByteArray &body);

// The designer's web page as a help tag: the address without its scheme and the
// "://" that follows it (http and https alike); an address without a scheme as it
// stands.
QString helpTag(const QString &webpage);

// The showroom's own files in this run's temporary folder: the brand picture and
// the pictures of cells 1 to 9.
QString brandFileName();
QString itemFileName(int cell);

// The placeholder of a picture that is not there: 640 by 640 in the showroom's
// colour, framed in black, "SOON..." written across it.
QImage soonPicture();

// Where a window of size `own` stands centred over `over` (screen pixels; the
// halves of odd differences dropped).
QPoint centredOver(const QRect &over, const QSize &own);

} // namespace showroom
