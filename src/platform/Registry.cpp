/*
 * Keeps at most one window per type in a function-local map of guarded pointers, which turn null
 * once their window is destroyed; lookup drops such stale entries as it meets them, and windows
 * enter when created and leave when closed or destroyed.
 */
#include "Registry.h"

#include <QApplication>
#include <map>

namespace vst::registry {
namespace {
std::map<std::type_index, QPointer<QWidget>> &windows()
{
    static std::map<std::type_index, QPointer<QWidget>> w;
    return w;
}
} // namespace

QWidget *lookup(std::type_index type)
{
    auto it = windows().find(type);
    if (it == windows().end())
        return nullptr;
    if (!it->second) {
        windows().erase(it);
        return nullptr;
    }
    return it->second.data();
}

QWidget *lookupByName(const QString &name)
{
    for (const auto &[type, window] : windows()) {
        if (window && window->objectName() == name)
            return window.data();
    }
    return nullptr;
}

void enter(std::type_index type, QWidget *window)
{
    windows()[type] = window;
}

void leave(QWidget *window)
{
    for (auto it = windows().begin(); it != windows().end(); ++it)
        if (it->second == window) {
            windows().erase(it);
            return;
        }
}

void closeAll()
{
    // The pointers are copied first because close() runs each window's closeEvent, which calls
    // leave and erases entries from the map being walked; a window whose CancelClose kept it open
    // is still deleted below.
    std::vector<QPointer<QWidget>> open;
    for (auto &p : windows())
        open.push_back(p.second);
    for (auto &w : open)
        if (w)
            w->close();
    windows().clear();
    for (auto &w : open)
        delete w.data();
}

} // namespace vst::registry
