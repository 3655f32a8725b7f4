#pragma once

#include <QString>
#include <QtGlobal>

class QProgressBar;

namespace vst::ui {

// Whether a finished download wrote its body to a file: a success status and a
// file. The windows then decode the file with a vst::PictureLoader, at the size
// they show it; a file that holds no picture (or one too large) decodes to none.
bool downloadLeftFile(int status, const QString &file);

// Shows a picture download's progress on its bar (a busy bar while the size is not
// known).
void showDownloadProgress(QProgressBar *bar, qint64 received, qint64 total);

} // namespace vst::ui
