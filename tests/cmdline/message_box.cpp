// Test helpers: the message table and a watcher for message boxes.
#include "test_support.h"

#include <atomic>
#include <thread>

#include <windows.h>

#include "core/messages.h"
#include "core/recovery.h"
#include "core/state.h"

namespace {

const int STATIC_TEXT_ID = 0xFFFF; // the text control of a message box
const int POLL_MILLISECONDS = 20;

} // namespace

void LoadMessagesOnce()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    // The table is unpacked through the decoder's window and buffers, as at
    // set-up.
    if (State.DecodeWindow == nullptr)
        State.DecodeWindow = (BYTE *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, SIZE_WINDOW_BLOCK);
    if (State.InputBuffer == nullptr)
        State.InputBuffer = (BYTE *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, SIZE_IO_BUFFER);
    if (State.OutputChunk == nullptr)
        State.OutputChunk = (BYTE *)GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, SIZE_IO_BUFFER);
    LoadMessageTable();
}

ShownBoxes WatchBoxes(const std::function<void()> &action)
{
    ShownBoxes shown;
    std::atomic<bool> actionDone{false};
    std::thread watcher([&] {
        // Watches while the action runs, and a little longer for a box
        // that a separate process might still raise.
        int graceLeft = 10;
        while (graceLeft > 0) {
            if (actionDone)
                graceLeft--;
            HWND box = FindWindowA("#32770", TEXT_PRODUCT_TITLE);
            if (box != NULL && IsWindowVisible(box) && shown.count < 4) {
                char text[1024] = "";
                GetDlgItemTextA(box, STATIC_TEXT_ID, text, sizeof text);
                shown.texts[shown.count++] = text;
                SendMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                while (IsWindow(box))
                    Sleep(POLL_MILLISECONDS);
            }
            Sleep(POLL_MILLISECONDS);
        }
    });
    action();
    actionDone = true;
    watcher.join();
    return shown;
}
