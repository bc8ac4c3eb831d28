// uidriver: a Win32 console program that drives the extractor's windows for
// the end-to-end tests. It runs in the same Wine prefix as the program under
// test and reads one command per line from stdin; every command gets one
// line of JSON on stdout.
//
// A command line is the command's name and then NAME=VALUE fields, all
// separated by tabs. Values are UTF-8; a backslash escapes \\, \t, \n, \r.
// Window handles travel as decimal numbers. Texts are read and written
// through the wide-character calls, so the answers are Unicode whatever the
// ANSI code page of the session.
//
//   start     cmdline= [program=] [cwd=] [env=NAME=VALUE\nNAME=VALUE...]
//                                 start a program; it becomes the current one.
//                                 program= names the file when the command
//                                 line does not (an odd first word)
//   wait_window [caption=] [match=exact|substring] [class=] [msgbox=1]
//             [new=1] [any=1] [timeout=ms]
//                                 a visible top-level window of the current
//                                 process (any process with any=1)
//   windows   [any=1]             the top-level windows of the process
//   controls  hwnd=               the child controls of a window
//   text      hwnd=               a window's text; for a message box also its
//                                 message text, icon and owner
//   icon      hwnd=               the icon of a message box
//   owner     hwnd=               GetWindow(GW_OWNER)
//   rect      hwnd=               window rectangle, and the screen size
//   screen                        the screen size
//   set_text  hwnd= [id=] text=   set an edit control's (or any window's) text
//   press     hwnd= [text=] [id=] [how=click|command]
//                                 press a button of a dialog, by text or id
//   keys      hwnd= keys=         post keys to the focused control of the
//                                 window's thread: names in braces ({ENTER},
//                                 {ESC}, {TAB}, {SPACE}, {UP}, {DOWN},
//                                 {LEFT}, {RIGHT}, {F1}, {F4}, {ALT+x},
//                                 {ALT+F4}), else chars
//   click     hwnd= [x= y=] [how=post|mouse]
//                                 click inside a window (client coordinates;
//                                 the middle when none are given)
//   exists    hwnd=               whether a window still exists
//   close     hwnd= [how=message|sysmenu]
//                                 post WM_CLOSE, or the system menu's Close
//                                 (WM_SYSCOMMAND SC_CLOSE)
//   wait_exit [timeout=ms]        wait for the current process to end
//   kill                          end the current process
//   quit                          end the driver
//
// Started as `uidriver.exe --box STYLE TEXT CAPTION` it shows one message box
// instead and ends with the answer: a known program for the driver's tests.
// `uidriver.exe --probe [DRIVE]` tells what a program would see of the
// session: Windows version, code pages, a drive's type and label, the font
// of the caption buttons.
#include <windows.h>
#include <shellapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

const DWORD POLL_INTERVAL_MS = 50;
const DWORD DEFAULT_TIMEOUT_MS = 10000;
const UINT SEND_TIMEOUT_MS = 2000;
const int MESSAGE_BOX_TEXT_ID = 0xFFFF; // the static text of a message box
const int TEXT_LIMIT = 8192;

// ---- strings ------------------------------------------------------------

std::wstring Widen(const std::string &text)
{
    if (text.empty())
        return std::wstring();
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), NULL, 0);
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &wide[0], length);
    return wide;
}

std::string Narrow(const std::wstring &text)
{
    if (text.empty())
        return std::string();
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), NULL, 0,
                                     NULL, NULL);
    std::string narrow(length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &narrow[0], length, NULL,
                        NULL);
    return narrow;
}

// A JSON answer, built field by field.
class Answer {
  public:
    Answer() : body_("{\"ok\":true") {}
    void Fail(const std::string &message)
    {
        body_ = "{\"ok\":false";
        String("error", message);
    }
    void String(const char *name, const std::string &value)
    {
        Key(name);
        Quote(value);
    }
    void WideString(const char *name, const std::wstring &value) { String(name, Narrow(value)); }
    void Number(const char *name, long long value)
    {
        Key(name);
        body_ += std::to_string(value);
    }
    void Bool(const char *name, bool value)
    {
        Key(name);
        body_ += value ? "true" : "false";
    }
    void Raw(const char *name, const std::string &json)
    {
        Key(name);
        body_ += json;
    }
    std::string Finish() const { return body_ + "}"; }

