#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <vector>

class QMenuBar;
class QUrl;

// What Help Documentation calls the manual when no program opens it
// (links::notOpenedText).
QString helpDocument();

// The program's one set of menus: File, Edit, For Designers and Help. Items are
// QActions named after their menu item; handlers are bound to them by name on the
// application object. A window shows the menus by installing them on its own bar.
class MenuBar1 : public QObject {
    Q_OBJECT
public:
    enum class Kind { Plain, Quit, ApplicationMenu };

    static MenuBar1 &instance();

    const std::vector<QMenu *> &menus() const { return m_menus; }
    QMenu *menu(const QString &name) const;
    QAction *item(const QString &name) const;
    Kind kind(const QString &itemName) const;
    // Adds the menus, in order, to a window's menu bar.
    void install(QMenuBar *bar) const;
    // Gives a window the items that have a shortcut, so that the shortcuts work
    // while it is the active window. Every window shown gets them by itself.
    void takeShortcuts(QWidget *window) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MenuBar1();
    void Untitled0();
    void Untitled1();
    void Untitled2();
    void Untitled3();
    QMenu *addMenu(const QString &name, const QString &caption);
    QAction *addItem(const QString &menuName, const QString &name, const QString &caption,
                     const QString &shortcut = {}, Kind kind = Kind::Plain);

    std::vector<QMenu *> m_menus;
    std::vector<std::pair<QString, Kind>> m_kinds;
    QAction *m_quit = nullptr;
};
