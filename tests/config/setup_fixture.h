// Helpers of the set-up tests: a recovery point around the code under test,
// the buffers that start-up would have made, and files of the build tree.
#ifndef OMBRIX_TESTS_SETUP_FIXTURE_H
#define OMBRIX_TESTS_SETUP_FIXTURE_H

#include <functional>
#include <string>

#include "core/state.h"

struct SetupOutcome {
    bool failed = false; // returned to the recovery point
    int code = 0;        // the code it carried
};

// Runs `body` with a recovery point armed around it.
SetupOutcome RunGuarded(const std::function<void()> &body);

// The blocks that RunProgram makes before set-up, made once.
void PrepareStartupBlocks();

// A file of the Windows build tree (OMBRIX_WIN_BUILD), whole.
std::string ReadBuildFile(const std::string &relative);

#endif
