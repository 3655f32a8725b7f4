#pragma once

// The software update's pure rules: which version counts as newer, what the update
// description says, and the small texts and names the update window makes.

#include <QByteArray>
#include <QString>
#include <optional>

namespace update_rules {

// Compares two versions made of dot-separated whole numbers ("2", "2.1", "10.0.3"),
// part by part, a missing part read as 0, blanks at both ends ignored. Returns
// <0, 0 or >0; nothing when either is not such a version (empty, a letter, an empty
// part, a sign).
std::optional<int> compareVersions(const QString &a, const QString &b);
// Only a strictly newer version is an update: an equal, older or unreadable one is not.
bool isNewer(const QString &offered, const QString &own);

// The path of the update description below the maker's address.
QString descriptionPath();

// The update description as the server sent it. An element counts only when it has
// a first child node (an empty element counts as missing); of several elements of
// one name the first in the document counts; its value is that child's text.
struct Description {
    bool parsed = false; // the body is a well-formed XML document
    std::optional<QString> actualiza, version, mensaje_si, tamano, descargaurl, programa, mensaje_no;
    // The archive's length in bytes, its SHA-256 (hex) and the maker's signature
    // (hex) of the version, the digest and the length. (`tamano` is only the size
    // as the window shows it, such as "2930 Kbytes".)
    std::optional<QString> bytes, sha256, firma;
};
Description readDescription(const QByteArray &body);

// "<kilobytes> Kbytes received": bytes divided by 1000, rounded down.
QString receivedText(qint64 bytes);

// The largest archive the program downloads, whatever a description says: far
// above any updater, far below what would fill a disk.
inline constexpr qint64 MaxArchiveBytes = 64 * 1024 * 1024;

// The archive's length the description gives in `bytes`: digits only, blanks at
// both ends ignored, at least 1 and at most MaxArchiveBytes; nothing otherwise.
std::optional<qint64> archiveSize(const QString &bytes);

// A program name that stays inside its folder: not empty, no "/", no NUL, not "."
// nor "..".
bool isPlainName(const QString &name);

// The name an updater gets as it is retired: "updater_old_", the last ten
// characters of the microsecond clock's text, ".app".
QString retiredName(qint64 microseconds);

} // namespace update_rules
