#pragma once

// The seam between the program and the ImageMagick module (vestoria-magick.so,
// beside the program). The module holds everything that needs ImageMagick, so the
// program neither links nor loads it until the first PSD or PICT file is read.
//
// Only plain interfaces cross the seam: the module needs none of the program's
// code, and the decision which sizes are taken is the program's.

#include <QImage>
#include <QString>
#include <QtPlugin>
#include <functional>

namespace magick {

// Whether a picture of this size, read from the file's header, may be decoded;
// `bytes` is what its decode would allocate (ImageMagick's own pixels and the
// picture handed back).
using SizeCheck = std::function<bool(qint64 width, qint64 height, qint64 bytes)>;

// Whether the read is no longer wanted. Asked by ImageMagick's progress monitor,
// on whichever thread ImageMagick reports from, and between the rows handed back.
using StopCheck = std::function<bool()>;

// The module's root object. Safe to call from any thread.
class Module {
public:
    virtual ~Module() = default;
    // The picture in the file at path, decoded by ImageMagick's reader `coder`
    // ("PSD", "PICT") and no other, in sRGB: Format_ARGB32 when it has an alpha
    // channel, else Format_RGB32. The size is read first, and a size that
    // `allowed` refuses is not decoded. Null when refused or not readable, and
    // when `stopped` said so on the way: ImageMagick then leaves its read at its
    // next report of progress.
    virtual QImage read(const QString &path, const char *coder, const SizeCheck &allowed,
                        const StopCheck &stopped) = 0;
    // The most that ImageMagick keeps of its reads' pixels in memory, all reads
    // together (its policy's limit); past it, it keeps them in files of the
    // system's temporary folder.
    virtual qint64 pixelMemory() = 0;
    // Where ImageMagick writes the files it needs (pixels past its memory, a
    // coder's own): a folder that the program removes when it ends.
    virtual void setTemporaryFolder(const QString &folder) = 0;
};

} // namespace magick

#define VestoriaMagickModule_iid "org.vestoria.MagickModule/3"
Q_DECLARE_INTERFACE(magick::Module, VestoriaMagickModule_iid)
