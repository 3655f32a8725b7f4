#pragma once

#include <optional>
#include <string>
#include <string_view>

// Password hashes (Argon2id, libsodium's interactive limits), made in the server or
// in its helper program, vestoria-hasher, which the server speaks to over a socket.
namespace vst::standins {

// What a new hash costs. Interactive: libsodium's interactive limits (64 MB and two
// passes), for every real run. Light: the least Argon2id takes (8 KB, one pass), for
// servers started with --test-controls whose tests spend their time in hashes they
// do not test. A hash keeps its parameters, so a check costs what its hash cost.
enum class HashCost { Interactive, Light };

// A salted slow hash in its own text form; empty when it could not be made.
std::string hashPassword(std::string_view password, HashCost cost = HashCost::Interactive);
// Whether the password is the hash's; none when it could not be checked (no memory
// for the hash). A hash that is no hash of ours is never the password's.
std::optional<bool> verifyPassword(const std::string &hash, std::string_view password);

namespace hasher {

// A request is one byte, 'H' (hash the password) or 'V' (check the password against
// the hash), then the password and the hash (empty for 'H'), each as a 32-bit
// length in the machine's order and its bytes. The answer is one byte: 'K' and the
// hash text as a length and bytes, 'Y' or 'N' (right or wrong password), or 'E' (the
// hash could not be made, or the password not checked). Neither text may pass
// kMaxText bytes.
constexpr unsigned kMaxText = 64 * 1024;

enum class Op : char { Hash = 'H', Verify = 'V' };
struct Answer {
    bool ok = false;     // the hash was made, or the password is right
    bool failed = false; // 'E'
    std::string hash;    // with Op::Hash
};

// The helper's argument that makes its hashes HashCost::Light.
constexpr const char *kLightArgument = "--light-hashes";

// The helper's side: answers requests from in on out until in ends, its hashes made
// at cost. False when it ended on a request it could not read.
bool serve(int in, int out, HashCost cost = HashCost::Interactive);

// The server's side: one exchange. False when the helper could not be reached or
// gave no whole answer (it died, say). Texts over kMaxText must not be asked for.
bool exchange(int toHelper, int fromHelper, Op op, std::string_view password, std::string_view hash, Answer &answer);

} // namespace hasher
} // namespace vst::standins
