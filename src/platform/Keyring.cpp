/*
 * Reads and writes text secrets in the desktop keyring under one service name, each call starting
 * a QtKeychain job and blocking in a local event loop until it finishes.
 */
#include "Keyring.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace vst::keyring {

namespace {

// Runs a keychain job to its end; false when it failed.
bool run(QKeychain::Job &job)
{
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    // Input events are held back so the user cannot act on the window while the keyring answers.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return job.error() == QKeychain::NoError;
}

} // namespace

std::optional<QString> read(const QString &key)
{
    QKeychain::ReadPasswordJob job{QString::fromLatin1(service)};
    job.setKey(key);
    if (!run(job))
        return std::nullopt;
    return job.textData();
}

bool write(const QString &key, const QString &secret)
{
    QKeychain::WritePasswordJob job{QString::fromLatin1(service)};
    job.setKey(key);
    job.setTextData(secret);
    return run(job);
}

} // namespace vst::keyring
