#pragma once

#include <QtGlobal>

class QProgressBar;

namespace vst::ui {

// Shows a picture download's progress on its bar (a busy bar while the size is not
// known).
void showDownloadProgress(QProgressBar *bar, qint64 received, qint64 total);

} // namespace vst::ui
