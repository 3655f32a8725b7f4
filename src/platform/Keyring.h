#pragma once

#include <QString>
#include <optional>

// The desktop keyring (through QtKeychain), where secrets the user asks us to
// remember are kept instead of in the database. Each call waits for the keyring's
// answer; without a keyring (no secret service on the session bus) it fails.
// Callers go through seams().keyringRead / keyringWrite so that tests use a fake.
namespace vst::keyring {
// The service name under which the secrets are filed.
inline constexpr char service[] = "Vestoria";
std::optional<QString> read(const QString &key);
bool write(const QString &key, const QString &secret);
} // namespace vst::keyring
