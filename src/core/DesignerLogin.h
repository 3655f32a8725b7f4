#pragma once

#include <QString>

// The designer's saved store login: the user name in the configuration row, the
// password in the desktop keyring (never in the database). Without a keyring the
// password is not remembered and the designer types it again.
namespace designer_login {
// The keyring entry of the password.
inline constexpr char keyringKey[] = "tienda_password";

// Start-up: App().Tienda_username from the configuration row; App().Tienda_password
// empty until readPassword. A password that an older wardrobe file kept in the row
// is moved into the keyring and the row's column emptied (also when no keyring
// takes it: the password then lasts for this run only); it is known at once.
void load();
// When the password is first needed (the designer window): App().Tienda_password
// from the keyring, asked once per run and only when a user name is saved.
void readPassword();
// An accepted account save: remembers the trimmed user name and password in App(),
// the row (the password column left empty) and the keyring. A failed commit shows
// the configuration error message; returns whether the row was saved.
bool remember(const QString &userName, const QString &password);
} // namespace designer_login
