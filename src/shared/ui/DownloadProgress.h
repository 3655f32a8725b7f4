#pragma once

#include "platform/Picture.h"

#include <QString>
#include <QtGlobal>

class QProgressBar;

namespace vst::ui {

// The picture a finished download wrote to its file, or a null picture when the
// answer was no success, there is no file, or the file holds no picture.
vst::Picture downloadedPicture(int status, const QString &file);

// Shows a picture download's progress on its bar (a busy bar while the size is not
// known).
void showDownloadProgress(QProgressBar *bar, qint64 received, qint64 total);

} // namespace vst::ui
