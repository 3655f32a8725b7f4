#include "Correo.h"

#include "platform/Seams.h"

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
    if (!vst::seams().startProgram(program, arguments))
        qWarning("The mail program %s could not be started", qPrintable(program));
}
