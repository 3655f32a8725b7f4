#pragma once

#include "platform/Seams.h"

#include <QStringList>
#include <QUrl>
#include <functional>
#include <vector>

namespace vst::test {

// Puts recording fakes in place of every seam for the life of the object; the
// previous seams come back when it goes. Nothing in a test blocks on a dialog.
class FakeSeams {
public:
    FakeSeams();
    ~FakeSeams();
    FakeSeams(const FakeSeams &) = delete;
    FakeSeams &operator=(const FakeSeams &) = delete;

    QStringList messages;             // texts of the modal message boxes, in order
    std::vector<int> quits;           // statuses passed to quit
    // A modal dialog is shown (not run modally) and handed to this callback, which
    // plays the user; the dialog's result is returned. Titles are recorded.
    std::function<void(QDialog *)> onModal;
    QStringList modalTitles;
    std::vector<QUrl> openedUrls;
    struct FileDialogCall {
        QString caption, folder, filter;
    };
    std::vector<FileDialogCall> fileDialogs;
    QString fileDialogAnswer;         // what the open-file dialog returns
    struct ProgramCall {
        QString program;
        QStringList arguments;
    };
    std::vector<ProgramCall> programs;
    bool programStarts = true;
    QDateTime now = QDateTime(QDate(2026, 12, 12), QTime(10, 30, 0));
    QRect screen = QRect(0, 0, 1440, 900);

private:
    Seams m_saved;
};

} // namespace vst::test
