#pragma once

#include <QDeadlineTimer>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QFile;
class QIODevice;
class QImageReader;
class QMimeData;
template <typename T>
class QFutureWatcher;

// Reading the pictures that come from outside the program: downloads, dropped
// files, picture files the user opens. The header is read first: a picture larger
// than maxPixels is refused before anything is decoded, and a picture that is shown
// or kept smaller than it is stored is decoded straight to that size (JPEG decodes
// at a fraction of its size, PNG row by row into the smaller picture, 16 bits a
// channel included; other formats are scaled right after decoding). Every decode
// is bounded by the bytes it allocates at once, counted from the header: the
// picture at the depth it is decoded to (8 bytes a pixel for 16 bits a channel, 4
// for every JPEG, grey ones too), the copy that turning it makes, the smaller
// picture made from one decoded whole, and the coefficients of the whole picture
// that a JPEG decoded in several scans (a progressive one) holds at 2 bytes each
// whatever size it is decoded to, and what the library that decodes a PNG or a
// TIFF holds beside the picture (told by walking the file's chunks or strips
// before the library reads it). A picture that cannot be decoded within
// maxDecodedBytes is refused, and so is a PNG chunk or a TIFF strip that claims
// more than the file holds, and a PNG of more chunks than a picture has. A PNG's text, suggested palettes and colour profile,
// which libpng would inflate and keep until the read ends however many there are,
// are never read. Memory goes with what is on screen, not with what the file
// claims.
namespace vst::picture_reader {

// The largest picture taken, in pixels: a 100-megapixel photograph with room to
// spare.
inline constexpr qint64 maxPixels = 200'000'000;

// The most one decode may allocate at once, counted from the file before anything
// is decoded: the picture at the depth it is decoded to, its turned copy, the
// smaller picture made from it, a progressive JPEG's coefficients, one row of a
// PNG read row by row, the largest chunk other than image data that libpng reads
// whole, and a TIFF's largest strip (or tile) as stored plus one as decoded
// (libtiff's buffers). Not counted: what the libraries allocate in small fixed
// pieces (Huffman and inflate tables, libtiff's directory, which is read with
// this same limit on any one allocation). A 24-megapixel photograph of 16 bits a
// channel decoded whole (TIFF, in strips of a few rows) takes 192 MB, of 8 bits
// 96 MB. JPEG and PNG pictures shown smaller than they are never come near it.
inline constexpr qint64 maxDecodedBytes = qint64(256) << 20;

// The bound in force: maxDecodedBytes, unless a test lowered it.
qint64 decodedBytesBound();

// Opens a picture file to be decoded (plain_file::open): only a regular file, and
// only one within maxDecodedBytes, told by its size before anything is read.
// TIFF and BMP are decoded whole, into at least as many bytes as their file
// holds, and a JPEG or PNG of that size holds a hundred megapixels or more. A
// larger file in a picture's place (a sparse file of gigabytes beginning as a
// JPEG, which libjpeg would read to its end looking for a marker) is no picture
// and costs nothing.
bool openFile(QFile &file, const QString &path);

// The largest garment picture file a garment drag copies (GarmentDrag): the
// program stores its pictures as JPEGs within 640x640, whose pixels alone take
// 1.2 MB uncompressed; a JPEG of them, even of noise at the highest quality with
// a camera's metadata beside it, stays well within this.
inline constexpr qint64 maxStoredPictureBytes = qint64(8) << 20;

// The window's thread decodes a garment's stored picture only when it is in the
// program's own form: a JPEG in one scan of Huffman's code (no progressive or
// arithmetic coding), without an APP1 segment (the program writes no Exif, so
// nothing turns it), no larger than the square of its place (`side`: 100 for the
// thumbnails of the grid and the selection area, 640 for the large pictures of
// the hover, the editor and the designer), in a file of at most ownFormBytes(side).
// The program writes its pictures so at quality 90: noise at 640x640 takes 370 KB
// (4:2:0), 770 KB at full chroma; at 100x100, 11 and 21 KB.
//
// Such a file costs what its bytes cost, whatever they hold. The check reads the
// file's size by fstat on the opened file, then the file's bytes once, into
// memory; libjpeg walks their header (about 10 ns a byte, every segment passed
// over, none kept; twice, the second time counting the segments as the general
// reader does, so that a file it refuses is refused here too), and the decoder is
// then given those same bytes. One scan of
// Huffman's code is decoded once: about 10 ns a byte of entropy-coded data, beside
// about 10 ns a pixel for its blocks, and libjpeg reads nothing past that scan.
// At 640: 1.29 MB and 0.41 megapixels, about 20 ms (60 ms on a machine at load
// 60); at 100, a millisecond. Any other file (a PNG, TIFF or BMP, any other JPEG,
// a larger file, a pipe) is decoded off the window's thread by read(), in every
// place, within the bounds of every decode (maxDecodedBytes, jpeg_scans::maxScans),
// and lands when read; the place shows the placeholder meanwhile.
constexpr qint64 ownFormBytes(int side)
{
    return qint64(side) * side * 3 + (qint64(64) << 10);
}

// Whether a picture of this size is refused.
bool tooLarge(qint64 width, qint64 height);

// The size a picture of this (upright) size is shown or kept at. An empty function
// keeps every picture at its own size. A fit never enlarges: a size larger than
// the picture's own is not used.
using Fit = std::function<QSize(const QSize &)>;

// The picture fitted into a square of this side, proportions kept, each side
// truncated to whole pixels, never enlarged.
QSize fitInto(const QSize &picture, int side);
Fit fitIntoSquare(int side);

// Why a read gave no picture.
enum class Outcome { Read, Unreadable, TooLarge };

struct Result {
    QImage picture;     // null unless outcome is Read
    Outcome outcome = Outcome::Unreadable;
    QSize stored;       // the size the header gave, upright; invalid when unknown
    // Read, but from a JPEG cut short or holding corrupt data, which libjpeg
    // decodes past with a warning: the picture holds what could be decoded, the
    // rest filled in grey.
    bool damaged = false;
};

// The program's picture formats, told by the first bytes of the content (never by
// a file's name). Anything else (SVG, GIF, ICO, WebP...) is not a picture here.
enum class Format { None, Jpeg, Png, Tiff, Bmp, Psd, Pict };
// `head`: the content's first bytes (528 are enough for every format).
Format formatOf(const QByteArray &head);
// Whether the content begins as a JPEG does (FF D8 FF: the start of the picture
// and the next marker): the one test of every reader here, the general one and
// that of the program's own form alike.
bool startsAsJpeg(QByteArrayView head);
Format formatOf(const QString &path);

// Sets the reader to the format its device's content tells, Qt's reader of that
// one format and no other; false when the content is none of JPEG, PNG, TIFF and
// BMP (the reader left as it was), or when it is a PNG or TIFF whose chunks or
// strips claim more than the file holds or than maxDecodedBytes (libpng allocates
// a chunk's claim as it reads the header), or a PNG of more chunks than a picture
// has (checks::maxPngChunks), or a JPEG of more marker segments before its first
// scan than a picture has (checks::maxJpegSegments; Qt's reader would keep them). A PNG is then read through a device of
// the reader's own device (its child) that leaves out the chunks the program never
// uses (checks::PngWithoutUnused). For the program's own stored pictures, which
// need no other bound of read().
bool readOwnFormatOnly(QImageReader &reader);

// Reads a picture by its content (never by its file name), turned upright when its
// metadata says so, at the size the fit gives. Only JPEG, PNG, TIFF and BMP are
// read here, each by Qt's reader of that one format (PSD and PICT need the
// ImageMagick module, which picture_files reads them with). A decode that comes
// back larger than its header said is refused; one larger than the fit asked for
// is scaled down to it before it is handed back. A BMP whose file cannot hold the
// pixels its header claims is refused before it is decoded. A decode waits, on
// the calling thread, for its share of the decoding budget (DecodeBudget.h); one
// stopped (stopped()) gives no picture. Safe on any thread; the window's thread
// reads here only at the start (the schema upgrade), before any decode runs.
Result read(const QString &path, const Fit &fit = {});
Result read(QIODevice *device, const Fit &fit = {});
// The same for a picture's encoded bytes (a drag's picture data).
Result read(const QByteArray &bytes, const Fit &fit = {});
// A garment's stored picture read on the window's thread when it is in the
// program's own form for a place of this side (above): decoded whole, at its own
// size, as stored (nothing in it turns it). Nothing when it is not in that form,
// or is no regular file within ownFormBytes(side), or when the decodes under way
// leave no room for it in the decoding budget (DecodeBudget.h), which it never
// waits for: read it with read(), off the window's thread. Safe on any thread.
std::optional<Result> readOwnForm(const QString &path, int side);

// The encoded picture that a drag without a file carries (image/png, image/jpeg,
// image/tiff or image/bmp, the program's formats that come as drag data); empty
// when it carries none. Its content is still what decides when it is read.
QByteArray draggedPicture(const QMimeData *mime);
// Whether a drag carries one, asked of its types alone (nothing is fetched).
bool carriesPicture(const QMimeData *mime);

// Whether the decode running on this thread is one nobody wants any more: its load
// was superseded or cancelled, or the program is ending. The decoders ask between
// rows and scans and then stop, with no picture.
bool stopped();
// The same without the tests' hook (setAtCheck), for a decode that waits.
bool stopRequested();
// What stopped() answers for the decode on this thread, to be asked from any
// thread while that decode runs: a library that reports its progress from
// threads of its own (ImageMagick) asks it there.
std::function<bool()> stopCheck();

// A read under way on a thread of the program's own (a loader's decode, a block
// of the grid's), counted while it lives: the program's end waits a moment for
// the reads it has stopped, and ends without waiting for one that is still
// under way then (readsUnderWay()), leaving nothing it uses destroyed under it.
class ReadUnderWay {
public:
    ReadUnderWay();
    ~ReadUnderWay();
    ReadUnderWay(const ReadUnderWay &) = delete;
    ReadUnderWay &operator=(const ReadUnderWay &) = delete;
};
int readsUnderWay();

// While it lives, stopped() on this thread also answers `stop`: for the decodes run
// on a pool of their own (the grid's), whose owner stops them so.
class StopScope {
public:
    explicit StopScope(const std::atomic<bool> *stop);
    ~StopScope();
    StopScope(const StopScope &) = delete;
    StopScope &operator=(const StopScope &) = delete;

private:
    const std::atomic<bool> *m_before;
};

// For tests: a smaller byte bound (in bytes; 0 puts maxDecodedBytes back),
// and a function that every read but readOwnForm calls first, on the thread that
// reads, so that a test can hold a decode while it looks at the window that waits
// for it.
namespace testing {
void setDecodedBytesBound(qint64 bytes);
void setBeforeDecode(std::function<void()> hook);
// A function that every stopped() calls first, on the decoding thread: a test counts
// the steps of a decode with it, or holds the decode at one.
void setAtCheck(std::function<void()> hook);
// A function that a loader's decoding thread calls once it has taken a job, before
// it runs it: a test holds the thread there.
void setAtTaken(std::function<void()> hook);
} // namespace testing

} // namespace vst::picture_reader

