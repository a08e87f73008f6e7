/* allocation_failure.h - the test hook's countdown, shared by both platforms' memory calls.
 *
 * AllocationShouldFail() counts one allocation or reallocation against the countdown set by
 * PlatformFailAllocationAfter (platform.h) and answers whether this one is the one to fail.
 * One lock guards the countdown, so that with several threads allocating exactly the named
 * allocation fails and no other. Only the platform implementation files include this.
 */
#ifndef VORTICA_ALLOCATION_FAILURE_H
#define VORTICA_ALLOCATION_FAILURE_H

bool AllocationShouldFail();

#endif /* VORTICA_ALLOCATION_FAILURE_H */
