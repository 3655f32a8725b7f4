/*
 * Replaces the global seams, the camera factory and the HTML viewer factory with recording fakes
 * for as long as one FakeSeams lives, and puts the saved ones back when it is destroyed. Each fake
 * appends what it was asked to public fields and answers from fields the test sets beforehand:
 * keyring contents, file dialog answer, program start and exit status, clock, screen and print
 * acceptance. The lambdas capture this, so the object must outlive every call made through the
 * seams. The quit-requested flag is reset on creation and destruction.
 */
#include "FakeSeams.h"

#include <QDialog>
#include <QPainter>
#include <QPageSize>
#include <QPointer>
#include <QPrinter>

namespace vst::test {

// m_saved copies the seams before any hook is replaced.
FakeSeams::FakeSeams()
    : m_saved(seams())
{
    resetQuitRequested();
    Seams &s = seams();
    s.messageBox = [this](const QString &text) { messages << text; };
    // The dialog is shown without blocking. onModal acts on it as a user would; the QPointer
    // notices if onModal deleted it, and a deleted dialog counts as Rejected.
    s.execModal = [this](QDialog *dialog) {
        modalTitles << dialog->windowTitle();
        QPointer<QDialog> guard(dialog);
        dialog->setWindowModality(Qt::ApplicationModal); // as a real modal run would
        dialog->show();
        if (onModal)
            onModal(dialog);
        if (guard && guard->isVisible())
            guard->close();
        const int result = guard ? guard->result() : int(QDialog::Rejected);
        // A real modal run deletes a delete-on-close dialog before it returns.
        if (guard && guard->testAttribute(Qt::WA_DeleteOnClose))
            delete guard.data();
        return result;
    };
    s.quit = [this](int status) { quits.push_back(status); };
    // With keyringAnswers false, reads give nothing and writes fail, while reads are still
    // counted.
    s.keyringRead = [this](const QString &key) -> std::optional<QString> {
        ++keyringReads;
        if (!keyringAnswers || !keyring.count(key))
            return std::nullopt;
        return keyring[key];
    };
    s.keyringWrite = [this](const QString &key, const QString &secret) {
        if (!keyringAnswers)
            return false;
        keyring[key] = secret;
        return true;
    };
    s.openUrlChecked = [this](const QUrl &url, std::function<void(bool)> done) {
        openedUrls.push_back(url);
        done(urlsOpen);
    };
    s.openFile = [this](QWidget *, const QString &caption, const QString &folder, const QString &filter) {
        fileDialogs.push_back({caption, folder, filter});
        return fileDialogAnswer;
    };
    s.startProgram = [this](const QString &program, const QStringList &arguments) {
        programs.push_back({program, arguments});
        return programStarts;
    };
    // The callback runs before runProgram returns, with true only when the start succeeds and the
    // exit status is 0.
    s.runProgram = [this](const QString &program, const QStringList &arguments, std::function<void(bool)> finished) {
        programs.push_back({program, arguments});
        finished(programStarts && programExitStatus == 0);
    };
    s.now = [this] { return now; };
    s.mainScreen = [this] { return screen; };
    s.printDialog = [this]() -> PagePrinter {
        ++printDialogs;
        if (onPrintDialog)
            onPrintDialog();
        // Declining returns an empty PagePrinter.
        if (!printAccepted)
            return {};
        return [this](const DrawPage &drawPage) {
            // The image is printPaper's size times printedScale; the painter is scaled and shifted
            // so drawPage draws in printPaper's own coordinates. Example: 595 by 842 at scale 2
            // gives 1190 by 1684 pixels.
            QImage paper(printPaper.size().toSize() * printedScale, QImage::Format_RGB32);
            paper.fill(Qt::white);
            QPainter painter(&paper);
            painter.scale(printedScale, printedScale);
            painter.translate(-printPaper.topLeft());
            drawPage(painter, printPaper);
            painter.end();
            printedPages.push_back(paper);
            // Without printPdf only the image is recorded; with it the page also goes to an A4
            // PDF, and printOnePage's result is returned.
            if (printPdf.isEmpty())
                return true;
            QPrinter pdf(QPrinter::HighResolution);
            pdf.setOutputFormat(QPrinter::PdfFormat);
            pdf.setOutputFileName(printPdf);
            pdf.setPageSize(QPageSize(QPageSize::A4));
            return printOnePage(pdf, drawPage);
        };
    };
    // camera holds the last source made, without owning it.
    m_savedCamera = setFrameSourceFactory([this](const QString &device) {
        cameraRequests << device;
        auto source = std::make_unique<FakeFrameSource>(device, cameraPresent);
        camera = source.get();
        return source;
    });
    m_savedViewer = setHtmlViewerFactory([this](QWidget *parent) {
        auto *v = new FakeHtmlViewer(parent);
        viewer = v;
        return v;
    });
}

// Everything replaced in the constructor is restored here.
FakeSeams::~FakeSeams()
{
    seams() = m_saved;
    setFrameSourceFactory(m_savedCamera);
    setHtmlViewerFactory(m_savedViewer);
    resetQuitRequested();
}

} // namespace vst::test
