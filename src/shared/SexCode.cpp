/*
 * Compares the trimmed code to one letter, ignoring case, so " h " counts as a man's code and "m"
 * as a woman's.
 */
#include "SexCode.h"

namespace sex_code {
namespace {

bool is(const QString &code, QLatin1String letter)
{
    return code.trimmed().compare(letter, Qt::CaseInsensitive) == 0;
}

} // namespace

bool isMan(const QString &code)
{
    return is(code, QLatin1String("H"));
}

bool isWoman(const QString &code)
{
    return is(code, QLatin1String("M"));
}

} // namespace sex_code
