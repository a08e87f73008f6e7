// The allocation-failure countdown of the test hooks, one for both platforms.
#include "platform/allocation_failure.h"

#include <mutex>

#include "platform/platform.h"

namespace {
std::mutex g_mutex;
// Allocations still to pass before one fails; negative means off. Set to 2, two pass and the third
// fails.
long g_failCountdown = -1;
}  // namespace

bool AllocationShouldFail() {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (g_failCountdown < 0) return false;
    if (g_failCountdown == 0) {
        // Disarms the countdown, so one setting fails a single allocation and later ones pass.
        g_failCountdown = -1;
        return true;
    }
    --g_failCountdown;
    return false;
}

void PlatformFailAllocationAfter(long allocations) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_failCountdown = allocations;
}

int PlatformFailurePending(void) {
    std::lock_guard<std::mutex> guard(g_mutex);
    // Zero still counts as pending, since the next counted allocation is the one to fail.
    return g_failCountdown >= 0;
}