    static std::string QuoteText(const std::string &value)
    {
        Answer scratch;
        scratch.body_.clear();
        scratch.Quote(value);
        return scratch.body_;
    }

  private:
    void Key(const char *name)
    {
        body_ += ",\"";
        body_ += name;
        body_ += "\":";
    }
    void Quote(const std::string &value)
    {
        body_ += '"';
        for (unsigned char c : value) {
            if (c == '"' || c == '\\') {
                body_ += '\\';
                body_ += (char)c;
            } else if (c < 0x20) {
                char escaped[8];
                snprintf(escaped, sizeof escaped, "\\u%04x", c);
                body_ += escaped;
            } else {
                body_ += (char)c;
            }
        }
        body_ += '"';
    }
    std::string body_;
};

// ---- commands -----------------------------------------------------------

struct Command {
    std::string name;
    std::vector<std::pair<std::string, std::string>> fields;

    bool Has(const char *key) const
    {
        for (const auto &field : fields)
            if (field.first == key)
                return true;
        return false;
    }
    std::string Get(const char *key, const std::string &fallback = std::string()) const
    {
        for (const auto &field : fields)
            if (field.first == key)
                return field.second;
        return fallback;
    }
    long long Number(const char *key, long long fallback) const
    {
        std::string value = Get(key);
        return value.empty() ? fallback : strtoll(value.c_str(), NULL, 0);
    }
    bool Flag(const char *key) const
    {
        std::string value = Get(key);
        return !value.empty() && value != "0";
    }
};

std::string Unescape(const std::string &text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            plain += text[i];
            continue;
        }
        char next = text[++i];
        plain += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return plain;
}

Command ParseCommand(const std::string &line)
{
    Command command;
    size_t start = 0;
    bool first = true;
    while (start <= line.size()) {
        size_t end = line.find('\t', start);
        if (end == std::string::npos)
            end = line.size();
        std::string part = line.substr(start, end - start);
        if (first) {
            command.name = part;
            first = false;
        } else if (!part.empty()) {
            size_t equals = part.find('=');
            if (equals == std::string::npos)
                command.fields.emplace_back(part, "1");
            else
                command.fields.emplace_back(part.substr(0, equals),
                                            Unescape(part.substr(equals + 1)));
        }
        start = end + 1;
    }
    return command;
}

// ---- the process under test ---------------------------------------------

struct Process {
    HANDLE handle = NULL;
    DWORD id = 0;
};
Process Current;
std::vector<HWND> SeenWindows; // windows already handed out by wait_window

HWND ToWindow(const Command &command, const char *key = "hwnd")
{
    return (HWND)(UINT_PTR)command.Number(key, 0);
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = {0};
    GetClassNameW(window, name, 256);
    return name;
}

// How long a message sent to the program under test may take: two seconds,
// times OMBRIX_TIME_SCALE on an emulated machine, where everything runs that
// many times slower. The sends don't ask to give up on a "hung" program:
// Wine counts a thread as hung when it hasn't fetched a message for five
// seconds, which a dialog that is still starting up on a slow machine can be,
// and the send would then fail at once instead of waiting its time.
UINT SendTimeoutMs()
{
    static UINT ms = 0;
    if (ms == 0) {
        char scale[32] = "";
        double factor = 1;
        if (GetEnvironmentVariableA("OMBRIX_TIME_SCALE", scale, sizeof scale) > 0 &&
            atof(scale) >= 1)
            factor = atof(scale);
        ms = (UINT)(SEND_TIMEOUT_MS * factor);
    }
    return ms;
}

