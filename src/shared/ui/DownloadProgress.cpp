#include "DownloadProgress.h"

#include <QProgressBar>

namespace vst::ui {

bool showDownloadProgress(QProgressBar *bar, qint64 received, qint64 total, qint64 limit)
{
    if (received > limit || total > limit)
        return false;
    bar->show();
    if (total > 0) {
        bar->setRange(0, int(total));
        bar->setValue(int(received));
    } else {
        bar->setRange(0, 0); // the size is not known
    }
    bar->repaint();
    return true;
}

} // namespace vst::ui
