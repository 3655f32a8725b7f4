#include "DownloadProgress.h"

#include "platform/HttpSocket.h"

#include <QProgressBar>

namespace vst::ui {

bool downloadLeftFile(int status, const QString &file)
{
    return vst::isSuccessStatus(status) && !file.isEmpty();
}

vst::Picture downloadedPicture(int status, const QString &file, const vst::picture_reader::Fit &fit)
{
    if (!downloadLeftFile(status, file))
        return {};
    const QImage picture = vst::picture_reader::read(file, fit).picture;
    return picture.isNull() ? vst::Picture() : vst::Picture(picture);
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
    bar->repaint();
}

} // namespace vst::ui