// A window's text. Edit controls keep theirs outside the window's caption,
// so the window is asked first (with a time limit: a hung program must not
// hang the driver), and the caption is the fallback.
std::wstring TextOf(HWND window)
{
    std::vector<wchar_t> buffer(TEXT_LIMIT, 0);
    DWORD_PTR copied = 0;
    if (SendMessageTimeoutW(window, WM_GETTEXT, TEXT_LIMIT, (LPARAM)buffer.data(),
                            SMTO_NORMAL, SendTimeoutMs(), &copied))
        return std::wstring(buffer.data(), copied);
    int length = GetWindowTextW(window, buffer.data(), TEXT_LIMIT);
    return std::wstring(buffer.data(), length > 0 ? length : 0);
}

bool IsMessageBox(HWND window)
{
    return ClassOf(window) == L"#32770" && GetDlgItem(window, MESSAGE_BOX_TEXT_ID) != NULL;
}

std::string RectJson(const RECT &rect)
{
    char text[128];
    snprintf(text, sizeof text, "{\"left\":%ld,\"top\":%ld,\"right\":%ld,\"bottom\":%ld}",
             rect.left, rect.top, rect.right, rect.bottom);
    return text;
}

struct WindowFilter {
    DWORD processId; // 0: any process
    std::vector<HWND> found;
};

BOOL CALLBACK CollectTopWindow(HWND window, LPARAM parameter)
{
    WindowFilter *filter = (WindowFilter *)parameter;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (filter->processId == 0 ? owner != GetCurrentProcessId() : owner == filter->processId)
        filter->found.push_back(window);
    return TRUE;
}

std::vector<HWND> TopWindows(bool anyProcess)
{
    WindowFilter filter = {anyProcess ? 0 : Current.id, {}};
    if (!anyProcess && Current.id == 0)
        return filter.found;
    EnumWindows(CollectTopWindow, (LPARAM)&filter);
    return filter.found;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM parameter)
{
    ((std::vector<HWND> *)parameter)->push_back(window);
    return TRUE;
}

std::vector<HWND> Children(HWND parent)
{
    std::vector<HWND> children;
    EnumChildWindows(parent, CollectChild, (LPARAM)&children);
    return children;
}

std::string WindowJson(HWND window)
{
    Answer entry;
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(window, &rect);
    entry.Number("hwnd", (long long)(UINT_PTR)window);
    entry.WideString("class", ClassOf(window));
    entry.Number("id", GetDlgCtrlID(window));
    entry.WideString("text", TextOf(window));
    entry.Number("style", (long long)(DWORD)GetWindowLongW(window, GWL_STYLE));
    entry.Bool("visible", IsWindowVisible(window) != 0);
    entry.Bool("enabled", IsWindowEnabled(window) != 0);
    entry.Raw("rect", RectJson(rect));
    std::string json = entry.Finish();
    return "{" + json.substr(json.find(',') + 1); // drop the "ok" field
}

// ---- icons --------------------------------------------------------------

// The 32-bit pixels of `bitmap`, top row first; releases the bitmap, the
// memory DC and the screen DC it was drawn with.
std::vector<DWORD> TakePixels(HDC screen, HDC memory, HBITMAP bitmap, int width, int height)
{
    std::vector<DWORD> pixels((size_t)width * height, 0);
    BITMAPINFO info;
    ZeroMemory(&info, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    GetDIBits(memory, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(NULL, screen);
    return pixels;
}

// The pixels of a screen rectangle, as 32-bit values.
std::vector<DWORD> ScreenPixels(const RECT &rect)
{
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(NULL);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, old);
    return TakePixels(screen, memory, bitmap, width, height);
}

// The pixels of an icon drawn over a background colour.
std::vector<DWORD> IconPixels(HICON icon, int width, int height, DWORD background)
{
    HDC screen = GetDC(NULL);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT all = {0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF,
                                        background & 0xFF));
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    DrawIconEx(memory, 0, 0, icon, width, height, 0, NULL, DI_NORMAL);
    SelectObject(memory, old);
    return TakePixels(screen, memory, bitmap, width, height);
}

