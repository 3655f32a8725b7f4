// The update window's download, verification and hand-off to the updater.

#include "Actualizador.h"

#include "UpdateArchive.h"
#include "UpdateFiles.h"
#include "UpdateRules.h"

#include "main_window/Principal.h"
#include "platform/HttpSocket.h"
#include "platform/Files.h"
#include "platform/Seams.h"
#include "shared/BevelButton.h"
#include "shared/Mensajecito.h"
#include "shared/Problema.h"

#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QProgressBar>
#include <QTimer>
#include <chrono>

void Actualizador::showMessage(const QString &text)
{
    Problema::showOver(this, text);
}

void Actualizador::Descragar_btn_Action()
{
    // Nothing is fetched that could not be used: only what the maker signed (the
    // version, the digest and the length, a length within the program's own
    // bound) is fetched, and only from a web address; the updater's name must stay
    // inside the folder it is unpacked into.
    m_key = update_verify::makerKey();
    const QString staging = update_files::stagingFolder();
    const std::optional<qint64> size = update_rules::archiveSize(m_claim.bytes);
    const std::optional<QUrl> address = vst::webAddress(Descarga_url);
    if (update_verify::checkClaim(m_claim, m_key) != update_verify::Outcome::Verified || !size || !address
        || !update_rules::isPlainName(Programa) || staging.isEmpty()) {
        showMessage(unverifiedText());
        return;
    }
    // The folder is ours until the hand-off: another start of the program leaves
    // it alone meanwhile, and we leave alone one that another program holds.
    if (!m_lock)
        m_lock = update_files::lockStaging(staging);
    if (!m_lock) {
        showMessage(busyText());
        return;
    }
    m_archive = update_files::archivePath(staging);
    vst::files::removeItem(m_archive);
    m_updater.clear();
    // A body longer than the length the maker signed is not the archive: the
    // socket gives it up at once (its error refuses the download), so no more than
    // that length is ever written.
    Descarga_http->getToFile(*address, m_archive, *size);
    Descragar_btn->setEnabled(false);
    Descarga_cont->show();
}

void Actualizador::Descarga_http_ReceiveProgress(qint64 received, qint64 total)
{
    if (total > 0)
        Progreso->setMaximum(int(std::min<qint64>(total, INT_MAX)));
    Progreso->setValue(int(std::min<qint64>(received, Progreso->maximum())));
    Descargado_txt->setText(update_rules::receivedText(received));
    update();
}

void Actualizador::Descarga_http_DownloadComplete(const QUrl &, int status, const QString &file)
{
    Mensajecito::showCentred(QStringLiteral("Please wait..."), this, RelojPeriod);

    // Only a whole, successful download is the archive (the socket writes nothing
    // else), and only the archive the maker signed is opened.
    if (status < 200 || status > 299) {
        refuse(notDownloadedText());
        return;
    }
    if (update_verify::verify(file, m_claim, m_key) != update_verify::Outcome::Verified) {
        refuse(unverifiedText());
        return;
    }

    // The updater of an earlier update goes once this one is known to be good.
    const QString staging = QFileInfo(m_archive).absolutePath();
    const QString unpacked = update_files::unpackedFolder(staging);
    const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    update_files::retire(unpacked + QLatin1Char('/') + Programa, update_rules::retiredName(micro));
    vst::files::removeItem(unpacked);

    if (update_archive::unpack(m_archive, unpacked).outcome != update_archive::Outcome::Unpacked) {
        refuse(unverifiedText());
        return;
    }
    m_updater = update_files::programIn(unpacked, Programa);
    if (m_updater.isEmpty()) {
        refuse(unverifiedText(), true);
        return;
    }
    Reloj->start();
}

// A transfer that broke off brings no archive. Only a body longer than the length
// the maker signed is a refused update; a server that could not be reached, broke
// the connection off or stopped answering is told as such, and a file that could
// not be written (a full disk) as a download that failed.
void Actualizador::Descarga_http_Error(int code)
{
    if (code == vst::HttpSocket::TooLarge)
        refuse(unverifiedText());
    else if (code == vst::HttpSocket::FileError)
        refuse(notDownloadedText());
    else
        refuse(unreachableText());
}

void Actualizador::Reloj_Action()
{
    if (m_updater.isEmpty())
        return;
    // Started with an argument list, never through a shell; the program stays open
    // when the updater did not start.
    if (!vst::seams().startProgram(m_updater, {})) {
        backToReady();
        showMessage(notStartedText());
        return;
    }
    if (Principal *main = vst::find<Principal>()) {
        main->Reloj_quit->setSingleShot(true);
        main->Reloj_quit->start();
    } else {
        vst::quitApplication(0);
    }
    close();
}

void Actualizador::Cancelar_btn_Action()
{
    // Cancelled in the wait after a verified download: the updater does not start,
    // and nobody is asked to wait for it.
    Descarga_http->close();
    if (!m_archive.isEmpty())
        vst::files::removeItem(m_archive);
    backToReady();
}

void Actualizador::refuse(const QString &why, bool unpacked)
{
    Descarga_http->close();
    Reloj->stop();
    if (!m_archive.isEmpty()) {
        vst::files::removeItem(m_archive);
        if (unpacked)
            vst::files::removeItem(update_files::unpackedFolder(QFileInfo(m_archive).absolutePath()));
    }
    backToReady();
    showMessage(why);
}

void Actualizador::backToReady()
{
    Descarga_http->close();
    Reloj->stop();
    m_updater.clear();
    closeWaitNote();
    m_lock.reset();
    Descarga_cont->hide();
    Descragar_btn->setEnabled(true);
}

void Actualizador::closeWaitNote()
{
    if (Mensajecito *note = vst::find<Mensajecito>())
        note->close();
}
