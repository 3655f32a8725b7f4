/*
 * Builds the real implementation of every seam from Qt calls and keeps one copy of them that tests
 * may overwrite; the wrappers at the end all reach the desktop through that copy. printOnePage
 * paints one page straight onto the printer, except when the printer writes a PDF to a file: then
 * a QPdfWriter set up like the printer paints it through files::writeWhole. quitApplication
 * records the request before the quit seam runs.
 */
#include "Seams.h"

#include "Files.h"
#include "Keyring.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

#include <memory>

namespace vst {
namespace {
// Set even when the quit seam is a fake that ends nothing, so start-up code still sees the
// request; only resetQuitRequested clears it.
bool g_quitRequested = false;

// Runs a program and tells `finished` whether it ran and ended with status 0. The
// process is unowned: a program still running when Vestoria quits is left to run.
void runUnowned(const QString &program, const QStringList &arguments, std::function<void(bool)> finished)
{
    // Nothing owns the process, so each handler below deletes it, with deleteLater because the
    // handler runs while the process is still emitting.
    auto *process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finished](QProcess::ProcessError e) {
        // Only a failure to start is followed by no finished signal; reporting other errors here
        // as well would call `finished` twice.
        if (e != QProcess::FailedToStart)
            return; // the end is reported by finished
        finished(false);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, [process, finished](int code, QProcess::ExitStatus status) {
        // A program killed by a signal ends with CrashExit, so it counts as a failure whatever its
        // code.
        finished(status == QProcess::NormalExit && code == 0);
        process->deleteLater();
    });
    process->start(program, arguments);
}
} // namespace

Seams realSeams()
{
    Seams s;
    s.messageBox = [](const QString &text) {
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(QStringLiteral("Vestoria"));
        box.setText(text);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    };
    s.execModal = [](QDialog *dialog) { return dialog->exec(); };
    s.quit = [](int status) { QCoreApplication::exit(status); };
    s.openFile = [](QWidget *parent, const QString &caption, const QString &folder,
                    const QString &filter) {
        return QFileDialog::getOpenFileName(parent, caption, folder, filter);
    };
    s.startProgram = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    s.openUrlChecked = [](const QUrl &url, std::function<void(bool)> done) {
        // Qt's hand-over tells only whether the desktop's opener started; the opener's
        // own status tells whether a program took the address.
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        // Without xdg-open, `done` is called at once and only tells whether Qt's hand-over
        // started.
        if (opener.isEmpty())
            done(QDesktopServices::openUrl(url));
        else
            runUnowned(opener, {url.toString(QUrl::FullyEncoded)}, std::move(done));
    };
    s.runProgram = runUnowned;
    s.now = [] { return QDateTime::currentDateTime(); };
    s.mainScreen = [] {
        const QScreen *screen = QGuiApplication::primaryScreen();
        // The fallback geometry is used when there is no primary screen.
        return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    };
    s.printDialog = []() -> PagePrinter {
        // Shared, so the printer the dialog set up lives as long as any copy of the returned job,
        // after this lambda and the dialog are gone.
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        QPrintDialog dialog(printer.get());
        if (dialog.exec() != QDialog::Accepted)
            return {};
        // Nothing is opened on the printer, nor written, before the page is drawn.
        return [printer](const DrawPage &drawPage) { return printOnePage(*printer, drawPage); };
    };
    s.keyringRead = [](const QString &key) { return keyring::read(key); };
    s.keyringWrite = [](const QString &key, const QString &secret) { return keyring::write(key, secret); };
    return s;
}

namespace {

bool paintOnePage(QPagedPaintDevice &device, int resolution, const QPageLayout &layout,
                  const std::function<void(QPainter &, const QRectF &)> &drawPage)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // The resolution is in dots per inch and a point is 1/72 inch: at 1200 dpi the painter is
    // scaled by about 16.67, so 72 drawing units span one inch.
    const qreal perPoint = resolution / 72.0;
    painter.scale(perPoint, perPoint);
    const QRectF printable = layout.paintRect(QPageLayout::Point);
    // With a printable area starting at (20, 20) on a 595 by 842 sheet, paper becomes (-20, -20,
    // 595, 842).
    drawPage(painter, layout.fullRect(QPageLayout::Point).translated(-printable.topLeft()));
    return painter.end();
}

} // namespace

bool printOnePage(QPrinter &printer, const std::function<void(QPainter &, const QRectF &)> &drawPage)
{
    const QString file = printer.outputFileName();
    // Printing to a device, or with no file name, paints straight onto the printer.
    if (printer.outputFormat() != QPrinter::PdfFormat || file.isEmpty())
        return paintOnePage(printer, printer.resolution(), printer.pageLayout(), drawPage);
    // Printed to a file: written whole, as every file the program writes, so that a
    // full disk leaves the file that was there as it was.
    const bool written = files::writeWhole(file, [&](QIODevice &device) {
        // The writer takes the printer's resolution, layout, creator and title, so the file
        // matches what the dialog set up.
        QPdfWriter pdf(&device);
        pdf.setResolution(printer.resolution());
        pdf.setPageLayout(printer.pageLayout());
        pdf.setCreator(printer.creator());
        pdf.setTitle(printer.docName());
        return paintOnePage(pdf, pdf.resolution(), pdf.pageLayout(), drawPage);
    });
    if (!written)
        showMessage(QStringLiteral("The printed sheet could not be written to %1.").arg(QDir::toNativeSeparators(file)));
    return written;
}

Seams &seams()
{
    // Built on the first call; tests assign to the returned reference to put their fakes in place.
    static Seams current = realSeams();
    return current;
}

void showMessage(const QString &text)
{
    seams().messageBox(text);
}

void reachStep(ChangeStep step)
{
    // The real seams leave changeStep empty, and calling an empty std::function would throw, hence
    // the check.
    if (seams().changeStep)
        seams().changeStep(step);
}

void quitApplication(int status)
{
    g_quitRequested = true;
    seams().quit(status);
}

bool quitRequested()
{
    return g_quitRequested;
}

void resetQuitRequested()
{
    g_quitRequested = false;
}

Date today()
{
    const QDateTime now = seams().now();
    const QDate d = now.date();
    const QTime t = now.time();
    return Date(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

} // namespace vst