// Which system icon the icon control ICONCONTROL shows on the screen, by
// its pixels; "other" when none does.
const char *ShownSystemIcon(HWND iconControl)
{
    static const struct {
        WORD resource;
        const char *name;
    } SYSTEM_ICONS[] = {
        {32513, "hand"},        // IDI_HAND
        {32516, "asterisk"},    // IDI_ASTERISK
        {32514, "question"},    // IDI_QUESTION
        {32515, "exclamation"}, // IDI_EXCLAMATION
    };
    RECT rect;
    GetWindowRect(iconControl, &rect);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return "other";
    std::vector<DWORD> shown = ScreenPixels(rect);
    DWORD background = shown[0] & 0xFFFFFF;
    const char *best = "other";
    size_t bestDifferences = shown.size() / 20 + 1; // at most 5% of the pixels
    for (const auto &known : SYSTEM_ICONS) {
        std::vector<DWORD> drawn = IconPixels(LoadIconW(NULL, MAKEINTRESOURCEW(known.resource)),
                                              width, height, background);
        size_t differences = 0;
        for (size_t i = 0; i < shown.size(); i++)
            if ((shown[i] & 0xFFFFFF) != (drawn[i] & 0xFFFFFF))
                differences++;
        if (differences < bestDifferences) {
            bestDifferences = differences;
            best = known.name;
        }
    }
    return best;
}

// Which of the system's message-box icons a message box shows: "hand",
// "asterisk", "question", "exclamation", "none" or "other".
//
// Icon handles can't be compared across processes under Wine (each process
// loads its own copy of a system icon, and GetIconInfo refuses another
// process's icon), so the icon control's pixels on the screen are compared
// with each system icon drawn here over the same background.
std::string MessageBoxIcon(HWND box)
{
    HWND iconControl = NULL;
    for (HWND child : Children(box)) {
        std::wstring name = ClassOf(child);
        if (name != L"Static" && name != L"STATIC")
            continue;
        DWORD style = (DWORD)GetWindowLongW(child, GWL_STYLE);
        if ((style & SS_TYPEMASK) != SS_ICON || !IsWindowVisible(child))
            continue;
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutW(child, STM_GETICON, 0, 0, SMTO_NORMAL, SendTimeoutMs(),
                                &answer) &&
            answer != 0) {
            iconControl = child;
            break;
        }
    }
    if (iconControl == NULL)
        return "none";
    // A box that has just appeared may not have painted its icon yet (on a
    // slow machine, for a while): until the time of a send runs out, only a
    // system icon counts as an answer.
    DWORD start = GetTickCount();
    for (;;) {
        const char *shown = ShownSystemIcon(iconControl);
        if (strcmp(shown, "other") != 0 || GetTickCount() - start >= SendTimeoutMs())
            return shown;
        Sleep(POLL_INTERVAL_MS);
    }
}

// ---- keys ---------------------------------------------------------------

struct KeyName {
    const char *name;
    WORD key;
    wchar_t character; // sent as WM_CHAR too, as TranslateMessage would
};
const KeyName KEY_NAMES[] = {
    {"ENTER", VK_RETURN, L'\r'}, {"ESC", VK_ESCAPE, 0x1B}, {"TAB", VK_TAB, L'\t'},
    {"SPACE", VK_SPACE, L' '},   {"BACKSPACE", VK_BACK, 8}, {"DELETE", VK_DELETE, 0},
    {"UP", VK_UP, 0},            {"DOWN", VK_DOWN, 0},      {"LEFT", VK_LEFT, 0},
    {"RIGHT", VK_RIGHT, 0},      {"HOME", VK_HOME, 0},      {"END", VK_END, 0},
    {"F1", VK_F1, 0},            {"F4", VK_F4, 0},
};

HWND FocusOf(HWND window)
{
    GUITHREADINFO info;
    info.cbSize = sizeof info;
    DWORD thread = GetWindowThreadProcessId(window, NULL);
    if (GetGUIThreadInfo(thread, &info) && info.hwndFocus != NULL)
        return info.hwndFocus;
    return window;
}

void PostKey(HWND target, WORD key, wchar_t character, bool alt)
{
    UINT scan = MapVirtualKeyW(key, 0);
    LPARAM down = 1 | (scan << 16) | (alt ? (1 << 29) : 0);
    LPARAM up = down | (1u << 30) | (1u << 31);
    PostMessageW(target, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, down);
    if (character != 0)
        PostMessageW(target, alt ? WM_SYSCHAR : WM_CHAR, character, down);
    PostMessageW(target, alt ? WM_SYSKEYUP : WM_KEYUP, key, up);
}

