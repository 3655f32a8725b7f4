#pragma once

#include <array>
#include <string>
#include <string_view>

// Password hashes and the signing key of the update archive (libsodium).
namespace vst::standins {

// Must run once before any other function here; false when libsodium cannot start.
bool cryptoInit();

// A salted slow hash (Argon2id, libsodium's interactive limits) in its own text form.
std::string hashPassword(std::string_view password);
bool verifyPassword(const std::string &hash, std::string_view password);

std::string sha256Hex(std::string_view data);

struct SigningKey {
    std::array<unsigned char, 32> publicKey{};
    std::array<unsigned char, 64> secretKey{};
    std::string publicHex() const;
    // Lower-case hex of the detached Ed25519 signature of message.
    std::string signHex(std::string_view message) const;
};

// The key in dir/update-signing.key, made (readable by the owner only) when it is
// missing. False when it can be neither read nor written.
bool loadOrCreateSigningKey(const std::string &dir, SigningKey &key, std::string &error);

} // namespace vst::standins
