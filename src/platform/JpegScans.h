#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QImageIOHandler>
#include <QSize>

class QIODevice;

// JPEG pictures that libjpeg decodes in more than one scan (progressive ones, and
// those whose first scan leaves out a component): while it decodes them, libjpeg
// keeps the DCT coefficients of the whole picture, however small the picture is
// asked for.
namespace jpeg_scans {

// The most scans a JPEG may take: a decode that reaches one more stops there, with
// no picture, as djpeg's -maxscans and TurboJPEG's scan limit stop it (libjpeg's
// progress monitor, asked between the rows of every scan, looks at the number of
// the scan it reads). Every scan is a pass over the coefficients of the whole
// picture, however little it holds: an empty scan of 10 bytes costs as much as a
// real one, and a file of a few hundred kilobytes can hold tens of thousands.
// Real encoders write far fewer: libjpeg's progressive script (cjpeg and jpegtran
// -progressive, arithmetic coding too, Qt's writer) makes 6 scans for a grey
// picture, 10 for YCbCr, 14 for RGB and 18 for CMYK, and photographs met in use
// hold 10 to 20. Measured (libjpeg-turbo 2.1, decoded at a reduction, on a
// machine at load average 60): an empty scan costs 0.05 ms at 640x640 grey,
// 1.4 to 1.7 ms at 4000x4000 and 11 ms at 11000x11000 grey (242 MB of
// coefficients, about the largest the decode bound admits, whose own six real
// scans take 3.1 s). At 64, the scans a file can add cost 3 ms at the size the
// program stores, about 0.1 s at 4000x4000 (an honest progressive picture of that
// size takes 0.3 s) and 0.7 s at the largest, a quarter of that picture's own
// decode; and 64 is over three times what any encoder above writes.
inline constexpr int maxScans = 64;

// How the JPEG that starts at the device's position is coded, as libjpeg reads its
// header; all zero for anything that is not a readable JPEG. Reads from the
// device's position on.
struct Coding {
    // What those coefficients take: 2 bytes for each of the 64 of a block, every
    // block of every component. 0 for a JPEG decoded in one pass.
    qint64 coefficientBytes = 0;
    // Arithmetic coding in place of Huffman's: libjpeg decodes it at about 8 MB/s
    // (a 640x640 picture of noise, 1.2 MB, takes 0.15 s whatever size it is decoded
    // to), Huffman's at 100 to 150 MB/s. Its cost goes with its decisions, not its
    // bytes: a long run of likely ones takes next to no bytes (every coefficient of
    // 32 megapixels but one a block zero, 179 bytes, took 0.12 to 0.19 s), each
    // coefficient of every scan taking a few.
    bool arithmetic = false;
    // The coefficients of every block of every component, as libjpeg counts them,
    // whether the picture is in one scan or several.
    qint64 coefficients = 0;
    // The picture's size as stored, from its frame header.
    QSize size;
    // An APP1 segment before the first scan (Exif, XMP): what a camera or an
    // editor writes, and which may turn the picture; the program writes none.
    bool app1 = false;
    // The turn its Exif orientation asks for, as Qt's reader tells it
    // (exifTurn() of the first APP1 segment's data).
    QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone;
};
// Walks the header once with libjpeg, keeping nothing of its comments and
// application segments but the data of the first APP1 segment (at most 64 KB),
// which tells the turn.
Coding codingOf(QIODevice *device);

// The turn that the Exif orientation tag (0x0112) of an APP1 segment's data (from
// "Exif\0\0" on) asks for, as Qt's JPEG reader maps orientations 1 to 8; none
// when the data holds no such tag, or one Qt's reader refuses. Qt's reader takes
// the data of every APP1 segment one after the other: only when the first is
// Exif's does it find an orientation, there (within the first segment, but for a
// file whose directories run on into the next APP1 segment).
QImageIOHandler::Transformations exifTurn(QByteArrayView app1);

// Whether the JPEG that starts at the device's position has a header libjpeg
// reads to its first scan, with at most `limit` comments and application segments
// (APP0 to APP15) on the way, each passed over; false as soon as there are more,
// and for a file that ends before its first scan. Reads from the device's
// position on, in large pieces.
bool headerWithinSegments(QIODevice *device, qint64 limit);

// The size libjpeg decodes a picture stored at `stored` to, for `target`: the
// smallest of its reductions (eighths of the picture) no smaller than `target`.
QSize reducedSize(const QSize &stored, const QSize &target);

// The JPEG picture that starts at the device's position, decoded by libjpeg at the
// smallest of its reductions (eighths of the picture) that is no smaller than
// `target`, and averaged from there down to `target` (no larger than the picture)
// row by row: Format_RGB32, as stored (not turned). The decode stops between rows
// and scans once picture_reader::stopped() says so, and at a scan past
// `scanLimit` (at most maxScans).
// Null when the file is not a JPEG libjpeg reads, or the decode stopped. `damaged`, when given, tells whether
// the picture came from a file cut short or from corrupt data, which libjpeg
// decodes past with a warning (the rest of the picture grey, or as it stood after
// the last whole scan).
QImage readScaled(QIODevice *device, const QSize &target, bool *damaged = nullptr, int scanLimit = maxScans);

} // namespace jpeg_scans
