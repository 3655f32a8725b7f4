/*
 * Splits SQL text into statements in one pass that tracks whether it is inside a quote, then runs
 * them in order through Db::execute, stopping at the first failure.
 */
#include "SqlScript.h"

#include "Db.h"

namespace vst {

QStringList splitSqlScript(const QString &script)
{
    QStringList out;
    QString current;
    QChar quote;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        if (!quote.isNull()) {
            current += c;
            // A quote closes on the same character that opened it; a doubled quote such as 'it''s'
            // closes and reopens at once, so the text stays in one statement.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            current += c;
        } else if (c == QLatin1Char('-') && i + 1 < script.size() && script.at(i + 1) == QLatin1Char('-')) {
            // Stops on the newline, which the loop's ++i then passes; the newline added below
            // keeps the words on either side of the comment apart.
            while (i < script.size() && script.at(i) != QLatin1Char('\n'))
                ++i;
            current += QLatin1Char('\n');
        } else if (c == QLatin1Char(';')) {
            // Empty statements, as in ";;" or after a trailing ";", are dropped.
            if (!current.trimmed().isEmpty())
                out << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    // The last statement needs no closing ";".
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

bool runSqlScript(Db &db, const QString &script, QString *failedStatement)
{
    const QStringList statements = splitSqlScript(script);
    for (const QString &s : statements)
        if (!db.execute(s)) {
            if (failedStatement)
                *failedStatement = s;
            return false;
        }
    return true;
}

} // namespace vst
