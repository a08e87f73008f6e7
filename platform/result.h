/* result.h - why an engine call failed.
 *
 * Result is what the engine's internal calls return instead of 1 or 0: Ok, or the reason the
 * work stopped: OutOfMemory (a block could not be allocated or locked), BadInput (what was
 * handed in cannot be worked on), HostRefused (a host callback declined), Cancelled (the work
 * was called off). It tests true only when Ok and must not be ignored. ResultText gives a
 * reason as a short lower-case phrase for our hosts' messages. The host-facing entry points
 * keep their own return codes and texts.
 */
#ifndef VORTICA_RESULT_H
#define VORTICA_RESULT_H

#include <stdint.h>

struct [[nodiscard]] Result {
    enum Reason : int32_t { Ok = 0, OutOfMemory, BadInput, HostRefused, Cancelled };
    Reason reason;

    constexpr Result(Reason why) : reason(why) {}
    constexpr explicit operator bool() const { return reason == Ok; }
    constexpr bool operator==(Result other) const { return reason == other.reason; }
    constexpr bool operator!=(Result other) const { return reason != other.reason; }
};

/* Ok when the condition holds, else the reason given. */
constexpr Result OkOr(bool holds, Result::Reason otherwise) { return holds ? Result::Ok : otherwise; }

static inline const char *ResultText(Result result) {
    switch (result.reason) {
    case Result::Ok: return "done";
    case Result::OutOfMemory: return "out of memory";
    case Result::BadInput: return "the input cannot be used";
    case Result::HostRefused: return "the host refused";
    case Result::Cancelled: return "cancelled";
    }
    return "unknown failure";
}

#endif /* VORTICA_RESULT_H */
