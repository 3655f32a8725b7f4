#pragma once

#include <functional>

class QMenuBar;

// The program's menus are made at the top of the program; windows below it put
// them on their own bars through this hook, without knowing who made them.
namespace vst::ui {

using MenuInstaller = std::function<void(QMenuBar *)>;

// Set once by whoever owns the menus.
void setMenuInstaller(MenuInstaller installer);
// Puts the menus on bar; does nothing while no installer is set.
void installMenus(QMenuBar *bar);

} // namespace vst::ui
