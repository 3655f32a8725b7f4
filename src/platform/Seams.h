#pragma once

#include "Date.h"

#include <QDateTime>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QDialog;
class QPainter;
class QPrinter;
class QWidget;

namespace vst {

// The steps of a change that spans several files and the database (a garment's
// pictures and its row), in the order they are made: the journal that tells how
// to finish or undo it written; one of the new files put in place with more to
// come; all of them in place; the database's change committed.
enum class ChangeStep { Journaled, FilePut, FilesPut, Committed };

// Draws one page (in points, see printOnePage) and prints it.
using DrawPage = std::function<void(QPainter &painter, const QRectF &paper)>;
using PagePrinter = std::function<bool(const DrawPage &drawPage)>;

// Everything that blocks on the user or leaves the program goes through here, so
// that tests can put recording fakes in its place (tests/support/FakeSeams.h).
struct Seams {
    // The modal message box with one Ok button; returns once it is dismissed.
    std::function<void(const QString &text)> messageBox;
    // Shows a dialog modally and returns its result once it has closed.
    std::function<int(QDialog *dialog)> execModal;
    // Ends the event loop with this status. The caller returns at once after it.
    std::function<void(int status)> quit;
    // Hands an address to the desktop and tells `done` whether a program took it:
    // false when nothing could be started for it, or when the desktop's opener
    // (xdg-open) ended in failure, as it does when no program opens such an
    // address. `done` may be called at once or much later (the opener may wait for
    // the program it started). Links go through links::open (shared/Links.h), which
    // tells the user when nothing took the address.
    std::function<void(const QUrl &url, std::function<void(bool opened)> done)> openUrlChecked;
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
    // The print dialog, for one page. Returns the job the user set up: called with
    // drawPage, it draws it on the job's page and prints it (printOnePage) and tells
    // whether that went well. Empty when the user cancels. The job may be called
    // later, once what the page shows is ready, or dropped uncalled, which prints
    // and writes nothing.
    std::function<PagePrinter()> printDialog;
    // The desktop keyring (platform/Keyring.h): a secret kept under a key, or
    // nothing when there is none or no keyring answers; storing one tells whether
    // the keyring took it.
    std::function<std::optional<QString>(const QString &key)> keyringRead;
    std::function<bool(const QString &key, const QString &secret)> keyringWrite;
    // Told each step of a change that spans files and the database as it is
    // reached. Nothing in the program: tests stop there, to see what a crash at
    // that step leaves and what the next start makes of it.
    std::function<void(ChangeStep step)> changeStep;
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
void reachStep(ChangeStep step);
void quitApplication(int status);
// True once quitApplication() ran in this run (start-up steps stop on it).
bool quitRequested();
void resetQuitRequested();
Date today();

} // namespace vst
