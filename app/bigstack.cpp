#include "app/bigstack.h"

#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace {
constexpr rlim_t kWanted = rlim_t(1) << 30; // 1 GiB, only as much as is used is ever taken
constexpr const char* kMarker = "TAVISK_STACK_RAISED";
} // namespace

void EnsureLargeStack(char** argv) {
    if (std::getenv(kMarker)) { // started again already; programs we start need not know
        ::unsetenv(kMarker);
        return;
    }
    rlimit limit;
    if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= kWanted)
        return;
    rlim_t target =
        (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= kWanted) ? kWanted : limit.rlim_max;
    if (target <= limit.rlim_cur)
        return;
    limit.rlim_cur = target;
    if (::setrlimit(RLIMIT_STACK, &limit) != 0)
        return;
    ::setenv(kMarker, "1", 1);
    ::execv("/proc/self/exe", argv); // returns only if the restart failed: go on as we are
}
