#pragma once

// What the program and its ImageMagick reader (vestoria-magick, beside the
// program) say to each other. The program starts one reader for each PSD or PICT
// picture it reads:
//
//   vestoria-magick CODER DATA_LIMIT CPU_SECONDS PARENT_PID WIDTH HEIGHT TO_WIDTH TO_HEIGHT
//
// with the opened picture file as its descriptor 3, a pipe as its standard output,
// and MAGICK_TEMPORARY_PATH in its environment naming the program's run folder,
// where ImageMagick writes whatever files it needs. CODER is "PSD" or "PICT", the
// only reader of ImageMagick's it uses; DATA_LIMIT the bytes it may allocate (its
// RLIMIT_DATA, and ImageMagick's own memory limit within it); CPU_SECONDS the
// processor time it may take (its RLIMIT_CPU: the system kills it past that);
// PARENT_PID the program's, whose end ends the reader too. WIDTH and HEIGHT are the
// picture's size as its header gives it, which the read was counted at: a larger
// picture is not handed back. TO_WIDTH and TO_HEIGHT (no larger) the size the picture is
// handed back at: the picture of WIDTH by HEIGHT is scaled to exactly that, a
// smaller one (a PICT whose frame is larger than its pixels) to fit within it,
// proportions kept, never enlarged; so the program never holds more of it than
// its place shows. The reader answers a Header, then the picture's rows top down,
// each `width` pixels of one 32-bit word, alpha in its highest byte (Qt's ARGB32),
// then a Trailer, and exits with one of the codes below. A read that gives no
// picture answers a Header of no rows, then the Trailer.
#include <cstdint>

namespace magick_protocol {

inline constexpr char programName[] = "vestoria-magick";

struct Header {
    uint32_t magic;
    uint32_t width;
    uint32_t height;
    uint32_t alpha; // 1 when the picture has an alpha channel
};
inline constexpr uint32_t headerMagic = 0x564d4732; // "VMG2"

struct Trailer {
    uint64_t magic;
    // The most memory the reader held at once (the kernel's VmHWM of it).
    uint64_t peakBytes;
};
inline constexpr uint64_t trailerMagic = 0x564d47454e440a00; // "VMGEND"

// The reader's exit codes.
enum Exit : int {
    Read = 0,
    Unreadable = 1,  // no picture in the file, or one larger than its header said
    // The read needed more memory than the reader may have: DATA_LIMIT, or
    // ImageMagick's own limit. A picture of the size its header gives was counted
    // to fit: a file whose read runs out of it is not one.
    OutOfMemory = 3,
    BadArguments = 4,
    // ImageMagick's own memory limit, which its policy may make less than
    // DATA_LIMIT, holds no pixels of a picture of this size: told before reading.
    PastImageMagicksLimit = 5,
};

// The picture file's descriptor in the reader.
inline constexpr int pictureDescriptor = 3;

} // namespace magick_protocol
