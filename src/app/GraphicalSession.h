#pragma once

#include <QString>

struct xcb_connection_t;

// The X connection the check below opened, kept open until Qt has its own. An X
// server whose last client leaves resets itself and refuses connections while it
// does (Xvfb, xvfb-run, a display manager's server): closed just before Qt
// connects, it would leave Qt refused now and then, and Qt then aborts.
class HeldDisplay {
public:
    HeldDisplay() = default;
    HeldDisplay(const HeldDisplay &) = delete;
    HeldDisplay &operator=(const HeldDisplay &) = delete;
    ~HeldDisplay() { release(); }

    // Whether a connection is held.
    bool holding() const { return m_connection != nullptr; }
    // Closes the connection, once the application object (and with it Qt's own
    // connection) exists.
    void release();

private:
    friend QString missingGraphicalSession(int argc, char **argv, HeldDisplay *held);
    xcb_connection_t *m_connection = nullptr;
};

// Whether the window system that Qt will be asked for can be had, told before the
// application object is made (Qt itself ends the program with an abort when it
// cannot connect). The platforms are the ones Qt tries, in its order: a "-platform"
// argument, else QT_QPA_PLATFORM (a list separated by ';'), else Qt's own choice
// (Wayland, then X11, where WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is
// "wayland"; X11 otherwise). X11 counts when its display opens; Wayland when Qt has
// a Wayland platform plugin and the compositor WAYLAND_DISPLAY names accepts a
// connection; any other platform (offscreen, vnc, eglfs, …) is left to Qt. Returns
// an empty string when one of them can be had, else one line saying why the
// program cannot start. When it is the X display that opened and `held` is given,
// that connection is kept there.
QString missingGraphicalSession(int argc, char **argv, HeldDisplay *held = nullptr);
