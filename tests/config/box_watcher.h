// Answers the message boxes that the code under test shows on its own
// thread: a watcher thread finds each box of this process, records its
// caption, text, icon and owner, and presses its first button.
#ifndef OMBRIX_TESTS_BOX_WATCHER_H
#define OMBRIX_TESTS_BOX_WATCHER_H

#include <windows.h>

#include <string>
#include <vector>

struct SeenBox {
    std::string caption;
    std::string text;
    bool errorIcon = false;
    bool owned = false;
};

class BoxWatcher {
public:
    BoxWatcher();
    ~BoxWatcher();
    // The boxes answered so far, taken out of the watcher.
    std::vector<SeenBox> Take();

private:
    static DWORD WINAPI Watch(LPVOID self);
    static BOOL CALLBACK Visit(HWND window, LPARAM self);
    HANDLE thread_ = nullptr;
    volatile LONG stop_ = 0;
    CRITICAL_SECTION lock_;
    std::vector<SeenBox> seen_;
    std::vector<HWND> answered_;
};

#endif