bool PostKeys(HWND window, const std::wstring &keys, std::string &problem)
{
    HWND target = FocusOf(window);
    for (size_t i = 0; i < keys.size(); i++) {
        if (keys[i] != L'{') {
            // A printable character goes as the character alone: a key-down
            // would be turned into a second copy of it by the target's own
            // TranslateMessage, and without the shift state at that.
            PostMessageW(target, WM_CHAR, keys[i], 1);
            continue;
        }
        size_t close = keys.find(L'}', i);
        if (close == std::wstring::npos) {
            problem = "unclosed key name";
            return false;
        }
        std::string name = Narrow(keys.substr(i + 1, close - i - 1));
        i = close;
        if (name.size() == 5 && name.compare(0, 4, "ALT+") == 0) {
            wchar_t letter = (wchar_t)toupper((unsigned char)name[4]);
            PostKey(target, (WORD)letter, (wchar_t)tolower(letter), true);
            continue;
        }
        bool alt = name.compare(0, 4, "ALT+") == 0; // Alt with a named key
        if (alt)
            name.erase(0, 4);
        const KeyName *found = NULL;
        for (const auto &known : KEY_NAMES)
            if (name == known.name)
                found = &known;
        if (found == NULL) {
            problem = "unknown key " + name;
            return false;
        }
        PostKey(target, found->key, alt ? 0 : found->character, alt);
    }
    return true;
}

// ---- handlers -----------------------------------------------------------

bool CaptionMatches(const std::wstring &text, const std::wstring &wanted, bool substring)
{
    return substring ? text.find(wanted) != std::wstring::npos : text == wanted;
}

bool WasSeen(HWND window)
{
    for (HWND seen : SeenWindows)
        if (seen == window)
            return true;
    return false;
}

void OnStart(const Command &command, Answer &answer)
{
    std::wstring line = Widen(command.Get("cmdline"));
    std::wstring program = Widen(command.Get("program"));
    std::wstring folder = Widen(command.Get("cwd"));
    std::vector<wchar_t> environment;
    if (command.Has("env")) {
        // The driver's own environment with the additions in front: the first
        // definition of a name wins for GetEnvironmentVariable.
        std::wstring additions = Widen(command.Get("env"));
        size_t start = 0;
        while (start < additions.size()) {
            size_t end = additions.find(L'\n', start);
            if (end == std::wstring::npos)
                end = additions.size();
            environment.insert(environment.end(), additions.begin() + start,
                               additions.begin() + end);
            environment.push_back(0);
            start = end + 1;
        }
        wchar_t *own = GetEnvironmentStringsW();
        for (wchar_t *entry = own; *entry != 0; entry += wcslen(entry) + 1)
            environment.insert(environment.end(), entry, entry + wcslen(entry) + 1);
        FreeEnvironmentStringsW(own);
        environment.push_back(0);
    }
    std::vector<wchar_t> writable(line.begin(), line.end());
    writable.push_back(0);
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started;
    if (!CreateProcessW(program.empty() ? NULL : program.c_str(), writable.data(), NULL, NULL, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        environment.empty() ? NULL : environment.data(),
                        folder.empty() ? NULL : folder.c_str(), &startup, &started)) {
        answer.Fail("CreateProcess failed, error " + std::to_string(GetLastError()));
        return;
    }
    CloseHandle(started.hThread);
    if (Current.handle != NULL)
        CloseHandle(Current.handle);
    Current.handle = started.hProcess;
    Current.id = started.dwProcessId;
    SeenWindows.clear();
    answer.Number("pid", started.dwProcessId);
}

