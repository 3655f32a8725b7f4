#pragma once

#include <QString>

// A wardrobe's sex code ("H" a man's, "M" a woman's) as it stands in the database,
// possibly with spaces around it and in either case. Every comparison of the code
// goes through here, so that one wardrobe is never a man's in one window and a
// woman's in another.
namespace sex_code {

bool isMan(const QString &code);
bool isWoman(const QString &code);

} // namespace sex_code
