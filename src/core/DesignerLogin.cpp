#include "DesignerLogin.h"

#include "Vestoria.h"

#include "platform/Seams.h"

namespace designer_login {

namespace {
// A user name is saved and its password is still in the keyring, unread.
bool passwordUnread = false;
} // namespace

void load()
{
    vst::RecordSet &c = App().Configuracion_recordset;
    App().Tienda_username = c.text(QStringLiteral("tienda_username")).trimmed();
    const QString old = c.text(QStringLiteral("tienda_password")).trimmed();
    if (!old.isEmpty()) {
        if (vst::seams().keyringWrite)
            vst::seams().keyringWrite(QLatin1String(keyringKey), old);
        App().saveSettings([](vst::RecordSet &r) { r.setText(QStringLiteral("tienda_password"), QString()); }, false);
        App().Tienda_password = old;
        passwordUnread = false;
        return;
    }
    // The keyring is asked when the password is first needed (readPassword): a
    // locked keyring does not hold up the start. No saved user name, no password
    // to ask for.
    App().Tienda_password.clear();
    passwordUnread = !App().Tienda_username.isEmpty();
}

void readPassword()
{
    if (!passwordUnread)
        return;
    passwordUnread = false;
    if (!App().Tienda_password.isEmpty()) // typed or saved already in this run
        return;
    std::optional<QString> kept;
    if (vst::seams().keyringRead)
        kept = vst::seams().keyringRead(QLatin1String(keyringKey));
    App().Tienda_password = kept.value_or(QString());
}

bool remember(const QString &userName, const QString &password)
{
    App().Tienda_username = userName;
    App().Tienda_password = password;
    passwordUnread = false;
    const bool saved = App().saveSettings(
        [&userName](vst::RecordSet &r) {
            r.setText(QStringLiteral("tienda_username"), userName);
            r.setText(QStringLiteral("tienda_password"), QString());
        },
        true);
    if (vst::seams().keyringWrite)
        vst::seams().keyringWrite(QLatin1String(keyringKey), password);
    return saved;
}

} // namespace designer_login
