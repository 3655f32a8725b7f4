// vestoria-magick: reads one PSD or PICT picture with ImageMagick for the program
// (MagickProtocol.h), in a process of its own. ImageMagick's PICT reader allocates
// far more than the picture (about 125 KiB a row, whatever its width) and reports
// no progress for seconds; here its memory and its processor time are held to what
// the program counted for it, and a read nobody wants any more ends with the
// process at once. The picture goes back at the size its place shows, so that the
// program never holds more of it than that.

#include "MagickProtocol.h"

#include <Magick++.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace magick_protocol;

bool writeAll(const void *data, size_t size)
{
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

// ImageMagick says it ran out of memory with a resource-limit error, or with a
// cache error when its pixels found no room. The program tells such a read as
// unreadable, as any other that gives no picture: its exit code only says why.
bool outOfMemory(const Magick::Exception &e)
{
    return dynamic_cast<const Magick::ErrorResourceLimit *>(&e) != nullptr
           || dynamic_cast<const Magick::ErrorCache *>(&e) != nullptr;
}

// The most this process has held at once, in the kernel's own count (its VmHWM).
uint64_t peakBytes()
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    uint64_t kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %lu kB", &kib) == 1)
            break;
    std::fclose(status);
    return kib * 1024;
}

// The end of every answer: a picture's rows, or a Header of none, come before it.
bool writeTrailer()
{
    const Trailer trailer{trailerMagic, peakBytes()};
    return writeAll(&trailer, sizeof trailer);
}

// Says that there is no picture, and why.
int none(int why)
{
    const Header header{headerMagic, 0, 0, 0};
    writeAll(&header, sizeof header);
    writeTrailer();
    return why;
}

// What the program asks of this read.
struct Asked {
    const char *coder = nullptr;
    size_t width = 0, height = 0;     // the size the header gives, counted at
    size_t toWidth = 0, toHeight = 0; // the size to hand the picture back at
};

// The size a picture of w by h columns and rows goes back at: the size asked for
// the picture counted, a smaller one (a PICT whose pixels do not fill its frame)
// fitted within that, proportions kept, never enlarged.
std::pair<size_t, size_t> handedBack(size_t w, size_t h, const Asked &asked)
{
    if (w == asked.width && h == asked.height)
        return {asked.toWidth, asked.toHeight};
    if (w <= asked.toWidth && h <= asked.toHeight)
        return {w, h};
    if (w * asked.toHeight >= h * asked.toWidth)
        return {asked.toWidth, std::max<size_t>(1, h * asked.toWidth / w)};
    return {std::max<size_t>(1, w * asked.toHeight / h), asked.toHeight};
}

// Whether ImageMagick's pixels of a PSD will find no room in its own memory
// limit, which its policy (Debian's holds it to 256 MiB) may make less than the
// program counted. What it reckons a picture's pixels at was measured, as the
// least sizes it refused with one side held (to a few bytes), in every colour
// mode it reads, as this process reads: 8 bytes a pixel in RGB and multichannel,
// beside 70.6 to 87 KiB of its own; 16 in Lab, 18 in CMYK and 20 in grey, bitmap
// and duotone (read in one colour space, turned into RGB in another), beside at
// most 256 bytes, 16 KiB and 5 KiB. Counted here with 70 KiB beside RGB and
// nothing beside the others, less than ImageMagick takes, so that no picture it
// reads is refused (one less than a thousand pixels short of its limit may
// still be told as unreadable). Such a picture is told as too large before
// anything is read: its coder would tell the failure as a damaged file's, and a
// damaged file's read that runs out of memory is told so. ImageMagick reads no
// indexed PSD at all (it asks three channels of one): its read tells that.
bool pixelsPastTheirRoom(const Asked &asked)
{
    if (std::string_view(asked.coder) != "PSD")
        return false;
    unsigned char head[26];
    if (::pread(pictureDescriptor, head, sizeof head, 0) != ssize_t(sizeof head))
        return false;
    enum { bitmap = 0, grey = 1, rgb = 3, cmyk = 4, multichannel = 7, duotone = 8, lab = 9 };
    double perPixel = 0, beside = 0;
    switch ((head[24] << 8) | head[25]) { // the colour mode
    case bitmap:
    case grey:
    case duotone:
        perPixel = 20;
        break;
    case rgb:
    case multichannel:
        perPixel = 8;
        beside = 70 << 10;
        break;
    case cmyk:
        perPixel = 18;
        break;
    case lab:
        perPixel = 16;
        break;
    default:
        return false;
    }
    const double room = double(MagickCore::GetMagickResourceLimit(MagickCore::MemoryResource));
    return double(asked.width) * double(asked.height) * perPixel + beside > room;
}

