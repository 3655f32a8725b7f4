#pragma once

#include <QProxyStyle>

// The application's style, with the icons of the menu bar's extension button
// (shown only when the menus do not fit) read when first drawn instead of when
// the menu bar is made: reading that one picture would otherwise look up and
// load every picture format reader before the main window's first paint. The
// icons are the style's own.
class LazyIconStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};
