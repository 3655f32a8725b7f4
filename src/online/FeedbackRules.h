#pragma once

// The feedback form's post to the maker's server and what it reads of the answer.
// No widget here.

#include "platform/FormEncode.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace feedback {

// The subject every message carries, whatever the user typed.
inline const QString subject = QStringLiteral("Mensaje desde Duzadored izor UZ");

// Where the message is posted.
QUrl postUrl(const QUrl &maker);
// The post's fields, untrimmed, in this order: nombre_real, email, tema, mensaje.
vst::FormFields postFields(const QString &name, const QString &email, const QString &message);
// Only "correo=ok", compared whole without regard to letter case and with nothing
// trimmed, says that the message arrived.
bool delivered(const QByteArray &body);
// Send is offered once the message holds more than white space.
bool canSend(const QString &message);

} // namespace feedback