int read(const Asked &asked)
{
    const char *coder = asked.coder;
    const bool psd = std::string_view(coder) == "PSD";
    // The coder is named in front of the file, so that ImageMagick never picks
    // another reader from what it holds. Of a PSD only the first picture is read,
    // the composite that the file keeps of all its layers: the layers, each as
    // large as the picture, are never decoded. The file is read at its descriptor
    // (ImageMagick's "fd:"), not opened again by a name under /proc, which a
    // container or a chroot may not have mounted. That descriptor shares its
    // offset with the program's: the picture is read from the file's start,
    // wherever the program left it.
    if (::lseek(pictureDescriptor, 0, SEEK_SET) != 0)
        return none(Unreadable);
    const std::string source = std::string(coder) + ":fd:" + std::to_string(pictureDescriptor)
                               + (psd ? "[0]" : "");
    Magick::Image image;
    try {
        image.read(source);
    } catch (const Magick::Warning &) {
        // A warning still leaves a picture to read.
    } catch (const Magick::Exception &e) {
        return none(outOfMemory(e) ? OutOfMemory : Unreadable);
    } catch (const std::bad_alloc &) {
        return none(OutOfMemory);
    }
    try {
        // A picture larger than its header said is not the one that was counted.
        if (image.columns() == 0 || image.rows() == 0 || image.columns() > asked.width
            || image.rows() > asked.height)
            return none(Unreadable);
        image.colorSpace(Magick::sRGBColorspace);
        const auto [w, h] = handedBack(image.columns(), image.rows(), asked);
        if (w != image.columns() || h != image.rows()) {
            // Each pixel the average of the area it covers, as the program's own
            // scaler makes it, a few rows at a time beside the picture.
            Magick::Geometry size(w, h);
            size.aspect(true);
            image.scale(size);
            if (image.columns() != w || image.rows() != h)
                return none(Unreadable);
        }
        const bool alpha = image.matte();
        const Header header{headerMagic, uint32_t(w), uint32_t(h), alpha ? 1u : 0u};
        if (!writeAll(&header, sizeof header))
            return Unreadable;
        // The program's pictures hold a pixel as one 32-bit word, alpha highest.
        constexpr bool little = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
        std::vector<unsigned char> row(w * 4);
        for (size_t y = 0; y < h; ++y) {
            if (alpha) {
                image.write(0, ssize_t(y), w, 1, little ? "BGRA" : "ARGB", Magick::CharPixel, row.data());
            } else {
                // A picture without alpha has none to give (a scaled one's is left
                // undefined): its colours, each pixel opaque.
                image.write(0, ssize_t(y), w, 1, little ? "BGR" : "RGB", Magick::CharPixel, row.data());
                constexpr int colour = little ? 0 : 1, opacity = little ? 3 : 0;
                for (size_t x = w; x-- > 0;) {
                    const unsigned char c0 = row[3 * x], c1 = row[3 * x + 1], c2 = row[3 * x + 2];
                    unsigned char *pixel = &row[4 * x];
                    pixel[colour] = c0;
                    pixel[colour + 1] = c1;
                    pixel[colour + 2] = c2;
                    pixel[opacity] = 0xFF;
                }
            }
            if (!writeAll(row.data(), row.size()))
                return Unreadable;
        }
        return writeTrailer() ? Read : Unreadable;
    } catch (const Magick::Exception &e) {
        // Rows may have gone out already: the answer ends without its trailer.
        return outOfMemory(e) ? OutOfMemory : Unreadable;
    } catch (const std::bad_alloc &) {
        return OutOfMemory;
    }
}

