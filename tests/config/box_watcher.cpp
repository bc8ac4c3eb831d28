#include "box_watcher.h"

#include <algorithm>

namespace {
const int MSGBOX_TEXT_ID = 0xFFFF;  // the message box's text control
const int MSGBOX_ICON_ID = 0x0440;  // the message box's icon control
const DWORD POLL_MILLISECONDS = 20;
const DWORD SETTLE_MILLISECONDS = 100;
} // namespace

BoxWatcher::BoxWatcher()
{
    InitializeCriticalSection(&lock_);
    thread_ = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
}

BoxWatcher::~BoxWatcher()
{
    InterlockedExchange(&stop_, 1);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    DeleteCriticalSection(&lock_);
}

std::vector<SeenBox> BoxWatcher::Take()
{
    EnterCriticalSection(&lock_);
    std::vector<SeenBox> taken;
    taken.swap(seen_);
    LeaveCriticalSection(&lock_);
    return taken;
}

BOOL CALLBACK BoxWatcher::Visit(HWND window, LPARAM self)
{
    BoxWatcher *watcher = reinterpret_cast<BoxWatcher *>(self);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    if (process != GetCurrentProcessId() || lstrcmpA(className, "#32770") != 0 ||
        !IsWindowVisible(window) || GetDlgItem(window, MSGBOX_TEXT_ID) == nullptr)
        return TRUE;
    if (std::find(watcher->answered_.begin(), watcher->answered_.end(), window) !=
        watcher->answered_.end())
        return TRUE;
    Sleep(SETTLE_MILLISECONDS);
    SeenBox box;
    char text[1024] = "";
    GetWindowTextA(window, text, sizeof text);
    box.caption = text;
    GetDlgItemTextA(window, MSGBOX_TEXT_ID, text, sizeof text);
    box.text = text;
    HICON icon = (HICON)SendDlgItemMessageA(window, MSGBOX_ICON_ID, STM_GETICON, 0, 0);
    box.errorIcon = icon != nullptr && icon == LoadIconA(nullptr, (LPCSTR)IDI_HAND);
    box.owned = GetWindow(window, GW_OWNER) != nullptr;
    watcher->answered_.push_back(window);
    EnterCriticalSection(&watcher->lock_);
    watcher->seen_.push_back(box);
    LeaveCriticalSection(&watcher->lock_);
    PostMessageA(window, WM_COMMAND, IDOK, 0);
    return TRUE;
}

DWORD WINAPI BoxWatcher::Watch(LPVOID self)
{
    BoxWatcher *watcher = static_cast<BoxWatcher *>(self);
    while (!watcher->stop_) {
        EnumWindows(Visit, reinterpret_cast<LPARAM>(watcher));
        Sleep(POLL_MILLISECONDS);
    }
    return 0;
}
