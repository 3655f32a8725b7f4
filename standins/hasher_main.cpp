// vestoria-hasher: makes and checks password hashes for vestoria-standins, which
// starts one of these for each of its hashing threads and speaks to it over its
// standard input and output (PasswordHash.h). It ends when its input ends, and
// with the thread that started it. With --light-hashes (only from a server started
// with --test-controls) its hashes take the least Argon2id allows.

#include "PasswordHash.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sodium.h>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    // The server passes kLightArgument when its tests asked for cheap hashes.
    auto cost = vst::standins::HashCost::Interactive;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], vst::standins::hasher::kLightArgument) != 0) {
            std::fprintf(stderr, "vestoria-hasher: unknown argument %s\n", argv[i]);
            return 2;
        }
        cost = vst::standins::HashCost::Light;
    }
    // A server gone before this line leaves its input ended, which ends this too.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // At the server's priority, not below it. The server runs only a few of these
    // (a quarter of its cores, HashGate::defaultSlots), which keeps the other cores
    // for its requests; a lower priority would also put every login behind all else
    // that a busy machine runs (on two cores shared with four busy processes, a hash
    // took 75-84 s at nice 10, 10-11 s at nice 0), while the client gives up after 30 s.
    if (sodium_init() < 0) {
        std::fprintf(stderr, "vestoria-hasher: libsodium cannot start\n");
        return 1;
    }
    return vst::standins::hasher::serve(STDIN_FILENO, STDOUT_FILENO, cost) ? 0 : 1;
}
