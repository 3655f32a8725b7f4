#pragma once

#include "Date.h"

#include <QDateTime>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QDialog;
class QPainter;
class QPrinter;
class QWidget;

namespace vst {

// Everything that blocks on the user or leaves the program goes through here, so
// that tests can put recording fakes in its place (tests/support/FakeSeams.h).
struct Seams {
    // The modal message box with one Ok button; returns once it is dismissed.
    std::function<void(const QString &text)> messageBox;
    // Shows a dialog modally and returns its result once it has closed.
    std::function<int(QDialog *dialog)> execModal;
    // Ends the event loop with this status. The caller returns at once after it.
    std::function<void(int status)> quit;
    // Hands an address to the user's browser.
    std::function<bool(const QUrl &url)> openUrl;
    // The open-file dialog; an empty text when the user cancels.
    std::function<QString(QWidget *parent, const QString &caption, const QString &folder,
                          const QString &filter)>
        openFile;
    // Starts another program with an argument list (never through a shell).
    std::function<bool(const QString &program, const QStringList &arguments)> startProgram;
    // Starts another program with an argument list and, once it has ended, tells
    // `finished` whether it ran and ended with status 0. Returns at once.
    std::function<void(const QString &program, const QStringList &arguments, std::function<void(bool ok)> finished)>
        runProgram;
    // The wall clock.
    std::function<QDateTime()> now;
    // The main screen's geometry.
    std::function<QRect()> mainScreen;
    // Prints one page: the print dialog, then drawPage on the page of the job (see
    // printOnePage). Returns false, having drawn nothing, when the user cancels.
    std::function<bool(const std::function<void(QPainter &painter, const QRectF &paper)> &drawPage)> printPage;
};

// Draws one page on a printer that is set up and prints it. The painter works in
// points with (0, 0) at the top-left corner of the printable area; paper is the
// whole sheet in the same units, so its left and top are zero or negative.
bool printOnePage(QPrinter &printer, const std::function<void(QPainter &painter, const QRectF &paper)> &drawPage);

// The seams in force: the real ones unless a test replaced them.
Seams &seams();
// The real implementations.
Seams realSeams();

// Convenience wrappers.
void showMessage(const QString &text);
void quitApplication(int status);
// True once quitApplication() ran in this run (start-up steps stop on it).
bool quitRequested();
void resetQuitRequested();
Date today();

} // namespace vst
