#pragma once

#include "FakeFrameSource.h"
#include "FakeHtmlViewer.h"

#include "platform/Seams.h"

#include <QPointer>
#include <QImage>
#include <QRectF>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <map>
#include <vector>

namespace vst::test {

// Puts recording fakes in place of every seam, and a fake camera in place of the
// system's, for the life of the object; the previous seams come back when it goes.
// Nothing in a test blocks on a dialog, opens a camera or starts a web engine.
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
    bool urlsOpen = true;             // whether a program takes the addresses handed over
    struct FileDialogCall {
        QString caption, folder, filter;
    };
    std::vector<FileDialogCall> fileDialogs;
    QString fileDialogAnswer;         // what the open-file dialog returns
    struct ProgramCall {
        QString program;
        QStringList arguments;
    };
    std::vector<ProgramCall> programs; // started and run programs, in order
    bool programStarts = true;
    int programExitStatus = 0;        // how a program run to its end ends
    QDateTime now = QDateTime(QDate(2026, 12, 12), QTime(10, 30, 0));
    QRect screen = QRect(0, 0, 1440, 900);
    // Printing: each print dialog is counted; while it is up onPrintDialog runs
    // (the test looks at the window meanwhile), then the user prints (or cancels)
    // as printAccepted says. A page the program prints is recorded as drawn on
    // white paper of printPaper's size (US Letter; its printable area, with
    // quarter-inch margins, has its top-left corner at the origin of the points
    // the program draws in), printedScale pixels a point, and, when printPdf names
    // a file, printed once more through the real printer path into that PDF.
    int printDialogs = 0;
    std::function<void()> onPrintDialog;
    bool printAccepted = true;
    QRectF printPaper = QRectF(-18, -18, 612, 792);
    static constexpr int printedScale = 2;
    std::vector<QImage> printedPages;
    QString printPdf;
    // The camera: whether a frame source made now finds a device, the device
    // names asked for, in order, and the source made last.
    bool cameraPresent = true;
    QStringList cameraRequests;
    QPointer<FakeFrameSource> camera;
    // The desktop keyring: its entries, and whether one answers at all.
    std::map<QString, QString> keyring;
    bool keyringAnswers = true;
    int keyringReads = 0;
    // The HTML viewer: the one made last (the forum window's). A test that means to
    // load real pages puts makeWebEngineViewer back with setHtmlViewerFactory.
    QPointer<FakeHtmlViewer> viewer;

private:
    Seams m_saved;
    FrameSourceFactory m_savedCamera;
    HtmlViewerFactory m_savedViewer;
};

} // namespace vst::test
