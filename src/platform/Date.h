#pragma once

#include <QString>
#include <optional>

namespace vst {

// Calendar date and time of day, naive local time, as the wardrobe stores them.
// Fields may be set out of range (month 13, day 0); setTotalSeconds(totalSeconds())
// brings them back into range, which is how callers normalise a date.
class Date {
public:
    Date() = default;
    Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    int year = 1904;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    // Seconds since 1904-01-01 00:00:00.
    double totalSeconds() const;
    void setTotalSeconds(double seconds);
    // 1 = Sunday … 7 = Saturday.
    int dayOfWeek() const;
    // Short text form shown to the user, e.g. "12/25/2026".
    QString shortDate() const;
    // Stored form; sorts in date order as text.
    QString sqlText() const;
    // Accepts "yyyy-MM-dd HH:mm:ss" and "yyyy-MM-dd"; anything else gives nothing.
    static std::optional<Date> fromSqlText(const QString &text);

    bool operator==(const Date &o) const = default;
};

} // namespace vst
