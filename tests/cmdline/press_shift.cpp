// Holds or lets go of the Shift key as a user would, through the system's
// input: `press_shift down` or `press_shift up`. GetKeyState in any program
// of the session then sees the key's new state.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandTail, int)
{
    bool down = lstrcmpiA(commandTail, "down") == 0;
    if (!down && lstrcmpiA(commandTail, "up") != 0)
        return 2;
    INPUT input;
    ZeroMemory(&input, sizeof input);
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = VK_SHIFT;
    input.ki.wScan = (WORD)MapVirtualKeyA(VK_SHIFT, 0);
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    return SendInput(1, &input, sizeof input) == 1 ? 0 : 1;
}
