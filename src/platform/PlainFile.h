#pragma once

#include <QString>

class QFile;

// Reading the files of a wardrobe folder, which may hold anything a backup or
// another machine left there: a named pipe or a device in a picture's place would
// make a plain open (or the first read) wait for ever. These open the name without
// waiting, look at what was opened, and keep it only when it is a regular file (a
// link to one is followed); there is no gap between the check and the open for
// another entry to be swapped in.
namespace vst::plain_file {

// A descriptor for reading the regular file at path, blocking reads, closed on
// exec; -1 when the name is missing, unreadable or anything but a regular file
// (a named pipe, with a writer or without, a device), and when the file holds more
// than `maxBytes` (told by the open file's size, before anything is read; a
// negative bound takes any size). The caller closes it.
int openForReading(const QString &path, qint64 maxBytes = -1);

// The same into `file` (not open), which then owns the descriptor and carries the
// path as its name. False, the file left closed, when there is no regular file
// within the bound.
bool open(QFile &file, const QString &path, qint64 maxBytes = -1);

// Copies the first `bytes` bytes of one open file into another by the file system
// (copy_file_range, else sendfile): nothing passes through the program's memory,
// and a file system that shares blocks copies none. False when fewer could be
// copied (the source ended earlier, a full disk).
bool copyBytes(int from, int to, qint64 bytes);

} // namespace vst::plain_file