void OnWaitWindow(const Command &command, Answer &answer)
{
    std::wstring caption = Widen(command.Get("caption"));
    bool byCaption = command.Has("caption");
    bool substring = command.Get("match") == "substring";
    std::wstring className = Widen(command.Get("class"));
    bool messageBox = command.Flag("msgbox");
    bool onlyNew = command.Flag("new");
    bool anyProcess = command.Flag("any");
    DWORD timeout = (DWORD)command.Number("timeout", DEFAULT_TIMEOUT_MS);
    DWORD began = GetTickCount();
    for (;;) {
        for (HWND window : TopWindows(anyProcess)) {
            if (!IsWindowVisible(window))
                continue;
            if (byCaption && !CaptionMatches(TextOf(window), caption, substring))
                continue;
            if (!className.empty() && ClassOf(window) != className)
                continue;
            if (messageBox && !IsMessageBox(window))
                continue;
            if (onlyNew && WasSeen(window))
                continue;
            if (!WasSeen(window))
                SeenWindows.push_back(window);
            answer.Number("hwnd", (long long)(UINT_PTR)window);
            answer.WideString("caption", TextOf(window));
            answer.WideString("class", ClassOf(window));
            answer.Bool("msgbox", IsMessageBox(window));
            return;
        }
        if (Current.handle != NULL && !anyProcess &&
            WaitForSingleObject(Current.handle, 0) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(Current.handle, &code);
            answer.Fail("the process ended (exit code " + std::to_string(code) +
                        ") without such a window");
            answer.Number("exit_code", code);
            return;
        }
        if (GetTickCount() - began >= timeout) {
            answer.Fail("no such window within " + std::to_string(timeout) + " ms");
            return;
        }
        Sleep(POLL_INTERVAL_MS);
    }
}

void OnWindows(const Command &command, Answer &answer)
{
    std::string list = "[";
    for (HWND window : TopWindows(command.Flag("any"))) {
        if (list.size() > 1)
            list += ",";
        list += WindowJson(window);
    }
    answer.Raw("windows", list + "]");
}

void OnControls(HWND window, Answer &answer)
{
    std::string list = "[";
    for (HWND child : Children(window)) {
        if (list.size() > 1)
            list += ",";
        list += WindowJson(child);
    }
    answer.Raw("controls", list + "]");
}

void OnText(HWND window, Answer &answer)
{
    answer.WideString("text", TextOf(window));
    answer.WideString("class", ClassOf(window));
    bool box = IsMessageBox(window);
    answer.Bool("msgbox", box);
    if (box) {
        answer.WideString("message", TextOf(GetDlgItem(window, MESSAGE_BOX_TEXT_ID)));
        answer.String("icon", MessageBoxIcon(window));
        std::string buttons = "[";
        for (HWND child : Children(window)) {
            if (ClassOf(child) != L"Button" || !IsWindowVisible(child))
                continue;
            if (buttons.size() > 1)
                buttons += ",";
            buttons += Answer::QuoteText(Narrow(TextOf(child)));
        }
        answer.Raw("buttons", buttons + "]");
    }
    answer.Number("owner", (long long)(UINT_PTR)GetWindow(window, GW_OWNER));
}

// The button of a dialog named by id= or by its text (an '&' in the
// button's text is ignored, so "OK" finds "&OK").
HWND FindButton(HWND dialog, const Command &command)
{
    if (command.Has("id"))
        return GetDlgItem(dialog, (int)command.Number("id", 0));
    std::wstring wanted = Widen(command.Get("text"));
    for (HWND child : Children(dialog)) {
        std::wstring text = TextOf(child);
        std::wstring plain;
        for (wchar_t c : text)
            if (c != L'&')
                plain += c;
        if (text == wanted || plain == wanted)
            return child;
    }
    return NULL;
}

void OnPress(HWND dialog, const Command &command, Answer &answer)
{
    HWND button = FindButton(dialog, command);
    if (button == NULL) {
        answer.Fail("no such button");
        return;
    }
    if (command.Get("how") == "command") {
        // What the button would tell its dialog when clicked.
        int id = GetDlgCtrlID(button);
        PostMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)button);
    } else {
        PostMessageW(button, BM_CLICK, 0, 0);
    }
    answer.Number("button", (long long)(UINT_PTR)button);
}

