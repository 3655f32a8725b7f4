// vestoria-hasher: makes and checks password hashes for vestoria-standins, which
// starts one of these for each of its hashing threads and speaks to it over its
// standard input and output (PasswordHash.h). It ends when its input ends, and
// with the thread that started it.

#include "PasswordHash.h"

#include <csignal>
#include <cstdio>
#include <sodium.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

int main()
{
    // A server gone before this line leaves its input ended, which ends this too.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Below the server's threads that answer requests.
    ::setpriority(PRIO_PROCESS, 0, 10);
    if (sodium_init() < 0) {
        std::fprintf(stderr, "vestoria-hasher: libsodium cannot start\n");
        return 1;
    }
    return vst::standins::hasher::serve(STDIN_FILENO, STDOUT_FILENO) ? 0 : 1;
}
