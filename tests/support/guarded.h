// Runs a step of a test under a recovery point of its own, as a run or
// start-up would: answers the code a return to the point carried, or 0 when
// the step finished. The point that was active before is active again after.
#ifndef OMBRIX_TESTS_GUARDED_H
#define OMBRIX_TESTS_GUARDED_H

#include <functional>

#include "core/recovery.h"

inline int RunUnderRecoveryPoint(const std::function<void()> &step)
{
    RecoveryContext point;
    RecoveryContext *volatile saved = State.RecoveryPoint;
    if (int code = ARM_RECOVERY_POINT(point)) {
        State.RecoveryPoint = saved;
        return code;
    }
    step();
    State.RecoveryPoint = saved;
    return 0;
}

#endif