void OnSetText(HWND window, const Command &command, Answer &answer)
{
    if (command.Has("id"))
        window = GetDlgItem(window, (int)command.Number("id", 0));
    if (window == NULL) {
        answer.Fail("no such control");
        return;
    }
    std::wstring text = Widen(command.Get("text"));
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, WM_SETTEXT, 0, (LPARAM)text.c_str(), SMTO_NORMAL,
                             SendTimeoutMs(), &result))
        answer.Fail("WM_SETTEXT failed");
}

void OnClick(HWND window, const Command &command, Answer &answer)
{
    RECT client;
    GetClientRect(window, &client);
    int x = (int)command.Number("x", client.right / 2);
    int y = (int)command.Number("y", client.bottom / 2);
    if (command.Get("how") == "mouse") {
        POINT point = {x, y};
        ClientToScreen(window, &point);
        SetCursorPos(point.x, point.y);
        INPUT inputs[2];
        ZeroMemory(inputs, sizeof inputs);
        inputs[0].type = inputs[1].type = INPUT_MOUSE;
        inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(2, inputs, sizeof(INPUT));
    } else {
        LPARAM where = MAKELPARAM(x, y);
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, where);
        PostMessageW(window, WM_LBUTTONUP, 0, where);
    }
    answer.Number("x", x);
    answer.Number("y", y);
}

void OnWaitExit(const Command &command, Answer &answer)
{
    if (Current.handle == NULL) {
        answer.Fail("no process started");
        return;
    }
    DWORD timeout = (DWORD)command.Number("timeout", DEFAULT_TIMEOUT_MS);
    if (WaitForSingleObject(Current.handle, timeout) != WAIT_OBJECT_0) {
        answer.Fail("the process did not end within " + std::to_string(timeout) + " ms");
        return;
    }
    DWORD code = 0;
    GetExitCodeProcess(Current.handle, &code);
    answer.Number("exit_code", code);
}

void OnScreen(Answer &answer)
{
    answer.Number("screen_width", GetSystemMetrics(SM_CXSCREEN));
    answer.Number("screen_height", GetSystemMetrics(SM_CYSCREEN));
}

// Handles one command; false for quit.
bool Handle(const Command &command, Answer &answer)
{
    const std::string &name = command.name;
    HWND window = ToWindow(command);
    bool needsWindow = name == "controls" || name == "text" || name == "icon" ||
                       name == "owner" || name == "rect" || name == "set_text" ||
                       name == "press" || name == "keys" || name == "click" || name == "close";
    if (needsWindow && !IsWindow(window)) {
        answer.Fail("no window " + command.Get("hwnd"));
        return true;
    }
    if (name == "start")
        OnStart(command, answer);
    else if (name == "wait_window")
        OnWaitWindow(command, answer);
    else if (name == "windows")
        OnWindows(command, answer);
    else if (name == "controls")
        OnControls(window, answer);
    else if (name == "text")
        OnText(window, answer);
    else if (name == "icon")
        answer.String("icon", MessageBoxIcon(window));
    else if (name == "owner")
        answer.Number("owner", (long long)(UINT_PTR)GetWindow(window, GW_OWNER));
    else if (name == "rect") {
        RECT rect;
        GetWindowRect(window, &rect);
        answer.Raw("rect", RectJson(rect));
        OnScreen(answer);
    } else if (name == "screen")
        OnScreen(answer);
    else if (name == "set_text")
        OnSetText(window, command, answer);
    else if (name == "press")
        OnPress(window, command, answer);
    else if (name == "keys") {
        std::string problem;
        if (!PostKeys(window, Widen(command.Get("keys")), problem))
            answer.Fail(problem);
    } else if (name == "click")
        OnClick(window, command, answer);
    else if (name == "exists")
        answer.Bool("exists", IsWindow(window) != 0);
    else if (name == "close") {
        if (command.Get("how") == "sysmenu")
            PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            PostMessageW(window, WM_CLOSE, 0, 0);
    }
    else if (name == "wait_exit")
        OnWaitExit(command, answer);
    else if (name == "kill") {
        if (Current.handle != NULL) {
            TerminateProcess(Current.handle, 1);
            WaitForSingleObject(Current.handle, DEFAULT_TIMEOUT_MS);
        }
    } else if (name == "quit")
        return false;
    else
        answer.Fail("unknown command " + name);
    return true;
}

