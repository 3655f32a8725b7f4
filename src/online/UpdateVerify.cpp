/*
 * Checks that a downloaded update archive is the one a signed description names. fromHex parses
 * fixed-length hex. publicKey and makerKey turn hex text into an Ed25519 public key, signedText
 * builds the exact bytes the signature covers, and fileSha256 hashes a file. checkClaim judges the
 * description alone. verify calls it first and then holds the file to the claimed length and
 * digest. libsodium is set up once, on first use, through sodiumReady, which fileSha256 and
 * checkClaim test before any hashing or verifying.
 */
#include "UpdateVerify.h"

#include "UpdateRules.h"

#include "platform/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <sodium.h>

namespace update_verify {

namespace {

bool sodiumReady()
{
    // sodium_init returns 0 on first success, 1 when already set up and -1 on failure, so >= 0
    // means usable; the function-local static runs it once and caches the answer.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Bytes from hex of exactly `bytes` bytes, either case; nothing otherwise.
std::optional<QByteArray> fromHex(const QString &text, int bytes)
{
    const QString t = text.trimmed();
    // The length is tested before the characters, so a 32-byte key needs exactly 64 characters: 63
    // or 65 give nothing.
    if (t.size() != 2 * bytes)
        return std::nullopt;
    for (const QChar c : t)
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return std::nullopt;
    return QByteArray::fromHex(t.toLatin1());
}

} // namespace

std::optional<QByteArray> publicKey(const QString &hex)
{
    return fromHex(hex, crypto_sign_PUBLICKEYBYTES);
}

std::optional<QByteArray> makerKey()
{
    return publicKey(vst::settings::updateKey());
}

QByteArray signedText(const QString &version, const QString &sha256, const QString &bytes)
{
    // Example: "1.2", "ab…", "1000" give the bytes "1.2\nab…\n1000\n", trailing LF included.
    return version.toUtf8() + '\n' + sha256.toUtf8() + '\n' + bytes.toUtf8() + '\n';
}

QString fileSha256(const QString &path)
{
    if (!sodiumReady())
        return {};
    QFile file(path);
    // A path that is a symbolic link is refused rather than followed, the same rule verify applies
    // before hashing.
    if (QFileInfo(path).isSymLink() || !file.open(QIODevice::ReadOnly))
        return {};
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    // A fixed 64 KiB buffer keeps memory flat whatever the archive's size; a negative read is an
    // error and gives the empty string, zero is the end of the file.
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            return {};
        if (n == 0)
            break;
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char *>(chunk.constData()),
                                  static_cast<unsigned long long>(n));
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    // toHex yields lower-case hex, 64 characters for the 32-byte digest, which verify compares
    // with the claim lowered.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex());
}

Outcome checkClaim(const Claim &claim, const std::optional<QByteArray> &key)
{
    // A key of the wrong length is treated as no key, so the libsodium call below always gets
    // exactly 32 bytes.
    if (!key || key->size() != crypto_sign_PUBLICKEYBYTES || !sodiumReady())
        return Outcome::NoKey;
    const std::optional<qint64> size = update_rules::archiveSize(claim.bytes);
    if (!size)
        return Outcome::BadSize;
    const QString claimed = claim.sha256.trimmed();
    if (!fromHex(claimed, crypto_hash_sha256_BYTES))
        return Outcome::BadDigest;
    const std::optional<QByteArray> signature = fromHex(claim.firma, crypto_sign_BYTES);
    if (!signature)
        return Outcome::BadSignature;
    // The message is rebuilt in canonical form (trimmed version, lower-case digest, length
    // re-rendered from the parsed number), so an upper-case digest in the description still
    // matches a signature made over lower case.
    const QByteArray message = signedText(claim.version.trimmed(), claimed.toLower(), QString::number(*size));
    const int ok = crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature->constData()),
                                               reinterpret_cast<const unsigned char *>(message.constData()),
                                               static_cast<unsigned long long>(message.size()),
                                               reinterpret_cast<const unsigned char *>(key->constData()));
    return ok == 0 ? Outcome::Verified : Outcome::BadSignature;
}

Outcome verify(const QString &archivePath, const Claim &claim, const std::optional<QByteArray> &key)
{
    const Outcome signedClaim = checkClaim(claim, key);
    // Only NoKey stops at once; otherwise the file is still checked, so the order of outcomes is
    // Unreadable, BadSize, Unreadable, BadDigest, and only then the signature's result.
    if (signedClaim == Outcome::NoKey)
        return signedClaim;
    const QFileInfo info(archivePath);
    if (!info.isFile() || info.isSymLink())
        return Outcome::Unreadable;
    const std::optional<qint64> size = update_rules::archiveSize(claim.bytes);
    if (!size || info.size() != *size)
        return Outcome::BadSize;
    const QString digest = fileSha256(archivePath);
    if (digest.isEmpty())
        return Outcome::Unreadable;
    // A malformed claimed digest is reported only after the file proved readable and of the
    // claimed size.
    if (signedClaim == Outcome::BadDigest || claim.sha256.trimmed().toLower() != digest)
        return Outcome::BadDigest;
    return signedClaim;
}

} // namespace update_verify
