#pragma once

// Whether a downloaded update archive is the one the maker signed: its size, its
// SHA-256 and the maker's Ed25519 signature (libsodium) of the text
// "<version>" LF "<sha256>" LF "<bytes>" LF, under the maker's public key. The
// length is signed as well, so the size the download is held to is the maker's.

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
    QString bytes;   // the archive's length in bytes, as the description's `bytes`
    QString sha256;  // lower-case hex
    QString firma;   // hex of the 64-byte signature
};

// The 32-byte public key from its hex text (blanks at both ends ignored), or nothing.
std::optional<QByteArray> publicKey(const QString &hex);
// The maker's public key from the setting VESTORIA_UPDATE_KEY, or nothing when it is
// unset or not a key.
std::optional<QByteArray> makerKey();

// The text the signature covers: version, digest and length, each followed by LF.
QByteArray signedText(const QString &version, const QString &sha256, const QString &bytes);

// Lower-case hex SHA-256 of a file, read in pieces; empty when it cannot be read.
QString fileSha256(const QString &path);

// Whether the description's signature is the maker's over its version, digest and
// length (a length within the program's bound): what can be known before anything
// is downloaded. NoKey, BadSize (no such length), BadDigest (no such digest),
// BadSignature or Verified.
Outcome checkClaim(const Claim &claim, const std::optional<QByteArray> &key);

// The archive against its claim: checkClaim(), then the file's length and digest.
Outcome verify(const QString &archivePath, const Claim &claim, const std::optional<QByteArray> &key);

} // namespace update_verify
