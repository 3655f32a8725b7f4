/*
 * Opens links in the user's browser and, when nothing opened the address, tells the user with the
 * address over the active window.
 */
#include "Links.h"

#include "Problema.h"

#include "platform/Seams.h"

#include <QApplication>

namespace links {

QString webPage()
{
    return QStringLiteral("The web page");
}

QString notOpenedText(const QString &what, const QUrl &url)
{
    // The address is put in full, its unsafe characters encoded, after a carriage return.
    return QStringLiteral("%1 could not be opened. It is at\r%2").arg(what, url.toString(QUrl::FullyEncoded));
}

void open(const QUrl &url, const QString &what)
{
    vst::seams().openUrlChecked(url, [url, what](bool opened) {
        if (!opened)
            Problema::showOver(QApplication::activeWindow(), notOpenedText(what, url));
    });
}

} // namespace links
