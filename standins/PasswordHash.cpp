/*
 * Makes and checks password hashes with libsodium, and carries the same two operations between the
 * server and its helper over a simple byte protocol. hashPassword stores its cost limits inside
 * the hash text. verifyPassword reads that text into Parameters and hashes again with
 * crypto_pwhash, so running out of memory can be told apart from a wrong password. serve (the
 * helper side) and exchange (the server side) both frame a request as an op byte followed by two
 * length-prefixed texts. Both move bytes through whole, which retries interrupted calls and short
 * transfers.
 */
#include "PasswordHash.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vst::standins {

std::string hashPassword(std::string_view password, HashCost cost)
{
    // Light uses libsodium's minimum passes and memory, otherwise its interactive limits; either
    // way the limits are written into the hash text, so checking it later costs the same.
    const bool light = cost == HashCost::Light;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(),
                          light ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          light ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    return out;
}

namespace {

// A hash in libsodium's text form, "$argon2id$v=19$m=<KiB>,t=<passes>,p=1$<salt>$<hash>"
// (the salt and the hash in base64 without padding), read into what crypto_pwhash
// takes.
struct Parameters {
    int algorithm = 0;
    unsigned long long opslimit = 0;
    size_t memlimit = 0;
    unsigned char salt[crypto_pwhash_SALTBYTES] = {};
    unsigned char hash[crypto_pwhash_STRBYTES] = {};
    size_t hashSize = 0;
};

// Only consumes the prefix when the text starts with it; on a mismatch text stays as it was.
bool take(std::string_view &text, std::string_view prefix)
{
    if (text.substr(0, prefix.size()) != prefix)
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

// Reads leading decimal digits into a uint32_t and fails when there are none or the value does not
// fit; "65536,t=2" gives 65536 and leaves ",t=2".
bool takeNumber(std::string_view &text, uint32_t &value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc())
        return false;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return true;
}

// The decoded bytes must use the whole text: end must reach its last character, so anything left
// over refuses it.
bool takeBase64(std::string_view text, unsigned char *out, size_t max, size_t &size)
{
    const char *end = nullptr;
    return sodium_base642bin(out, max, text.data(), text.size(), nullptr, &size, &end,
                             sodium_base64_VARIANT_ORIGINAL_NO_PADDING)
        == 0
        && end == text.data() + text.size();
}

std::optional<Parameters> parameters(std::string_view text)
{
    Parameters p;
    if (take(text, "$argon2id$"))
        p.algorithm = crypto_pwhash_ALG_ARGON2ID13;
    else if (take(text, "$argon2i$"))
        p.algorithm = crypto_pwhash_ALG_ARGON2I13;
    else
        return std::nullopt;
    uint32_t kib = 0, passes = 0;
    if (!take(text, "v=19$m=") || !takeNumber(text, kib) || !take(text, ",t=") || !takeNumber(text, passes)
        || !take(text, ",p=1$"))
        return std::nullopt;
    // m= is in KiB: widened to size_t first, m=65536 gives 67108864 bytes.
    p.memlimit = static_cast<size_t>(kib) * 1024;
    p.opslimit = passes;
    // The first '$' left separates the salt from the hash.
    const size_t split = text.find('$');
    size_t saltSize = 0;
    // The salt must decode to exactly crypto_pwhash_SALTBYTES; the hash must be at least
    // crypto_pwhash_BYTES_MIN and fit the buffer.
    if (split == std::string_view::npos || !takeBase64(text.substr(0, split), p.salt, sizeof p.salt, saltSize)
        || saltSize != sizeof p.salt || !takeBase64(text.substr(split + 1), p.hash, sizeof p.hash, p.hashSize)
        || p.hashSize < crypto_pwhash_BYTES_MIN)
        return std::nullopt;
    return p;
}

} // namespace

std::optional<bool> verifyPassword(const std::string &hash, std::string_view password)
{
    // hashPassword's output, terminator included, fits in crypto_pwhash_STRBYTES, so a longer text
    // is answered false rather than unknown.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    // crypto_pwhash_str_verify answers a wrong password and a hash it found no
    // memory for alike (EINVAL): the hash is made again from its own parameters with
    // crypto_pwhash, which tells ENOMEM apart, and compared in constant time.
    const std::optional<Parameters> p = parameters(hash);
    if (!p) // not in the form above: whatever libsodium makes of it (none of ours)
        return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
    unsigned char made[sizeof p->hash];
    // Cleared so that only an ENOMEM set by this call gives nullopt; any other failure counts as a
    // wrong password.
    errno = 0;
    if (crypto_pwhash(made, p->hashSize, password.data(), password.size(), p->salt, p->opslimit, p->memlimit,
                      p->algorithm)
        != 0)
        return errno == ENOMEM ? std::nullopt : std::optional<bool>(false);
    const bool right = sodium_memcmp(made, p->hash, p->hashSize) == 0;
    sodium_memzero(made, sizeof made);
    return right;
}

