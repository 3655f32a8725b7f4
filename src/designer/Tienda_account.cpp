// The store account: login, creation and modification, and the saved login.

#include "Tienda.h"

#include "core/DesignerLogin.h"
#include "core/Vestoria.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "shared/BevelButton.h"
#include "shared/ui/ProgressWheel.h"

#include <QCheckBox>

namespace {
// Our own words for the failures the server's reply does not name.
const QString accountNotSaved = QStringLiteral("The account was not saved.");
const QString accountNotRead = QStringLiteral("The account could not be read.");
} // namespace

void Tienda::Login_tienda_btn_Action()
{
    Loguear_tienda();
}

void Tienda::Loguear_tienda()
{
    Rueda->show();
    // The login sent is kept aside, so that the reply adopts the credentials of this request even
    // if the fields are edited while it is on its way.
    m_sentUser = User_name_txt->text();
    m_sentPassword = Password_txt->text();
    Loguea_tienda_http->postForm(tienda::makerPath(QStringLiteral("orbel/tienda_consulta.php"), true),
                                 tienda::loginForm(m_sentUser, m_sentPassword));
}

void Tienda::Loguea_tienda_http_PageReceived(const QByteArray &content)
{
    const tienda::LoginReply r = tienda::readLogin(content);
    // The socket is closed only after its body has been read, and before the reply's outcome is
    // handled.
    Loguea_tienda_http->close();
    if (r.status == tienda::LoginReply::Unreadable) {
        Rueda->hide();
        message(accountNotRead);
        return;
    }
    if (r.status == tienda::LoginReply::Refused) {
        // Logueado turns false here, so the next account save is posted as a new account ("alta").
        abm_tienda_btn->setText(QStringLiteral("Create Account"));
        Logueado = false;
        message(QStringLiteral("Invalid username or password"));
        Rueda->hide();
        return;
    }
    Nombre_negocio_txt->setText(r.nombre);
    Direccion1_txt->setText(r.direccion1);
    Direccion2_txt->setText(r.direccion2);
    Ciudad_txt->setText(r.ciudad);
    Estado_txt->setText(r.estado);
    Postal_txt->setText(r.postal);
    Pais_txt->setText(r.pais);
    Telefono_txt->setText(r.telefono);
    Fax_txt->setText(r.fax);
    Web_page_txt->setText(r.webpage);
    Email_txt->setText(r.email);
    Mensaje_txt->setText(r.mensaje);
    Activo_chk->setChecked(r.active);
    abm_tienda_btn->setText(QStringLiteral("Modify Account"));
    Logueado = true;
    abm_tienda_btn->setEnabled(true);
    // The account is the one that this login opened, whatever the fields hold now.
    m_user = m_sentUser;
    m_password = m_sentPassword;
    // The fields are rewritten with the login that opened the account and then locked, together
    // with the login button, so later saves and collection exchanges use the same credentials.
    User_name_txt->setText(m_user);
    Password_txt->setText(m_password);
    Login_tienda_btn->setEnabled(false);
    Password_txt->setEnabled(false);
    User_name_txt->setEnabled(false);

    // Without a run temp folder, the completion handler runs at once with status 0 and no file, so
    // the artwork step ends through the same handler either way.
    Barra_marca->setValue(0);
    Barra_marca->show();
    const QString name = tienda::artworkFileName(r.key8);
    const QString folder = vst::paths::runTemp();
    if (folder.isEmpty())
        Descarga_marca_http_DownloadComplete(0, QString());
    else
        Descarga_marca_http->getToFile(tienda::makerPath(QStringLiteral("orbel/archivos/") + name, false),
                                       folder + QLatin1Char('/') + name, vst::HttpSocket::PictureLimit);
    // The collection login starts at once on its own socket; it does not wait for the artwork
    // download.
    Loguea_coleccion();
}

void Tienda::Loguea_tienda_http_Error(int code)
{
    releaseAccount();
    sayExchangeFailed(accountNotRead, code);
}

void Tienda::abm_tienda_btn_Action()
{
    // The artwork counts only when Cargadora is marked, that is, when a picture was decoded into
    // it.
    const tienda::Check check = tienda::accountCheck(Acepto_chk->isChecked(), Cargadora->Marcado,
                                                     Nombre_negocio_txt->text(), User_name_txt->text(),
                                                     Password_txt->text());
    if (!check.passed()) {
        message(check.message);
        if (check.showTerms)
            Panel_orbel->setValue(3);
        return;
    }
    Abm_tienda();
}

