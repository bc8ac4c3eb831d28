// The recovery point: arming, returning with a code, and nesting.
#include <gtest/gtest.h>

#include <cstring>

#include "core/messages.h"
#include "core/recovery.h"

namespace {

int StepsAfterFailure; // counts steps that must not run

[[noreturn]] void FailDeep(int code, int depth)
{
    if (depth > 0)
        FailDeep(code, depth - 1);
    ReturnToRecoveryPoint(code);
}

// Arms a point, fails `depth` calls down with `code`, and answers the code
// the arming routine received.
int ArmAndFail(int code, int depth)
{
    RecoveryContext point;
    RecoveryContext *volatile saved = State.RecoveryPoint;
    if (int received = ARM_RECOVERY_POINT(point)) {
        State.RecoveryPoint = saved;
        return received;
    }
    FailDeep(code, depth);
    StepsAfterFailure++;
    State.RecoveryPoint = saved;
    return 0;
}

TEST(RecoveryPoint, ReturnCarriesEachCodeAndSkipsTheRest)
{
    StepsAfterFailure = 0;
    EXPECT_EQ(ArmAndFail(RECOVERY_CANCELLED, 0), RECOVERY_CANCELLED);
    EXPECT_EQ(ArmAndFail(RECOVERY_ABORTED, 5), RECOVERY_ABORTED);
    EXPECT_EQ(StepsAfterFailure, 0);
}

// A run's point nested inside the start-up point: a return reaches only the
// inner one while it is armed, and the outer one again after it is given up.
TEST(RecoveryPoint, InnerPointGivenUpLeavesStartupPointActive)
{
    RecoveryContext startup;
    volatile int returnsToStartup = 0;
    volatile int phase = 0;
    if (int code = ARM_RECOVERY_POINT(startup)) {
        returnsToStartup = returnsToStartup + 1;
        EXPECT_EQ(code, RECOVERY_ABORTED);
        EXPECT_EQ(phase, 2);
    } else {
        phase = 1;
        EXPECT_EQ(ArmAndFail(RECOVERY_ABORTED, 3), RECOVERY_ABORTED);
        EXPECT_EQ(State.RecoveryPoint, &startup);
        phase = 2;
        AbortRun();
    }
    EXPECT_EQ(returnsToStartup, 1);
    State.RecoveryPoint = nullptr;
}

TEST(RecoveryPoint, ProductTexts)
{
    EXPECT_STREQ(TEXT_PRODUCT_TITLE, "Ombrix Self-Extractor");
    EXPECT_STREQ(TEXT_HEADER_CORRUPT, "Ombrix Self-Extractor header corrupt.  Possible "
                                      "cause:  bad disk or file transfer error");
}

} // namespace