// ImageMagick loads what it needs as it first needs it: its configuration (the
// delegates, the file signatures), the coder's module, the texts of its messages.
// Were that first need met by an allocation that failed, under the limit below,
// the loading would tell of its failure while holding the lock of what it loads,
// and the telling (the message's text, the end of a fatal error, which unloads
// everything) would wait for that lock: the reader would wait on itself forever,
// using no processor time. So all of it is loaded here, before any limit, by
// reading a picture of one pixel with the coder; and a fatal error (each is one
// of memory) ends the process at once, unloading nothing.
void prepare(const char *coder)
{
    try {
        Magick::Image pixel(Magick::Geometry(1, 1), Magick::ColorRGB(0, 0, 0));
        Magick::Blob blob;
        pixel.write(&blob, coder);
        Magick::Image back;
        back.magick(coder);
        back.read(blob);
    } catch (const std::exception &) {
        // Whatever was loaded on the way is there; the picture's read tells.
    }
    (void)MagickCore::GetLocaleMessage("Resource/Error/MemoryAllocationFailed");
    MagickCore::SetFatalErrorHandler([](const MagickCore::ExceptionType, const char *, const char *) {
        ::_exit(OutOfMemory);
    });
}

// A whole number of at least 1 and at most `most`, written in digits alone, or 0.
unsigned long long number(const char *text, unsigned long long most)
{
    unsigned long long value = 0;
    if (*text == '\0')
        return 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9')
            return 0;
        const unsigned digit = unsigned(*text - '0');
        if (value > (most - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 9)
        return BadArguments;
    Asked asked;
    asked.coder = argv[1];
    const std::string_view coder = asked.coder;
    if (coder != "PSD" && coder != "PICT")
        return BadArguments;
    const unsigned long long limit = number(argv[2], ULLONG_MAX);
    const unsigned long long seconds = number(argv[3], 24 * 3600);
    const unsigned long long parent = number(argv[4], INT_MAX);
    // The sides of a picture the program takes, and of the rows written here.
    constexpr unsigned long long side = UINT32_MAX / 4;
    asked.width = number(argv[5], side);
    asked.height = number(argv[6], side);
    asked.toWidth = number(argv[7], asked.width);
    asked.toHeight = number(argv[8], asked.height);
    if (limit == 0 || seconds == 0 || parent == 0 || asked.width == 0 || asked.height == 0 || asked.toWidth == 0
        || asked.toHeight == 0)
        return BadArguments;
    // Ends with the program (with the thread of it that reads here, which waits for
    // this process as long as it runs); a program already gone ends it now.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != pid_t(parent))
        return Unreadable;
    Magick::InitializeMagick(nullptr);
    prepare(asked.coder);
    // Everything this process allocates from here on, ImageMagick's pixels and
    // whatever its reader keeps beside them, within what the program counted.
    const rlimit data{rlim_t(limit), rlim_t(limit)};
    if (::setrlimit(RLIMIT_DATA, &data) != 0)
        return BadArguments;
    // The processor time the picture was counted at: a file that keeps
    // ImageMagick's reader busy past it (a PICT of many tiles, each of which it
    // allocates and clears whole) is ended by the system, however loaded the
    // machine, and its read told as unreadable. At the hard limit the system
    // sends SIGKILL, which leaves no core behind.
    const rlimit processor{rlim_t(seconds), rlim_t(seconds)};
    if (::setrlimit(RLIMIT_CPU, &processor) != 0)
        return BadArguments;
    // One thread: the program reads several files at once already. ImageMagick's
    // own (OpenMP) would make each read a team of one thread per core, which spin
    // for their turns on a busy machine.
    Magick::ResourceLimits::thread(1);
    // Its pixels stay in memory, within the limit; none go to disk. Whatever files
    // a coder writes of its own go into the program's run folder
    // (MAGICK_TEMPORARY_PATH), which goes with the program however it ends.
    Magick::ResourceLimits::memory(limit);
    Magick::ResourceLimits::map(0);
    Magick::ResourceLimits::disk(0);
    if (pixelsPastTheirRoom(asked))
        return none(PastImageMagicksLimit);
    const int ended = read(asked);
    // Nothing of this process is wanted after its answer: it ends without
    // unloading ImageMagick.
    ::_exit(ended);
}