namespace vst {

// Decodes pictures for one place of a window (a cell, a canvas) away from the
// window's thread, and hands each back on the thread that owns the loader. A new
// load supersedes the one before it: that one stops where it is (between rows or
// scans) or never starts, and a result that comes late is dropped, never shown.
//
// The decodes run on threads of the program's own, never on Qt's global pool,
// which the windows' painting borrows. The loaders of one owner (the loader's
// parent: a window) decode two pictures at a time at most, so that nine downloads
// that end together cost two decodes' memory; each owner has its own two, so that
// a window's newest picture never waits behind another window's. The program's end
// waits for no decode: every one is told to stop and left to the process's end.
class PictureLoader : public QObject {
    Q_OBJECT
public:
    explicit PictureLoader(QObject *parent = nullptr);
    ~PictureLoader() override;

    // Starts decoding the file; `loaded` follows unless another load or cancel()
    // comes first.
    void load(const QString &path, const picture_reader::Fit &fit);
    // The same for any decode: `decode` runs on a decoding thread, its picture is
    // handed back. It may ask picture_reader::stopped() and give up.
    void load(std::function<QImage()> decode);
    // The same for a picture's encoded bytes (picture_reader::read).
    void load(QByteArray bytes, const picture_reader::Fit &fit);
    // Stops the load under way, if any: it brings nothing.
    void cancel();
    bool isBusy() const { return m_watcher != nullptr; }

    // How many decodes of every loader are queued or running (for tests).
    static int decodesUnderWay();
    // Waits until no decode of any loader is queued or running, or the deadline
    // passes, asleep meanwhile; whether none is (for tests, whose waiting must not
    // cost the waiting thread what they measure of it).
    static bool waitForDecodes(QDeadlineTimer deadline);

signals:
    // The decoded picture; null when the file holds no picture or one too large.
    void loaded(const QImage &picture);

private:
    const void *const m_owner;
    QFutureWatcher<QImage> *m_watcher = nullptr;
    std::shared_ptr<std::atomic<bool>> m_stop;
};

} // namespace vst
