/*
 * Keeps one menu installer in a function-local static; installMenus calls it for each bar.
 */
#include "MenuHook.h"

namespace vst::ui {
namespace {
MenuInstaller &installerSlot()
{
    static MenuInstaller installer;
    return installer;
}
} // namespace

void setMenuInstaller(MenuInstaller installer)
{
    installerSlot() = std::move(installer);
}

void installMenus(QMenuBar *bar)
{
    if (installerSlot())
        installerSlot()(bar);
}

} // namespace vst::ui
