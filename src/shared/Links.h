#pragma once

#include <QString>
#include <QUrl>

// Every link of the program (the web site, the artist's, a showroom piece, a
// catalogue item, a forum link, the manual) goes to the user's browser through
// here: when no program takes the address (no browser, or the desktop's opener
// failed), the user is told, with the address, instead of nothing happening.
namespace links {

// "The web page", the name a link's message gives what it opens by default.
QString webPage();
// What the user is told when no program opened `url`: `what` (such as "The help
// document"), that it could not be opened, and where it is.
QString notOpenedText(const QString &what, const QUrl &url);
// Hands url to the browser; says notOpenedText(what, url) over the active window
// when nothing opened it. Returns at once; the message may come later.
void open(const QUrl &url, const QString &what = webPage());

} // namespace links
