// vestoria-magick: reads one PSD or PICT picture with ImageMagick for the program
// (MagickProtocol.h), in a process of its own. ImageMagick's PICT reader allocates
// far more than the picture (about 140 KB a row, whatever its width) and reports
// no progress for seconds; here its memory is held to what the program counted for
// it, and a read nobody wants any more ends with the process at once.

#include "MagickProtocol.h"

#include <Magick++.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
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
// cache error when its pixels found no room.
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

int read(const char *coder)
{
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
        const size_t w = image.columns();
        const size_t h = image.rows();
        if (w == 0 || h == 0 || w > UINT32_MAX / 4 || h > UINT32_MAX)
            return none(Unreadable);
        image.colorSpace(Magick::sRGBColorspace);
        const Header header{headerMagic, uint32_t(w), uint32_t(h), image.matte() ? 1u : 0u};
        if (!writeAll(&header, sizeof header))
            return Unreadable;
        // The program's pictures hold a pixel as one 32-bit word, alpha highest.
        const char *order = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? "BGRA" : "ARGB";
        std::vector<unsigned char> row(w * 4);
        for (size_t y = 0; y < h; ++y) {
            image.write(0, ssize_t(y), w, 1, order, Magick::CharPixel, row.data());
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

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return BadArguments;
    const std::string_view coder = argv[1];
    if (coder != "PSD" && coder != "PICT")
        return BadArguments;
    char *end = nullptr;
    const unsigned long long limit = std::strtoull(argv[2], &end, 10);
    if (*end != '\0' || limit == 0)
        return BadArguments;
    const long parent = std::strtol(argv[3], &end, 10);
    if (*end != '\0')
        return BadArguments;
    // Ends with the program (with the thread of it that reads here, which waits for
    // this process as long as it runs); a program already gone ends it now.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != pid_t(parent))
        return Unreadable;
    // Everything this process allocates from here on, ImageMagick's pixels and
    // whatever its reader keeps beside them, within what the program counted.
    const rlimit data{rlim_t(limit), rlim_t(limit)};
    if (::setrlimit(RLIMIT_DATA, &data) != 0)
        return BadArguments;
    Magick::InitializeMagick(nullptr);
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
    return read(argv[1]);
}
