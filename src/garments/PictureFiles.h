#pragma once

#include "platform/Files.h"
#include "platform/PictureReader.h"

#include <QImage>
#include <QString>

// Reading and writing the picture files of garments.
//
// The program's formats (JPEG, PNG, TIFF, BMP, PSD, PICT) are told by the file's
// content, never by its name; anything else is no picture. JPEG, PNG, TIFF and BMP
// are read by vst::picture_reader. PSD and PICT files are decoded through
// ImageMagick, and only through its reader of that one format (a PSD's composite
// picture alone, not its layers), in a process of its own for each picture
// (vestoria-magick, beside the program; MagickReads.h); without that program those
// files cannot be read. Every door that takes a picture file from the user reads
// it here.
namespace picture_files {

// The whole picture at its full size, turned upright when its metadata says so; a
// null picture when no reader decodes the file.
QImage read(const QString &path);

// The picture at the size the fit gives (a PSD or PICT picture is decoded whole
// by its reader process, which hands it back at that size). Null when no reader
// decodes the file.
QImage read(const QString &path, const vst::picture_reader::Fit &fit);

// The same, told as the picture reader tells it: the picture, or why there is
// none (refused from its header as too large, or unreadable), and whether it was
// decoded from a JPEG cut short or holding corrupt data (`damaged`).
vst::picture_reader::Result readResult(const QString &path, const vst::picture_reader::Fit &fit);

// The picture for the garment editor's intake. A picture larger than the large
// picture's bound is decoded straight to the size that the large picture takes
// (the reader's scaled decoding), which the intake then keeps; a smaller one comes
// whole. Null when no reader decodes the file.
QImage readForIntake(const QString &path);

// The same for a picture's encoded bytes (a drag's picture data): JPEG, PNG, TIFF
// or BMP.
QImage readForIntake(const QByteArray &bytes);
// The same, told as the picture reader tells it (readResult).
vst::picture_reader::Result readResultForIntake(const QString &path);
vst::picture_reader::Result readResultForIntake(const QByteArray &bytes);

// The largest picture taken, in pixels: a 100-megapixel photograph with room to
// spare. A larger one is refused from its header, before anything is decoded, so
// that a small file claiming 30000 by 30000 pixels costs nothing. Every decode is
// also held to vst::picture_reader::maxDecodedBytes, what it allocates at the depth
// the reader decodes to (PSD and PICT: all that ImageMagick's process holds too,
// within the whole decoding budget; MagickReads.h). The bounds of every picture
// that comes from outside.
inline constexpr qint64 maxPixels = vst::picture_reader::maxPixels;

// What the user is told of a picture file that no reader decodes: for a PSD or
// PICT file while the ImageMagick module cannot be loaded, also why.
QString unreadableText(const QString &path);

// What the user is told of a picture that gave no picture when read so (`read`,
// of the file at `path`, or of a picture's bytes): a picture refused for its
// size is told as too large, with its size and what is taken instead; any other,
// as unreadableText says. Safe on any thread.
QString noPictureText(const QString &path, const vst::picture_reader::Result &read);
QString noPictureText(const vst::picture_reader::Result &read);

// Writes a picture as JPEG, whatever the file's name, into a new file beside the
// name, left complete but not yet in place: the caller puts it in place
// (vst::files::Replacement) or drops it, which keeps the old entry. The entry at
// the name is replaced, never written through (a link there is not followed).
bool writeJpeg(const QImage &picture, vst::files::NewFile &file);
// The same, put in place at once: false, the old entry as it was, on failure.
bool writeJpeg(const QImage &picture, const QString &path);

inline constexpr int jpegQuality = 90;

// Where the open-file dialog for a garment picture starts: the user's Documents
// when that folder exists, else the home folder.
QString startingFolder();

} // namespace picture_files
