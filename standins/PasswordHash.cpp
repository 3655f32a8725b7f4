#include "PasswordHash.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vst::standins {

std::string hashPassword(std::string_view password)
{
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    return out;
}

std::optional<bool> verifyPassword(const std::string &hash, std::string_view password)
{
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    errno = 0;
    if (crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0)
        return true;
    // A wrong password and a hash that cannot be read both end here; only a hash
    // that found no memory was not checked.
    if (errno == ENOMEM)
        return std::nullopt;
    return false;
}

namespace hasher {
namespace {

// Moves size bytes from or to p through io (one read or write of at most n bytes),
// going on after interruptions; false when it ends early.
template <typename Byte, typename Io>
bool whole(Byte *p, size_t size, Io io)
{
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
        return sent < 0 && errno == ENOTSOCK ? ::write(fd, p, n) : sent;
    });
}

void putText(std::string &frame, std::string_view text)
{
    const auto size = static_cast<uint32_t>(text.size());
    frame.append(reinterpret_cast<const char *>(&size), sizeof size);
    frame.append(text);
}

bool readText(int fd, std::string &text)
{
    uint32_t size = 0;
    if (!readAll(fd, &size, sizeof size) || size > kMaxText)
        return false;
    text.resize(size);
    return readAll(fd, text.data(), size);
}

} // namespace

bool serve(int in, int out)
{
    std::string password, hash;
    for (;;) {
        char op = 0;
        const ssize_t n = ::read(in, &op, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return true;
        if (n < 0 || !readText(in, password) || !readText(in, hash))
            return false;
        std::string answer;
        if (op == static_cast<char>(Op::Hash)) {
            const std::string made = hashPassword(password);
            answer.push_back(made.empty() ? 'E' : 'K');
            if (!made.empty())
                putText(answer, made);
        } else if (op == static_cast<char>(Op::Verify)) {
            const std::optional<bool> right = verifyPassword(hash, password);
            answer.push_back(!right ? 'E' : *right ? 'Y' : 'N');
        } else {
            return false;
        }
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
    sodium_memzero(frame.data(), frame.size());
    char reply = 0;
    if (!sent || !readAll(fromHelper, &reply, 1))
        return false;
    answer = {};
    switch (reply) {
    case 'K':
        answer.ok = true;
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
