#pragma once

#include "platform/PictureReader.h"

#include <QSize>
#include <QString>
#include <functional>
#include <sys/types.h>

class QFile;

// PSD and PICT pictures, read by ImageMagick in a process of its own
// (vestoria-magick, beside the program; garments/magick/MagickProtocol.h), one for
// each picture. ImageMagick's readers can be neither bounded nor stopped from
// within: its PICT reader keeps about 126 KiB for every row of the picture,
// whatever its width (a 4300 by 4300 picture takes 630 MB even to tell its size),
// and reports no progress for seconds. The process is given what the read is
// counted at as its memory limit, and a processor time from the picture's size,
// and is killed when the read is no longer wanted.
//
// The size comes from the file's own header, read here before ImageMagick sees the
// file; what the read costs (the process's memory limit, and the picture it hands
// back) is taken from the decoding budget before the process starts, and given
// back only once the process has ended.
namespace magick_reads {

enum class Coder { Psd, Pict };

// The largest PSD or PICT file read. A PSD keeps its layers beside the composite
// picture that is read, which ImageMagick passes over unread, so its file says
// nothing of what the read costs (a 24-megapixel photograph of 16 bits a channel
// takes 288 MB without a layer); what does is counted from its header, and the
// reader is held to that and to its processor time. A PSD counts its sections in
// 32 bits: past 4 GiB a file is no PSD of the form read.
inline constexpr qint64 maxFileBytes = qint64(4) << 30;

// The picture's size as its header gives it (columns and rows); invalid when the
// header holds none. `head` is the file's first bytes (528 are enough).
QSize headerSize(Coder coder, const QByteArray &head);

// The most the reader process may hold to read the picture whose header this is
// and hand it back at `handedBack`: its own start, and what ImageMagick's reader
// of the format and colour mode was measured to take for such a picture, with a
// margin. 0 when the header gives no size.
qint64 readerBytes(Coder coder, const QByteArray &head, const QSize &handedBack);

// The processor time, in whole seconds, that the reader may take to read the
// picture whose header this is: what ImageMagick's reader of the format and
// colour mode was measured to need at the worst, on a busy machine, with a wide
// margin. The system ends a reader past it.
int readerSeconds(Coder coder, const QByteArray &head);

// Reads the picture of the open regular file at the size the fit gives (the
// reader scales it down before handing it over, so that the program never holds
// the whole of a large picture), within the decoding budget, which the read waits
// for as every decode does. TooLarge when its cost passes the whole budget
// (picture_reader::decodingBudget(): a read past the bound of one decode still
// runs once the others leave it room) or its pixels ImageMagick's own memory
// limit; Unreadable when the reader gives no picture, runs out of the memory or
// the processor time (readerSeconds) it was counted at, or cannot be started, or
// the read is stopped (picture_reader::stopped(), asked every 20 ms while it runs).
vst::picture_reader::Result read(const QFile &file, Coder coder, const vst::picture_reader::Fit &fit);

// Takes the environment that the reader processes start with, as it stands now:
// called on the main thread before other threads run (else the first read takes
// it), so that no read walks an environment that another thread changes.
void keepEnvironment();

// Whether the reader program is there to start.
bool available();
// The reader program's file.
QString programFile();

namespace testing {
// What the last read that ended on this thread cost: the limit its process was
// given, and what the kernel saw it hold at most.
struct Run {
    qint64 limit = 0;
    qint64 peak = 0;
    qint64 share = 0; // the bytes taken from the decoding budget for it
    bool killed = false; // stopped while it ran, and killed
    pid_t pid = 0;
    int seconds = 0;        // the processor time it was given
    int signal = 0;         // the signal that ended it, when one did (not when killed)
    qint64 processorMs = 0; // the processor time it took (not when killed)
    QSize handedBack;       // the size of the picture it sent, when it sent one
    int exit = -1;          // its exit code (magick_protocol::Exit), -1 when none
};
Run lastRun();
// Called on the reading thread with the reader's pid as its picture starts to
// arrive (ImageMagick has decoded it then).
void setWhenDecoded(std::function<void(pid_t)> hook);
// Called on the reading thread with the reader's pid as soon as it is started,
// before anything of it is read.
void setWhenStarted(std::function<void(pid_t)> hook);
// Counts the readers' memory at `factor` times what they are counted at (1: as
// they are), so that a test can make a read run out of it.
void setLimitFactor(double factor);
// Gives the readers `factor` times the processor time they are counted at.
void setProcessorFactor(double factor);
// The processor time, in whole seconds, that the system holds a running process
// to: the soft "Max cpu time" of its /proc/PID/limits (0 when it has none).
int processorLimit(pid_t pid);
} // namespace testing

} // namespace magick_reads
