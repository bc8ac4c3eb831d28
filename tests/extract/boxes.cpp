// Message boxes of a test program, answered and recorded inside it.
#include "boxes.h"

#include <windows.h>

enum {
    BOX_TEXT_ID = 0xFFFF, // the text control of a message box
};

BoxRecorder Boxes;

static HHOOK BoxHook;
static HWND LastBox;

static LRESULT CALLBACK WatchBoxes(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_DESTROYWND && (HWND)wParam == LastBox)
        LastBox = NULL; // a later box may get the same handle
    if (code == HCBT_ACTIVATE) {
        HWND box = (HWND)wParam;
        char className[64] = "";
        GetClassNameA(box, className, sizeof className);
        if (box != LastBox && lstrcmpA(className, "#32770") == 0) {
            LastBox = box;
            char text[2048] = "";
            char caption[256] = "";
            GetDlgItemTextA(box, BOX_TEXT_ID, text, sizeof text);
            GetWindowTextA(box, caption, sizeof caption);
            std::vector<int> buttons;
            for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO})
                if (GetDlgItem(box, id) != NULL)
                    buttons.push_back(id);
            Boxes.Texts.push_back(text);
            Boxes.Captions.push_back(caption);
            Boxes.Buttons.push_back(buttons);
            int answer = IDOK;
            if (!Boxes.Answers.empty()) {
                answer = Boxes.Answers.front();
                Boxes.Answers.pop_front();
            }
            PostMessageA(box, WM_COMMAND, answer, 0);
        }
    }
    return CallNextHookEx(BoxHook, code, wParam, lParam);
}

void BoxRecorder::Start()
{
    Texts.clear();
    Captions.clear();
    Buttons.clear();
    Answers.clear();
    LastBox = NULL;
    BoxHook = SetWindowsHookExA(WH_CBT, WatchBoxes, NULL, GetCurrentThreadId());
}

void BoxRecorder::Stop()
{
    UnhookWindowsHookEx(BoxHook);
    BoxHook = NULL;
}

