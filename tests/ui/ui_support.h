// Helpers of the user interface tests: the main dialog's template as the
// program stores it, a dialog made from it, and an answerer for message boxes.
#ifndef OMBRIX_TESTS_UI_SUPPORT_H
#define OMBRIX_TESTS_UI_SUPPORT_H

#include <windows.h>

#include <string>
#include <vector>

// Unpacks the program's message table once for the test program.
void LoadMessagesOnce();

// The main dialog's template, built here item by item.
std::vector<WORD> BuildMainDialogTemplate();

// Registers the meter class once for the test program.
void RegisterMeterOnce();

// A modeless main dialog made from the stored template, with State prepared for it
// by the caller; destroyed by DestroyMainDialog.
HWND CreateMainDialog();
void DestroyMainDialog(HWND dialog);

// Dispatches the waiting messages of this thread.
void PumpMessages();

// Resets the fields of State that the tests use.
void ResetUiState();

// Watches from a thread of its own for message boxes of this process (a
// "#32770" window captioned `caption`), records their texts and presses
// `button` in each.
class BoxAnswerer {
public:
    BoxAnswerer(int button, const char *caption = "Ombrix Self-Extractor");
    ~BoxAnswerer();
    std::vector<std::string> Texts();
    // Also records, for each box, whether `window` was visible while it was up.
    void Probe(HWND window) { ProbeWindow = window; }
    std::vector<bool> ProbeVisible();

private:
    static DWORD WINAPI Watch(void *self);
    int Button;
    std::string Caption;
    HANDLE Thread;
    volatile LONG Stop;
    CRITICAL_SECTION Lock;
    std::vector<std::string> Seen;
    HWND volatile ProbeWindow = NULL;
    std::vector<bool> Visible;
};

#endif
