#pragma once

#include <QObject>
#include <QString>

// The program's modules: shared libraries beside the program that hold the parts
// needing large libraries used only now and then (the web engine, the camera),
// so that none of those is loaded at start.
namespace vst::modules {

// The file of the module or helper program named `name` (e.g. "vestoria-camera.so"): beside the
// program, else in the bin folder of the application's folder (the build tree's,
// for tests, whose programs are elsewhere).
QString file(const QString &name);

// Loads the module `name` and gives its root object, kept for the rest of the run
// (the module is never unloaded). Null when it cannot be loaded; `error` then
// names the file and the loader's reason. Callers keep what it gives: each call
// loads anew. Safe from any thread: the root object belongs to the application's.
QObject *load(const QString &name, QString *error);

// Loads the module `name` as the interface T. Null when it cannot be loaded or is
// not such a module; that is said with a warning: "Vestoria: the <what> module
// cannot be loaded, so <consequence>: <reason>". Callers keep what it gives.
template <typename T>
T *loadAs(const QString &name, const char *what, const char *consequence)
{
    QString error;
    QObject *root = load(name, &error);
    T *module = qobject_cast<T *>(root);
    if (!module) {
        if (root)
            error = QStringLiteral("%1 is not the %2 module").arg(file(name), QLatin1String(what));
        qWarning("Vestoria: the %s module cannot be loaded, so %s: %s", what, consequence, qPrintable(error));
    }
    return module;
}

} // namespace vst::modules
