/*
 * Pure rules for the software update: reading and comparing dotted versions, pulling the
 * description's elements out of the server's XML, checking the stated archive length, and making
 * names and texts. No state is shared between the functions. readDescription yields optional
 * strings, which callers then pass to isNewer, archiveSize or isPlainName to be judged.
 */
#include "UpdateRules.h"

#include "platform/XmlReply.h"

#include <QStringList>
#include <QUrl>

namespace update_rules {

namespace {

// The parts of a version with their leading zeros dropped ("007" is "7"), or nothing.
std::optional<QStringList> versionParts(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QStringList parts = trimmed.split(QLatin1Char('.'));
    for (QString &part : parts) {
        if (part.isEmpty())
            return std::nullopt;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        int zeros = 0;
        // The loop stops one short of the end, so an all-zero part keeps a single digit: "007"
        // becomes "7", and "000" becomes "0".
        while (zeros < part.size() - 1 && part.at(zeros) == QLatin1Char('0'))
            ++zeros;
        part.remove(0, zeros);
    }
    return parts;
}

// Two whole numbers written without leading zeros, of any length.
int compareNumbers(const QString &a, const QString &b)
{
    // With leading zeros gone, the longer text is the larger number, and at equal length the
    // digit-by-digit comparison matches numeric order. For example, "10" against "9" gives 1 by
    // length alone. Only the sign of compare() is used by the caller.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

std::optional<QString> element(const vst::XmlReply &reply, const char *name)
{
    // The "//name" query matches elements of that name at any depth. Only the front node of the
    // result is read.
    const auto nodes = reply.select(QStringLiteral("//") + QLatin1String(name));
    if (nodes.empty())
        return std::nullopt;
    const pugi::xml_node child = nodes.front().first_child();
    if (!child)
        return std::nullopt;
    return QString::fromUtf8(child.value());
}

} // namespace

std::optional<int> compareVersions(const QString &a, const QString &b)
{
    const auto pa = versionParts(a);
    const auto pb = versionParts(b);
    if (!pa || !pb)
        return std::nullopt;
    const qsizetype n = std::max(pa->size(), pb->size());
    const QString zero = QStringLiteral("0");
    for (qsizetype i = 0; i < n; ++i) {
        // Missing parts read as "0", so "2" equals "2.0.0". Comparing "2.1" with "2" compares "1"
        // with "0" and gives 1.
        const int c = compareNumbers(pa->value(i, zero), pb->value(i, zero));
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

bool isNewer(const QString &offered, const QString &own)
{
    const auto c = compareVersions(offered, own);
    // An unreadable version on either side gives no value here, which counts as not newer.
    return c && *c > 0;
}

QString descriptionPath()
{
    return QStringLiteral("comunicacion_soft/consulta_actualizacion_1_7_0.xml");
}

Description readDescription(const QByteArray &body)
{
    Description d;
    const vst::XmlReply reply = vst::XmlReply::parse(body);
    // On a parse failure every element stays empty, and only `parsed` tells that the body was not
    // XML.
    d.parsed = reply.ok();
    if (!d.parsed)
        return d;
    d.actualiza = element(reply, "actualiza");
    d.version = element(reply, "version");
    d.mensaje_si = element(reply, "mensaje_si");
    d.tamano = element(reply, "tamano");
    d.descargaurl = element(reply, "descargaurl");
    d.programa = element(reply, "programa");
    d.mensaje_no = element(reply, "mensaje_no");
    d.bytes = element(reply, "bytes");
    d.sha256 = element(reply, "sha256");
    d.firma = element(reply, "firma");
    return d;
}

QString receivedText(qint64 bytes)
{
    // A negative count is shown as 0. For example, 2930999 bytes becomes "2930 Kbytes received".
    return QString::number(std::max<qint64>(bytes, 0) / 1000) + QStringLiteral(" Kbytes received");
}

std::optional<qint64> archiveSize(const QString &bytes)
{
    const QString t = bytes.trimmed();
    // Past ten digits it is past the bound anyway (and could not overflow).
    if (t.isEmpty() || t.size() > 10)
        return std::nullopt;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    // Ten digits at most is 9999999999, which fits qint64. A value of 67108865 is one past
    // MaxArchiveBytes and is refused.
    const qint64 n = t.toLongLong();
    if (n < 1 || n > MaxArchiveBytes)
        return std::nullopt;
    return n;
}

bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString retiredName(qint64 microseconds)
{
    // right(10) keeps the last ten digits, so 1234567890123 gives "4567890123". A shorter number
    // is kept whole.
    return QStringLiteral("updater_old_") + QString::number(microseconds).right(10) + QStringLiteral(".app");
}

} // namespace update_rules
