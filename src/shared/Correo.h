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
// Returns at once. A file that is missing is the mail program's to report. A mail
// program that cannot be started or ends with an error status is told to the user
// in the message dialog ("The mail could not be handed to a mail program."), over
// the active window, and leaves a warning in the log.
void correo_adjunto(const QVariantList &parametros);
