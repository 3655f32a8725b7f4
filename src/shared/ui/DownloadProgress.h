#pragma once

#include "platform/Picture.h"
#include "platform/PictureReader.h"

#include <QString>
#include <QtGlobal>

class QProgressBar;

namespace vst::ui {

// Whether a finished download wrote its body to a file: a success status and a file.
bool downloadLeftFile(int status, const QString &file);

// The picture a finished download wrote to its file, read by the reader of outside
// pictures at the size the fit gives, or a null picture when the answer was no
// success, there is no file, or the file holds no picture (or one too large).
vst::Picture downloadedPicture(int status, const QString &file, const vst::picture_reader::Fit &fit);

// Shows a picture download's progress on its bar (a busy bar while the size is not
// known).
void showDownloadProgress(QProgressBar *bar, qint64 received, qint64 total);

} // namespace vst::ui
