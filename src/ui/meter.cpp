// The meter: the program's own control for the progress of a run.
//
// A bar fills from left to right, and the status text ("Unzipping" and the
// current file's name) is written across it, its letters inverted where they
// lie over the filled part. The control keeps its range and position in its
// two 16-bit window words and is driven only by the METER_ messages; to the
// dialog manager it is a static control, and it sends nothing to its parent.
#include "core/state.h"
#include "ui/ui.h"

enum {
    METER_WORD_RANGE = 0,          // window word: the value a full bar stands for
    METER_WORD_POSITION = 2,       // window word: the value reached
    SIZE_METER_WORDS = 4,          // the class's window extra bytes
    METER_START_RANGE = 100,       // a new control's range ...
    METER_START_POSITION = 50,     // ... and position
    METER_FONT_POINTS = 6,         // the meter text's size
    POINTS_PER_INCH = 72,
    METER_FONT_CHARSET = SHIFTJIS_CHARSET, // 128, the same value as the Helv font's
    TEXT_TOP_SHIFT = 2,            // the text's top: a quarter of the free height
};

static const char METER_CLASS_NAME[] = "Meter";

void RegisterMeterClass(HINSTANCE instance)
{
    WNDCLASSA meterClass;
    FillBytes(&meterClass, 0, sizeof meterClass);
    // Repainted whole on a resize; no background brush, since every paint
    // covers the whole client area and nothing ever asks for an erase.
    meterClass.style = CS_HREDRAW | CS_VREDRAW;
    meterClass.lpfnWndProc = MeterWindowProc;
    meterClass.cbWndExtra = SIZE_METER_WORDS;
    meterClass.hInstance = instance;
    meterClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
    meterClass.lpszClassName = METER_CLASS_NAME;
    RegisterClassA(&meterClass);
}

// The font is 6 points at the screen's vertical resolution (-8 at 96 dots
// per inch). A screen DC that cannot be made reads as 0 dots per inch, and
// the font mapper then picks its default height.
HFONT SelectMeterFont(HDC dc, HFONT previous, int select)
{
    if (!select) {
        HGDIOBJ displaced = SelectObject(dc, previous);
        if (displaced != NULL)
            DeleteObject(displaced);
        return NULL;
    }
    int pixelsPerInch = 0;
    HDC screen = CreateDCA("DISPLAY", NULL, NULL, NULL);
    if (screen != NULL) {
        pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
        DeleteDC(screen);
    }
    LOGFONTA description;
    FillBytes(&description, 0, sizeof description);
    description.lfHeight = -(pixelsPerInch * METER_FONT_POINTS) / POINTS_PER_INCH;
    description.lfCharSet = METER_FONT_CHARSET;
    lstrcpyA(description.lfFaceName, "MS Sans Serif");
    HFONT font = CreateFontIndirectA(&description);
    if (font == NULL)
        return NULL;
    HFONT displaced = (HFONT)SelectObject(dc, font);
    if (displaced == NULL) // not selected (a bad DC): nothing will delete it later
        DeleteObject(font);
    return displaced;
}

// Shows a changed value before the set message returns, also while the
// dialog's own message loop is not running (during a run).
static void RepaintNow(HWND window)
{
    InvalidateRect(window, NULL, FALSE);
    UpdateWindow(window);
}

// Paints the bar in two passes of the same text at the same place: the
// filled part in the highlight colour with the text in the highlight-text
// colour, then the empty part with the two colours swapped. Each pass is
// clipped to its own rectangle, so the text reads whole across the boundary.
static void OnPaint(HWND window)
{
    DWORD range = (DWORD)SendMessageA(window, METER_GET_RANGE, 0, 0);
    DWORD position = (DWORD)SendMessageA(window, METER_GET_POSITION, 0, 0);
    if (range == 0) { // an empty bar; the window words stay as they are
        range = 1;
        position = 0;
    }
    char text[SIZE_STATUS_TEXT];
    FormatStatusText(text);
    int length = lstrlenA(text);

    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    HFONT previousFont = SelectMeterFont(dc, NULL, 1);
    SetTextAlign(dc, TA_CENTER | TA_TOP | TA_NOUPDATECP);
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));

    RECT client;
    GetClientRect(window, &client);
    int width = client.right;
    int height = client.bottom;
    int filledRight = (int)(width * (int)position) / (int)range;
    if (filledRight > width) // a position above the range: a full bar
        filledRight = width;
    RECT part = {0, 0, filledRight, height};

    // The text sits a quarter of the free height below the top (the shift
    // rounds toward minus infinity, so a control shorter than one character
    // puts the text above its top edge, clipped).
    SIZE extent;
    int measured = GetTextExtentPoint32A(dc, "X", 1, &extent);
    int x = width / 2;
    int y = measured ? (height - extent.cy) >> TEXT_TOP_SHIFT : 0;
    if (measured)
        ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &part, text, length, NULL);

    part.left = filledRight;
    part.right = width;
    COLORREF formerText = SetTextColor(dc, GetBkColor(dc));
    SetBkColor(dc, formerText);
    // Without a measured height the empty part's text goes to the top.
    ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &part, text, length, NULL);

    SelectMeterFont(dc, previousFont, 0);
    EndPaint(window, &paint);
}

LRESULT CALLBACK MeterWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        SendMessageA(window, METER_SET_RANGE, METER_START_RANGE, 0);
        SendMessageA(window, METER_SET_POSITION, METER_START_POSITION, 0);
        return 0;
    case WM_PAINT:
        OnPaint(window);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case METER_SET_RANGE:
        SetWindowWord(window, METER_WORD_RANGE, LOWORD(wParam));
        RepaintNow(window);
        return 0;
    case METER_GET_RANGE:
        return (WORD)GetWindowWord(window, METER_WORD_RANGE);
    case METER_SET_POSITION:
        SetWindowWord(window, METER_WORD_POSITION, LOWORD(wParam));
        RepaintNow(window);
        return 0;
    case METER_GET_POSITION:
        return (WORD)GetWindowWord(window, METER_WORD_POSITION);
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