namespace hasher {
namespace {

// Moves size bytes from or to p through io (one read or write of at most n bytes),
// going on after interruptions; false when it ends early.
template <typename Byte, typename Io>
bool whole(Byte *p, size_t size, Io io)
{
    // io may move fewer bytes than asked, so p and size advance by n; EINTR is retried, and end of
    // input (0) or any other error gives false.
    while (size > 0) {
        const ssize_t n = io(p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool readAll(int fd, void *to, size_t size)
{
    return whole(static_cast<char *>(to), size, [fd](char *p, size_t n) { return ::read(fd, p, n); });
}

bool writeAll(int fd, const void *from, size_t size)
{
    return whole(static_cast<const char *>(from), size, [fd](const char *p, size_t n) {
        // A socket's peer gone is an error here, not a SIGPIPE.
        const ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
        // When fd is not a socket, such as a pipe, the same bytes go through write instead.
        return sent < 0 && errno == ENOTSOCK ? ::write(fd, p, n) : sent;
    });
}

void putText(std::string &frame, std::string_view text)
{
    // The length is written in the machine's byte order, which is the order readText reads it back
    // in.
    const auto size = static_cast<uint32_t>(text.size());
    frame.append(reinterpret_cast<const char *>(&size), sizeof size);
    frame.append(text);
}

bool readText(int fd, std::string &text)
{
    uint32_t size = 0;
    // The length is checked against kMaxText before resize, so one request can never make the
    // string larger than that.
    if (!readAll(fd, &size, sizeof size) || size > kMaxText)
        return false;
    text.resize(size);
    return readAll(fd, text.data(), size);
}

} // namespace

bool serve(int in, int out, HashCost cost)
{
    std::string password, hash;
    for (;;) {
        char op = 0;
        // Reading nothing before an op byte means input ended between requests, which is a clean
        // end.
        const ssize_t n = ::read(in, &op, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return true;
        // Both texts are read before the op is checked; an unknown op then ends the loop with
        // false.
        if (n < 0 || !readText(in, password) || !readText(in, hash))
            return false;
        std::string answer;
        if (op == static_cast<char>(Op::Hash)) {
            const std::string made = hashPassword(password, cost);
            answer.push_back(made.empty() ? 'E' : 'K');
            if (!made.empty())
                putText(answer, made);
        } else if (op == static_cast<char>(Op::Verify)) {
            const std::optional<bool> right = verifyPassword(hash, password);
            // nullopt gives 'E', true gives 'Y', false gives 'N'.
            answer.push_back(!right ? 'E' : *right ? 'Y' : 'N');
        } else {
            return false;
        }
        // The password is wiped before the answer is written, while the buffer is still reused for
        // the next request.
        sodium_memzero(password.data(), password.size());
        if (!writeAll(out, answer.data(), answer.size()))
            return false;
    }
}

bool exchange(int toHelper, int fromHelper, Op op, std::string_view password, std::string_view hash, Answer &answer)
{
    std::string frame(1, static_cast<char>(op));
    putText(frame, password);
    putText(frame, hash);
    const bool sent = writeAll(toHelper, frame.data(), frame.size());
    // The frame holds the password, so it is wiped whether or not the send succeeded.
    sodium_memzero(frame.data(), frame.size());
    char reply = 0;
    if (!sent || !readAll(fromHelper, &reply, 1))
        return false;
    // Reset only once a reply byte has arrived; a 'K' with no whole hash text behind it still
    // leaves ok set but returns false.
    answer = {};
    switch (reply) {
    case 'K':
        answer.ok = true;
        // Each reply must fit the op: 'K' only for Hash, 'Y' and 'N' only for Verify; 'E' fits
        // either.
        return op == Op::Hash && readText(fromHelper, answer.hash);
    case 'E':
        answer.failed = true;
        return true;
    case 'Y':
        answer.ok = true;
        return op == Op::Verify;
    case 'N':
        return op == Op::Verify;
    default:
        return false;
    }
}

} // namespace hasher
} // namespace vst::standins
