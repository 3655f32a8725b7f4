#include "DataFolderLock.h"

#include <QCoreApplication>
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
        Holder *held = holder.release();
        held->setParent(owner);
        // Given back as the program quits, when its windows have gone: what still
        // ends after that (reads being stopped, the owner's end) writes nothing
        // of the wardrobe's, and a start right after must not be refused.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, held, [held] { held->file.unlock(); });
        return Outcome::Taken;
    }
    return holder->file.error() == QLockFile::LockFailedError ? Outcome::HeldByAnother : Outcome::NotPossible;
}

} // namespace data_folder_lock
