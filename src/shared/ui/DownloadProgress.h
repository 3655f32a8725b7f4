#pragma once

#include <QtGlobal>

class QProgressBar;

namespace vst::ui {

// Shows a picture download's progress on its bar (a busy bar while the size is not
// known). Returns false, leaving the bar alone, once the download has passed limit
// bytes: the caller gives it up.
bool showDownloadProgress(QProgressBar *bar, qint64 received, qint64 total, qint64 limit);

} // namespace vst::ui
