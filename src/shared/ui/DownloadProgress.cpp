/*
 * Helpers for picture downloads: whether the body went to a file, and a progress bar's state.
 */
#include "DownloadProgress.h"

#include "platform/HttpSocket.h"

#include <QProgressBar>

namespace vst::ui {

bool downloadLeftFile(int status, const QString &file)
{
    return vst::isSuccessStatus(status) && !file.isEmpty();
}

void showDownloadProgress(QProgressBar *bar, qint64 received, qint64 total)
{
    bar->show();
    if (total > 0) {
        bar->setRange(0, int(total));
        bar->setValue(int(received));
    } else {
        bar->setRange(0, 0); // the size is not known
    }
    // repaint draws the bar at once rather than waiting for the next event loop pass.
    bar->repaint();
}

} // namespace vst::ui
