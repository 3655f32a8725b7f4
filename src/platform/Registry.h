#pragma once

#include <QCloseEvent>
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <typeindex>
#include <type_traits>

namespace vst {

namespace registry {
QWidget *lookup(std::type_index type);
void enter(std::type_index type, QWidget *window);
void leave(QWidget *window);
// Closes every registered window (tests use it between cases).
void closeAll();
// The registered window whose object name is name, or null. Lets a window reach
// one that lives in a layer above its own without including that window's header.
QWidget *lookupByName(const QString &name);
} // namespace registry

// Base of every window: Open runs once, when the registry creates the window;
// CancelClose may keep the window open; Close runs as it goes. A closed window is
// taken out of the registry at once and deleted.
template <class Base>
class Window : public Base {
public:
    explicit Window(QWidget *parent = nullptr)
        : Base(parent)
    {
        this->setAttribute(Qt::WA_DeleteOnClose);
    }
    ~Window() override { registry::leave(this); }

    virtual void Open() {}
    virtual bool CancelClose() { return false; }
    virtual void Close() {}

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (CancelClose()) {
            event->ignore();
            return;
        }
        Close();
        event->accept();
        registry::leave(this);
    }
};

// A dialog-based window also leaves the registry when it is ended by done().
template <class Base>
class DialogWindow : public Window<Base> {
public:
    using Window<Base>::Window;
    void done(int r) override
    {
        this->Close();
        registry::leave(this);
        Window<Base>::done(r);
    }
};

// The one window of class T, created hidden (unless its constructor shows it) with
// its Open handler run before it is returned.
template <class T>
T *win()
{
    if (QWidget *w = registry::lookup(typeid(T)))
        return static_cast<T *>(w);
    T *w = new T();
    registry::enter(typeid(T), w);
    w->Open();
    return w;
}

// Shows a window and brings it to the front, restoring it first when it was
// minimised.
inline void showToFront(QWidget *window)
{
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

// The one window of class T, or null; never creates it.
template <class T>
T *find()
{
    return static_cast<T *>(registry::lookup(typeid(T)));
}

} // namespace vst
