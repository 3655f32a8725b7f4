#pragma once

#include <QVariantList>

// Hands files to the user's mail program, which opens a new message with them
// attached. The program is a setting: the environment variable
// VESTORIA_MAIL_PROGRAM, by default xdg-email. It is started with an argument list,
// never through a shell: no arguments for an empty list (a blank new message),
// otherwise "--attach" and the value's text for each value, in order; a 32-bit
// integer passes as its decimal digits. Paths pass unchanged, spaces and quotes
// included.
//
// Nothing is checked and nothing is returned: a file that is missing is the mail
// program's to report, and a program that cannot be started leaves a warning in
// the log.
void correo_adjunto(const QVariantList &parametros);
