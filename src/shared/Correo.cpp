/*
 * Hands files to the mail program named by the environment, or xdg-email, as a list of "--attach"
 * arguments, and tells the user when the program fails.
 */
#include "Correo.h"

#include "platform/Seams.h"
#include "shared/Problema.h"

#include <QApplication>

#include <QMetaType>
#include <QStringList>

namespace {

QString mailProgram()
{
    const QString program = qEnvironmentVariable("VESTORIA_MAIL_PROGRAM");
    return program.isEmpty() ? QStringLiteral("xdg-email") : program;
}

QString parameterText(const QVariant &value)
{
    // An integer value is turned into its decimal digits explicitly; any other value passes as its
    // text.
    if (value.metaType().id() == QMetaType::Int)
        return QString::number(value.toInt());
    return value.toString();
}

} // namespace

void correo_adjunto(const QVariantList &parametros)
{
    QStringList arguments;
    for (const QVariant &value : parametros)
        arguments << QStringLiteral("--attach") << parameterText(value);
    const QString program = mailProgram();
    // The callback runs once the program has ended or failed to start; only a failure shows a
    // message.
    vst::seams().runProgram(program, arguments, [program](bool ok) {
        if (ok)
            return;
        qWarning("The mail program %s could not be started or failed", qPrintable(program));
        Problema::showOver(QApplication::activeWindow(), QStringLiteral("The mail could not be handed to a mail program."));
    });
}
