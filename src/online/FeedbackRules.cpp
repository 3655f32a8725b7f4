/*
 * Builds the feedback post's address and its four fields, and judges the server's answer and the
 * message from their text alone.
 */
#include "FeedbackRules.h"

#include "platform/Settings.h"

namespace feedback {

QUrl postUrl(const QUrl &maker)
{
    return vst::settings::below(maker, QStringLiteral("comunicacion_soft/mandar_mail.php"));
}

vst::FormFields postFields(const QString &name, const QString &email, const QString &message)
{
    return {{QStringLiteral("nombre_real"), name},
            {QStringLiteral("email"), email},
            {QStringLiteral("tema"), subject},
            {QStringLiteral("mensaje"), message}};
}

bool delivered(const QByteArray &body)
{
    // The whole decoded body must match, so a trailing newline after the word makes the answer
    // fail.
    return QString::fromUtf8(body).compare(QLatin1String("correo=ok"), Qt::CaseInsensitive) == 0;
}

bool canSend(const QString &message)
{
    return !message.trimmed().isEmpty();
}

} // namespace feedback
