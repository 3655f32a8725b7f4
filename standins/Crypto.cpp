#include "Crypto.h"

#include "Text.h"

#include <cstdio>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vst::standins {

bool cryptoInit()
{
    return sodium_init() >= 0;
}

std::string hashPassword(std::string_view password)
{
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    return out;
}

bool verifyPassword(const std::string &hash, std::string_view password)
{
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string sha256Hex(std::string_view data)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(data.data()), data.size());
    return toHex(digest, sizeof digest);
}

std::string SigningKey::publicHex() const
{
    return toHex(publicKey.data(), publicKey.size());
}

std::string SigningKey::signHex(std::string_view message) const
{
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(message.data()), message.size(),
                         secretKey.data());
    return toHex(sig, sizeof sig);
}

bool loadOrCreateSigningKey(const std::string &dir, SigningKey &key, std::string &error)
{
    const std::string path = dir + "/update-signing.key";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        unsigned char seed[crypto_sign_SEEDBYTES];
        const ssize_t n = ::read(fd, seed, sizeof seed);
        ::close(fd);
        if (n != static_cast<ssize_t>(sizeof seed)) {
            error = "the signing key file is damaged: " + path;
            return false;
        }
        crypto_sign_seed_keypair(key.publicKey.data(), key.secretKey.data(), seed);
        sodium_memzero(seed, sizeof seed);
        return true;
    }
    unsigned char seed[crypto_sign_SEEDBYTES];
    randombytes_buf(seed, sizeof seed);
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0 || ::write(fd, seed, sizeof seed) != static_cast<ssize_t>(sizeof seed) || ::fsync(fd) != 0) {
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path.c_str());
        }
        sodium_memzero(seed, sizeof seed);
        error = "cannot write the signing key: " + path;
        return false;
    }
    ::close(fd);
    crypto_sign_seed_keypair(key.publicKey.data(), key.secretKey.data(), seed);
    sodium_memzero(seed, sizeof seed);
    return true;
}

} // namespace vst::standins
