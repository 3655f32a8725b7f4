#include "Modules.h"

#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <QThread>

namespace vst::modules {

QString file(const QString &name)
{
    const QString beside = QCoreApplication::applicationDirPath() + u'/' + name;
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(paths::applicationFolder() + QStringLiteral("/bin/") + name);
}

QObject *load(const QString &name, QString *error)
{
    const QString path = file(name);
    // The loader is never deleted, so the library stays for the rest of the run;
    // it has no parent, as it may be made on a worker thread.
    auto *loader = new QPluginLoader(path);
    QObject *root = loader->instance();
    if (!root) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, loader->errorString());
        delete loader;
        return nullptr;
    }
    // Made on a worker thread, it would belong to a thread that ends.
    if (QCoreApplication *app = QCoreApplication::instance(); app && root->thread() != app->thread())
        root->moveToThread(app->thread());
    return root;
}

} // namespace vst::modules
