#pragma once

#include "Crypto.h"
#include "Storage.h"

#include <string>

// The demo data the program makes on its first start: the catalogue, two designer
// stores with their collections and pictures, the weather stations, the forum's
// first messages, the help document and the update archive.
namespace vst::standins {

inline constexpr const char *kUpdaterArchive = "Vestoria_updater.zip";
inline constexpr const char *kUpdaterProgram = "Vestoria_updater.app";
inline constexpr const char *kUpdaterFile = "doc/Vestoria_updater.zip";
inline constexpr const char *kManualFile = "doc/vestoria_manual.pdf";
inline constexpr const char *kOfferedVersion = "2.1.0";

// The text that the update signature covers: the version, LF, the archive's
// SHA-256 in lower-case hex, LF, its length in bytes in decimal, LF.
std::string updateSignedText(const std::string &version, const std::string &sha256, const std::string &bytes);

// Makes whatever part of the demo data is missing; needs a QGuiApplication.
bool ensureDemoData(Storage &db, std::string &error);

// The updater archive: a zip of the updater program, a shell script that only
// records, beside itself, that it ran.
std::string makeUpdaterArchive();

} // namespace vst::standins
