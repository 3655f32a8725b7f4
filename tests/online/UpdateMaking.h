/*
 * Builds what the update tests make for themselves. SigningKey holds a fresh libsodium signing
 * keypair and gives its public key and signatures as hex text. writeArchive writes files, folders,
 * links and fifos into a zip or pax tar with libarchive. claimFor reads an archive's size and
 * SHA-256 and signs update_verify::signedText of version, hash and size with the key, so a check
 * of that claim must be given the same key's publicHex.
 */
#pragma once

// What the update tests make for themselves: a maker's signing key, archives with
// chosen entries, and the description of an offered update.

#include "online/UpdateVerify.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <vector>

namespace update_making {

// Each SigningKey makes its own new random keypair, so claims signed with one key are not signed
// by any other.
struct SigningKey {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    SigningKey()
    {
        // sodium_init must succeed before any other libsodium call; if it fails, the test run
        // stops.
        if (sodium_init() < 0)
            qFatal("libsodium does not start");
        crypto_sign_keypair(pk, sk);
    }
    QString publicHex() const
    {
        // The public key as lower-case hex, two characters per byte.
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(pk), sizeof pk).toHex());
    }
    QString signHex(const QByteArray &message) const
    {
        // A detached signature: only the signature bytes, without the message, as lower-case hex.
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(message.constData()),
                             static_cast<unsigned long long>(message.size()), sk);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(sig), sizeof sig).toHex());
    }
};

struct Entry {
    enum Kind { File, Folder, Symlink, Hardlink, Fifo };
    QString name;
    QByteArray data;
    Kind kind = File;
    // Octal permission bits, written for every kind of entry.
    int mode = 0644;
    QString target; // of a link
};

// Writes the entries into an archive file: "zip" or "tar" (pax).
inline bool writeArchive(const QString &path, const std::vector<Entry> &entries, const char *format = "zip")
{
    archive *a = archive_write_new();
    // Any format other than "zip" gives a restricted pax tar.
    if (qstrcmp(format, "zip") == 0)
        archive_write_set_format_zip(a);
    else
        archive_write_set_format_pax_restricted(a);
    // If the file cannot be opened, the loop stops before the first entry, but close and free
    // still run.
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const Entry &e : entries) {
        if (!ok)
            break;
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.toUtf8().constData());
        switch (e.kind) {
        case Entry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, e.data.size());
            break;
        case Entry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case Entry::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.target.toUtf8().constData());
            break;
        // A hard link is typed as a regular file, with no size and no data written. Its content
        // comes from the target named in the archive.
        case Entry::Hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.target.toUtf8().constData());
            break;
        case Entry::Fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        archive_entry_set_perm(entry, e.mode);
        ok = archive_write_header(a, entry) == ARCHIVE_OK;
        // Data is written only for non-empty files. The byte count returned must equal the data
        // size.
        if (ok && e.kind == Entry::File && !e.data.isEmpty())
            ok = archive_write_data(a, e.data.constData(), size_t(e.data.size())) == e.data.size();
        archive_entry_free(entry);
    }
    // The archive is closed even after an earlier failure, and a failure at either point makes the
    // result false.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// The updater the tests pack: a shell script that records beside itself that it ran.
inline QByteArray updaterScript()
{
    // Each run appends a line to updater.log in the script's own folder, so the log shows how many
    // times it ran.
    return "#!/bin/sh\nhere=\"$(dirname \"$0\")\"\necho ran >> \"$here/updater.log\"\n";
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so its claim records "0" bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The claim of a description for an archive file, signed with key.
inline update_verify::Claim claimFor(const QString &archive, const QString &version, const SigningKey &key)
{
    update_verify::Claim c;
    c.version = version;
    // The size as a decimal string, the same text that signedText signs.
    c.bytes = QString::number(readAll(archive).size());
    c.sha256 = update_verify::fileSha256(archive);
    c.firma = key.signHex(update_verify::signedText(version, c.sha256, c.bytes));
    return c;
}

} // namespace update_making
