// Message boxes of a test program, answered and recorded inside it: a CBT
// hook on the thread sees each box as it is activated, reads its text and
// buttons, and posts the answer queued for it.
#ifndef OMBRIX_TESTS_EXTRACT_BOXES_H
#define OMBRIX_TESTS_EXTRACT_BOXES_H

#include <deque>
#include <string>
#include <vector>

// Answers every message box the test program shows, in order, and records
// its text. A box with no answer queued gets IDOK.
struct BoxRecorder {
    std::vector<std::string> Texts;
    std::vector<std::string> Captions;
    std::vector<std::vector<int>> Buttons; // the buttons each box had
    std::deque<int> Answers;
    void Start();
    void Stop();
};
extern BoxRecorder Boxes;

#endif
