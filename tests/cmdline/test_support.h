// Helpers of the command-line and help tests: the loaded message table, and
// reading the message boxes that a routine shows.
#ifndef OMBRIX_TESTS_CMDLINE_SUPPORT_H
#define OMBRIX_TESTS_CMDLINE_SUPPORT_H

#include <functional>
#include <string>

// Loads the program's message table once, as set-up does.
void LoadMessagesOnce();

// What one action showed: the text of each product box that appeared while it
// ran (each answered with OK), in order.
struct ShownBoxes {
    std::string texts[4];
    int count = 0;
};

// Runs `action` on this thread while a watcher reads and answers every box
// titled with the product title. The watcher looks for
// boxes: while the action runs and a short while after it.
ShownBoxes WatchBoxes(const std::function<void()> &action);

#endif
