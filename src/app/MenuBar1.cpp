#include "MenuBar1.h"

#include "shared/ui/MenuHook.h"
#include "platform/Seams.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The Edit items act on the text field that has the focus.
void editFocused(const QString &command)
{
    QWidget *w = QApplication::focusWidget();
    if (auto *line = qobject_cast<QLineEdit *>(w)) {
        if (command == QLatin1String("EditUndo")) line->undo();
        else if (command == QLatin1String("EditCut")) line->cut();
        else if (command == QLatin1String("EditCopy")) line->copy();
        else if (command == QLatin1String("EditPaste")) line->paste();
        else if (command == QLatin1String("EditClear")) {
            // Delete takes the selection only; with none it does nothing.
            if (line->hasSelectedText())
                line->del();
        }
        else if (command == QLatin1String("EditSelectAll")) line->selectAll();
        return;
    }
    auto apply = [&command](auto *text) {
        if (command == QLatin1String("EditUndo")) text->undo();
        else if (command == QLatin1String("EditCut")) text->cut();
        else if (command == QLatin1String("EditCopy")) text->copy();
        else if (command == QLatin1String("EditPaste")) text->paste();
        else if (command == QLatin1String("EditClear")) text->textCursor().removeSelectedText();
        else if (command == QLatin1String("EditSelectAll")) text->selectAll();
    };
    if (auto *text = qobject_cast<QTextEdit *>(w))
        apply(text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        apply(plain);
    else
        // Other editors (the forum's web view) take the command as a method of their
        // own; the focus may be on a widget inside them.
        for (QWidget *editor = w; editor; editor = editor->parentWidget())
            if (editor->metaObject()->indexOfMethod("menuEditCommand(QString)") >= 0) {
                QMetaObject::invokeMethod(editor, "menuEditCommand", Q_ARG(QString, command));
                break;
            }
}

} // namespace

MenuBar1 &MenuBar1::instance()
{
    static MenuBar1 *bar = new MenuBar1; // lives until the program ends
    return *bar;
}

MenuBar1::MenuBar1()
{
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
    vst::ui::setMenuInstaller([this](QMenuBar *bar) { install(bar); });
    // Each window has a menu bar of its own here, and a shortcut of a menu reaches
    // only the window whose bar shows it. The items with a shortcut are given to
    // every window of the program as it is shown, so that they work from all of them.
    qApp->installEventFilter(this);
}

bool MenuBar1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (w->isWindow())
            takeShortcuts(w);
    }
    // With no window of the program active, no shortcut is matched at all, and the
    // Quit keys arrive as a plain key press: typed ahead while a menu closed and the
    // dialog of its item came up, they reach the closed menu before the window
    // system has given any window the focus. They quit all the same.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && !QApplication::activeWindow() && m_quit
        && m_quit->isEnabled()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!key->isAutoRepeat() && QKeySequence(key->keyCombination()) == m_quit->shortcut()) {
            m_quit->trigger();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void MenuBar1::takeShortcuts(QWidget *window) const
{
    switch (window->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        break;
    default:
        return; // popups, tool tips and the like
    }
    const auto present = window->actions();
    for (QMenu *m : m_menus) {
        const auto actions = m->actions();
        for (QAction *a : actions)
            if (!a->shortcut().isEmpty() && !present.contains(a))
                window->addAction(a);
    }
}

QMenu *MenuBar1::addMenu(const QString &name, const QString &caption)
{
    auto *m = new QMenu(caption);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    m_menus.push_back(m);
    return m;
}

QAction *MenuBar1::addItem(const QString &menuName, const QString &name, const QString &caption,
                           const QString &shortcut, Kind kind)
{
    QMenu *m = menu(menuName);
    QAction *a = nullptr;
    if (caption == QLatin1String("-")) {
        a = m->addSeparator();
    } else {
        a = m->addAction(caption);
        if (!shortcut.isEmpty())
            a->setShortcut(QKeySequence(QString(shortcut).replace(QLatin1String("Cmd+"), QLatin1String("Ctrl+"))));
    }
    a->setObjectName(name);
    a->setParent(this);
    if (kind == Kind::Quit)
        a->setMenuRole(QAction::QuitRole);
    m_kinds.emplace_back(name, kind);
    return a;
}

void MenuBar1::Untitled0()
{
    addMenu(QStringLiteral("FileMenu"), QStringLiteral("&File"));
    QAction *quit = addItem(QStringLiteral("FileMenu"), QStringLiteral("FileQuit"), QStringLiteral("Quit"),
                            QStringLiteral("Cmd+Q"), Kind::Quit);
    m_quit = quit;
    // Quit answers whichever window of the program is active, even one that a modal
    // dialog blocks: the window system gives a dialog the focus a moment after it
    // appears, so keys typed while the program was busy bringing up the print
    // dialog go to the main window, where a window's shortcut would be refused.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    // The platform's quit command: every window is asked to close; the program ends
    // unless one of them refuses.
    connect(quit, &QAction::triggered, this, [] {
        QApplication::closeAllWindows();
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows)
            if (w->isVisible())
                return;
        vst::quitApplication(0);
    }, Qt::QueuedConnection);
    addItem(QStringLiteral("FileMenu"), QStringLiteral("Menu_importar"), QStringLiteral("Import Photo"));
    addItem(QStringLiteral("FileMenu"), QStringLiteral("Menu_camara"), QStringLiteral("Camera"));
}

