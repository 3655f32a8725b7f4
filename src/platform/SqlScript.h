#pragma once

#include <QString>
#include <QStringList>

namespace vst {

class Db;

// Splits an SQL script into statements: ";" ends one outside quotes, "--" starts a
// comment to the end of the line outside quotes.
QStringList splitSqlScript(const QString &script);
// Runs each statement of a script in order; stops at the first failure and names it.
bool runSqlScript(Db &db, const QString &script, QString *failedStatement = nullptr);

} // namespace vst