void Tienda::Abm_tienda()
{
    // Both account buttons stay disabled until the reply or an error releases them, so a second
    // save cannot start while one is on its way.
    Login_tienda_btn->setEnabled(false);
    abm_tienda_btn->setEnabled(false);
    Rueda->show();
    tienda::AccountForm a;
    // An open login sends a modification of that account; otherwise a new account is created.
    a.modify = Logueado;
    a.userName = User_name_txt->text();
    a.password = Password_txt->text();
    a.nombre = Nombre_negocio_txt->text();
    a.direccion1 = Direccion1_txt->text();
    a.direccion2 = Direccion2_txt->text();
    a.ciudad = Ciudad_txt->text();
    a.estado = Estado_txt->text();
    a.pais = Pais_txt->text();
    a.postal = Postal_txt->text();
    a.telefono = Telefono_txt->text();
    a.fax = Fax_txt->text();
    a.email = Email_txt->text();
    a.webpage = Web_page_txt->text();
    a.active = Activo_chk->isChecked();
    // These are trimmed the same way accountForm trims them, so the login remembered after a save
    // matches what the server received.
    m_savedUser = a.userName.trimmed();
    m_savedPassword = a.password.trimmed();
    Tienda_abm_http->postForm(tienda::makerPath(QStringLiteral("orbel/tienda_abm_libre.php"), true), tienda::accountForm(a));
}

void Tienda::Tienda_abm_http_PageReceived(const QByteArray &content)
{
    const tienda::SaveReply r = tienda::readSave(content);
    Tienda_abm_http->close();
    switch (r.status) {
    case tienda::SaveReply::Saved: {
        designer_login::remember(m_savedUser, m_savedPassword);
        m_user = m_savedUser;
        m_password = m_savedPassword;
        Barra_marca->setValue(0);
        Barra_marca->show();
        // The flag is set before the upload starts; with no picture, or an upload that cannot
        // start, accountUploadEnded(false) runs at once.
        m_artworkUploading = true;
        if (!Cargadora->Imagen || !Subir_foto(*Cargadora->Imagen, tienda::artworkFileName(r.key8), Subir_marca_http))
            accountUploadEnded(false);
        User_name_txt->setText(m_user);
        Password_txt->setText(m_password);
        Password_txt->setEnabled(false);
        User_name_txt->setEnabled(false);
        abm_tienda_btn->setText(QStringLiteral("Modify Account"));
        abm_tienda_btn->setEnabled(true);
        Login_tienda_btn->setEnabled(false);
        // The collection buttons are enabled only while no collection exchange runs; a running one
        // enables them itself when it ends.
        if (!m_collectionBusy) {
            login_coleccion_btn->setEnabled(true);
            Guardar_coleccion_btn->setEnabled(true);
        }
        Logueado = true;
        break;
    }
    case tienda::SaveReply::ModificationRefused:
    case tienda::SaveReply::NameTaken:
        // Logueado tells what was sent: a change of the open account, or a new one.
        if (r.status == tienda::SaveReply::NameTaken)
            message(QStringLiteral("This account name is not available"));
        else
            message(Logueado ? QStringLiteral("Modification refused") : accountNotSaved);
        // After a refusal, the login button is enabled again and saving stays off until the next
        // login.
        Login_tienda_btn->setEnabled(true);
        abm_tienda_btn->setEnabled(false);
        Rueda->hide();
        break;
    case tienda::SaveReply::BadKey:
    case tienda::SaveReply::Other:
    case tienda::SaveReply::Unreadable:
        releaseAccount();
        message(accountNotSaved);
        break;
    }
}

void Tienda::Tienda_abm_http_Error(int code)
{
    releaseAccount();
    sayExchangeFailed(accountNotSaved, code);
}

void Tienda::releaseAccount()
{
    Rueda->hide();
    // The login button comes back only when no account is open; the save button is always enabled
    // again.
    Login_tienda_btn->setEnabled(!Logueado);
    abm_tienda_btn->setEnabled(true);
}
