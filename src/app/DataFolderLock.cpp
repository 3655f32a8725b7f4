#include "DataFolderLock.h"

#include <QLockFile>
#include <QObject>
#include <memory>

namespace data_folder_lock {
namespace {

// Holds the lock until its owner deletes it.
class Holder : public QObject {
public:
    explicit Holder(const QString &path) : file(path)
    {
        // Stale means only "its program is gone", never "old".
        file.setStaleLockTime(0);
    }
    QLockFile file;
};

} // namespace

QString lockFilePath(const QString &folder)
{
    return folder + QStringLiteral("/Vestoria.lock");
}

Outcome take(QObject *owner, const QString &folder)
{
    auto holder = std::make_unique<Holder>(lockFilePath(folder));
    if (holder->file.tryLock(0)) {
        holder.release()->setParent(owner);
        return Outcome::Taken;
    }
    return holder->file.error() == QLockFile::LockFailedError ? Outcome::HeldByAnother : Outcome::NotPossible;
}

} // namespace data_folder_lock
