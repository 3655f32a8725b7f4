#pragma once

// Whether a downloaded update archive is the one the maker signed: its size, its
// SHA-256 and the maker's Ed25519 signature (libsodium) of the text
// "<version>" LF "<sha256>" LF, under the maker's public key.

#include <QByteArray>
#include <QString>
#include <optional>

namespace update_verify {

enum class Outcome {
    Verified,
    NoKey,        // no usable public key: nothing can be verified
    BadSize,      // the archive is not of the size the description gives
    BadDigest,    // its SHA-256 is not the one the description gives
    BadSignature, // the signature is missing, malformed or not the maker's
    Unreadable,   // the archive cannot be read
};

// What the description says of the archive.
struct Claim {
    QString version; // as offered, blanks at both ends dropped
    QString tamano;  // the size in bytes
    QString sha256;  // lower-case hex
    QString firma;   // hex of the 64-byte signature
};

// The 32-byte public key from its hex text (blanks at both ends ignored), or nothing.
std::optional<QByteArray> publicKey(const QString &hex);
// The maker's public key from the setting VESTORIA_UPDATE_KEY, or nothing when it is
// unset or not a key.
std::optional<QByteArray> makerKey();

// The text the signature covers.
QByteArray signedText(const QString &version, const QString &sha256);

// Lower-case hex SHA-256 of a file, read in pieces; empty when it cannot be read.
QString fileSha256(const QString &path);

Outcome verify(const QString &archivePath, const Claim &claim, const std::optional<QByteArray> &key);

} // namespace update_verify
