#pragma once

#include "online/UpdateVerify.h"
#include "platform/HttpSocket.h"
#include "platform/Registry.h"
#include "shared/ui/ProgressWheel.h"

#include <QDialog>
#include <map>
#include <memory>

class BevelButton;
class QCheckBox;
class QLabel;
class QLockFile;
class QProgressBar;
class QTimer;
class Sombra;
namespace vst {
class BackdropCanvas;
}

// The software update window: asks the maker's server for the update description,
// says whether a newer version exists, and downloads, verifies and hands off to its
// updater.
//
// Only a strictly newer version is offered. The archive goes into a private staging
// folder in the user's data folder (update_files); it is used only when its size,
// SHA-256 and the maker's signature check out (update_verify), and it is unpacked
// there with nothing allowed outside its folder (update_archive). The download is
// held to the length the maker signed, and never past update_rules::MaxArchiveBytes.
// From the press of Download to the hand-off the window holds the staging folder's
// lock, so that no other start of the program clears it meanwhile. The updater is
// started 12 seconds after the "Please wait..." note, and the program quits only
// when it started.
//
// Callers: vst::win<Actualizador>() makes it hidden and starts a check (the Help
// menu then shows it); Consultar() starts a check again (the main window's daily
// check). A hidden window shows itself for a newer version the server marks "si"
// when automatic checks are on; otherwise its watchdog closes it.
class Actualizador : public vst::DialogWindow<QDialog> {
    Q_OBJECT
public:
    Actualizador();
    ~Actualizador() override;

    // Periods of the timers.
    static constexpr int EsperaPeriod = 30000;
    static constexpr int RelojPeriod = 12000;
    // The message for an update that is refused: its signature, digest or length
    // is not the maker's, or its archive cannot be unpacked safely.
    static QString unverifiedText();
    static QString notStartedText();
    // The message for an answer whose offered version cannot be read.
    static QString unreadableText();
    // The message for a check or a download that got no answer from the server:
    // nothing listens, the connection broke off, or the server stopped answering.
    static QString unreachableText();
    // The message for a download the server answered with an error status, or
    // whose file could not be written.
    static QString notDownloadedText();
    // The message for a staging folder that another running program holds.
    static QString busyText();

    void Open() override;
    void Consultar();

    // ---- Properties
    QString Descarga_url;
    QString Actualiza;
    QString Programa;

    // ---- Controls, in the order of their creation (their stacking order)
    std::map<int, Sombra *> Sombra_cv; // 1 to 5
    QLabel *Version_actual_txt = nullptr;
    ProgressWheel *Rueda = nullptr;
    QLabel *Version_nueva_txt = nullptr;
    vst::BackdropCanvas *Modelo_cv = nullptr;
    QLabel *Mensaje_txt = nullptr;
    BevelButton *Descragar_btn = nullptr;
    QLabel *Tamano_txt = nullptr;
    QWidget *Descarga_cont = nullptr;
    QProgressBar *Progreso = nullptr;
    BevelButton *Cancelar_btn = nullptr;
    QLabel *Descargado_txt = nullptr;
    QCheckBox *Autoactualiza_chk = nullptr;
    BevelButton *Cancelar_btn1 = nullptr;
    vst::HttpSocket *Consulta_http = nullptr;
    vst::HttpSocket *Descarga_http = nullptr;
    QTimer *Espera = nullptr;
    QTimer *Reloj = nullptr;

    // ---- Handlers
    void Consulta_http_PageReceived(const QUrl &url, int status, const QByteArray &body);
    void Consulta_http_Error(int code);
    void Descarga_http_DownloadComplete(const QUrl &url, int status, const QString &file);
    void Descarga_http_ReceiveProgress(qint64 received, qint64 total);
    void Descarga_http_Error(int code);
    void Reloj_Action();
    void Descragar_btn_Action();
    void Cancelar_btn_Action();
    void Autoactualiza_chk_Action();
    void Cancelar_btn1_Action();
    void Espera_Action();
    void Event_Activate();

    // The updater that the hand-off starts, once the archive is verified and unpacked.
    QString updaterPath() const { return m_updater; }

protected:
    bool event(QEvent *event) override;

private:
    void CreateControls();
    void bindEvents();
    void showMessage(const QString &text);
    void setMessage(const QString &text);
    // Ends a download that cannot be used: nothing of it stays (with `unpacked`, the
    // folder it was unpacked into goes too), and the user is told why.
    void refuse(const QString &why, bool unpacked = false);
    // Back to where Download can be pressed: the transfer and the hand-off stopped,
    // the note taken down, the staging folder given back.
    void backToReady();
    void closeWaitNote();

    // What the description says of the archive offered.
    update_verify::Claim m_claim;
    std::optional<QByteArray> m_key;
    QString m_archive;
    QString m_updater;
    // The staging folder's lock, from the press of Download to the hand-off.
    std::unique_ptr<QLockFile> m_lock;
};
