/*
 * Converts calendar fields to and from a day count through two civil-date routines, offset so that
 * day 0 is 1904-01-01. The seconds, weekday and text forms are all built on that count. Parsing
 * checks a date with a round trip through the count.
 */
#include "Date.h"

#include <QRegularExpression>
#include <cmath>

namespace vst {
namespace {

// Days from 1970-01-01 for a proleptic Gregorian date (Howard Hinnant's algorithm).
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Worked through for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and
    // 4·146097 + 135080 − 719468 = 0.
    return era * 146097 + doe - 719468;
}

void civilFromDays(qint64 z, int &y, int &m, int &d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

// 1904-01-01 lies 66 years, 17 of them leap years, before 1970-01-01, so this is −24107.
const qint64 kEpochDays = daysFromCivil(1904, 1, 1);

qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    // Rounds toward minus infinity: floorDiv(−1, 86400) is −1, where plain division gives 0.
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

Date::Date(int y, int mo, int d, int h, int mi, int s)
    : year(y), month(mo), day(d), hour(h), minute(mi), second(s)
{
}

double Date::totalSeconds() const
{
    // Month out of range carries into the year; day, hour, minute and second
    // out of range simply add up.
    const qint64 m0 = qint64(month) - 1;
    const qint64 y = qint64(year) + floorDiv(m0, 12);
    // Month 13 of 2025 becomes January 2026, and month 0 becomes December of the year before.
    const qint64 m = m0 - floorDiv(m0, 12) * 12 + 1;
    const qint64 days = daysFromCivil(y, m, 1) - kEpochDays + (qint64(day) - 1);
    return double(days) * 86400.0 + double(hour) * 3600.0 + double(minute) * 60.0 + double(second);
}

void Date::setTotalSeconds(double seconds)
{
    const qint64 whole = qint64(std::floor(seconds));
    // One second before 1904: days is −1 and rest is 86399, which gives 1903-12-31 23:59:59.
    const qint64 days = floorDiv(whole, 86400);
    qint64 rest = whole - days * 86400;
    civilFromDays(days + kEpochDays, year, month, day);
    hour = int(rest / 3600);
    rest %= 3600;
    minute = int(rest / 60);
    second = int(rest % 60);
}

int Date::dayOfWeek() const
{
    // 1904-01-01 was a Friday (6).
    const qint64 days = floorDiv(qint64(std::floor(totalSeconds())), 86400);
    // The +7 keeps a negative remainder in range: day −1 gives Thursday (5).
    return int(((days + 5) % 7 + 7) % 7) + 1;
}

QString Date::shortDate() const
{
    return QStringLiteral("%1/%2/%3").arg(month).arg(day).arg(year, 4, 10, QLatin1Char('0'));
}

QString Date::sqlText() const
{
    // Zero padding keeps text order the same as date order for four-digit years.
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'));
}

std::optional<Date> Date::fromSqlText(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // A missing time part captures an empty string, which toInt turns into 0.
    Date d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
           m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.minute > 59
        || d.second > 59)
        return std::nullopt;
    Date n = d;
    n.setTotalSeconds(d.totalSeconds());
    if (!(n == d)) // 2026-02-30 and the like
        return std::nullopt;
    return d;
}

} // namespace vst