bool ReadLine(HANDLE input, std::string &line)
{
    line.clear();
    for (;;) {
        char c;
        DWORD got = 0;
        if (!ReadFile(input, &c, 1, &got, NULL) || got == 0)
            return !line.empty();
        if (c == '\n')
            return true;
        if (c != '\r')
            line += c;
    }
}

void WriteLine(HANDLE output, const std::string &text)
{
    std::string line = text + "\n";
    DWORD written = 0;
    WriteFile(output, line.data(), (DWORD)line.size(), &written, NULL);
}

} // namespace

// uidriver.exe --box STYLE TEXT CAPTION: shows one message box and ends with
// its answer as exit code. The driver's own tests drive it as a known
// program under test.
int ShowOwnBox()
{
    int count = 0;
    LPWSTR *args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args == NULL || count < 5)
        return -1;
    UINT style = (UINT)wcstoul(args[2], NULL, 0);
    return MessageBoxW(NULL, args[3], args[4], style);
}

// The face that GDI gives a request for `face` in `charset`.
std::wstring FontFaceFor(const wchar_t *face, BYTE charset)
{
    LOGFONTW request;
    ZeroMemory(&request, sizeof request);
    request.lfHeight = -13;
    request.lfCharSet = charset;
    lstrcpynW(request.lfFaceName, face, LF_FACESIZE);
    HFONT font = CreateFontIndirectW(&request);
    HDC screen = GetDC(NULL);
    HGDIOBJ previous = SelectObject(screen, font);
    wchar_t chosen[LF_FACESIZE] = {0};
    GetTextFaceW(screen, LF_FACESIZE, chosen);
    SelectObject(screen, previous);
    ReleaseDC(NULL, screen);
    DeleteObject(font);
    return chosen;
}

// uidriver.exe --probe [DRIVE]: one line of JSON with what a program started
// now would see of the session: GetVersion, the code pages, the type and
// volume label of a drive ("A:\\" when none is given), and the face that a
// request for Marlett gets, the symbol font in which Windows draws the
// caption buttons (its "r" is the close box's cross). The tests check their
// set-up of the session with it.
int ProbeSession()
{
    int count = 0;
    LPWSTR *args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring drive = (args != NULL && count >= 3) ? args[2] : L"A:\\";
    if (!drive.empty() && drive.back() != L'\\')
        drive += L'\\';
    wchar_t label[MAX_PATH + 1] = {0};
    BOOL labelRead = GetVolumeInformationW(drive.c_str(), label, MAX_PATH + 1, NULL, NULL,
                                           NULL, NULL, 0);
    Answer answer;
    answer.Number("version", GetVersion());
    answer.Number("acp", GetACP());
    answer.Number("oemcp", GetOEMCP());
    answer.Number("drive_type", GetDriveTypeW(drive.c_str()));
    answer.Bool("label_read", labelRead != 0);
    answer.WideString("label", label);
    answer.WideString("caption_button_font", FontFaceFor(L"Marlett", SYMBOL_CHARSET));
    WriteLine(GetStdHandle(STD_OUTPUT_HANDLE), answer.Finish());
    return 0;
}

int main()
{
    int count = 0;
    LPWSTR *args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (args != NULL && count >= 2 && wcscmp(args[1], L"--box") == 0)
        return ShowOwnBox();
    if (args != NULL && count >= 2 && wcscmp(args[1], L"--probe") == 0)
        return ProbeSession();
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    std::string line;
    while (ReadLine(input, line)) {
        if (line.empty())
            continue;
        Answer answer;
        bool goOn = Handle(ParseCommand(line), answer);
        WriteLine(output, answer.Finish());
        if (!goOn)
            break;
    }
    // The process under test is not ended here: a test that wants it gone
    // says so with kill; the session's wineserver ends whatever is left.
    if (Current.handle != NULL)
        CloseHandle(Current.handle);
    return 0;
}