void MenuBar1::Untitled1()
{
    const QString edit = QStringLiteral("EditMenu");
    addMenu(edit, QStringLiteral("&Edit"));
    addItem(edit, QStringLiteral("EditUndo"), QStringLiteral("&Undo"), QStringLiteral("Cmd+Z"));
    addItem(edit, QStringLiteral("UntitledMenu1"), QStringLiteral("-"));
    addItem(edit, QStringLiteral("EditCut"), QStringLiteral("Cu&t"), QStringLiteral("Cmd+X"));
    addItem(edit, QStringLiteral("EditCopy"), QStringLiteral("&Copy"), QStringLiteral("Cmd+C"));
    addItem(edit, QStringLiteral("EditPaste"), QStringLiteral("&Paste"), QStringLiteral("Cmd+V"));
    addItem(edit, QStringLiteral("EditClear"), QStringLiteral("&Delete"));
    addItem(edit, QStringLiteral("UntitledMenu0"), QStringLiteral("-"));
    addItem(edit, QStringLiteral("EditSelectAll"), QStringLiteral("Select &All"), QStringLiteral("Cmd+A"));
    for (const char *name : {"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"}) {
        const QString n = QLatin1String(name);
        // Queued, so that the menu has closed and focus is back on the text field.
        connect(item(n), &QAction::triggered, this, [n] { editFocused(n); }, Qt::QueuedConnection);
    }
}

void MenuBar1::Untitled2()
{
    addMenu(QStringLiteral("Designers_general"), QStringLiteral("For Designers"));
    addItem(QStringLiteral("Designers_general"), QStringLiteral("Menu_tiendas"),
            QStringLiteral("Setup Your Orbel Fashion Designer Account"));
}

void MenuBar1::Untitled3()
{
    const QString help = QStringLiteral("Menu_Help");
    addMenu(help, QStringLiteral("Help"));
    // The application-menu items have no application menu to go to here: they stay
    // in Help, in their order.
    addItem(help, QStringLiteral("Menu_Ayuda"), QStringLiteral("Help Documentation"));
    addItem(help, QStringLiteral("Menu_web"), QStringLiteral("Vestoria Web Page"));
    addItem(help, QStringLiteral("Menu_update"), QStringLiteral("Software Update"));
    addItem(help, QStringLiteral("Menu_about"), QStringLiteral("About Vestoria"), {}, Kind::ApplicationMenu);
    addItem(help, QStringLiteral("Menu_clima"), QStringLiteral("Set Weather"), {}, Kind::ApplicationMenu);
    addItem(help, QStringLiteral("Menu_cuentenos"), QStringLiteral("Tell Us Something"));
    addItem(help, QStringLiteral("Menu_editor_guardarropas"), QStringLiteral("Wardrobe editor"), {}, Kind::ApplicationMenu);
    addItem(help, QStringLiteral("Menu_regalito"), QStringLiteral("Dedicated to"), {}, Kind::ApplicationMenu);
}

QMenu *MenuBar1::menu(const QString &name) const
{
    for (QMenu *m : m_menus)
        if (m->objectName() == name)
            return m;
    return nullptr;
}

QAction *MenuBar1::item(const QString &name) const
{
    for (QMenu *m : m_menus) {
        const auto actions = m->actions();
        for (QAction *a : actions)
            if (a->objectName() == name)
                return a;
    }
    return nullptr;
}

MenuBar1::Kind MenuBar1::kind(const QString &itemName) const
{
    for (const auto &k : m_kinds)
        if (k.first == itemName)
            return k.second;
    return Kind::Plain;
}

void MenuBar1::install(QMenuBar *bar) const
{
    for (QMenu *m : m_menus)
        bar->addMenu(m);
}
