// The meter: its window words and its painting, read back pixel by pixel
// from the window's own device context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state.h"
#include "ui/ui.h"
#include "ui_support.h"

namespace {

const int METER_WIDTH = 100;
const int METER_HEIGHT = 12;

class MeterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetUiState();
        RegisterMeterOnce();
        // A popup without a frame: its client area is the whole window.
        Meter = CreateWindowExA(0, "meter", "", WS_POPUP | WS_VISIBLE, 10, 10, METER_WIDTH,
                                METER_HEIGHT, NULL, NULL, GetModuleHandleA(NULL), NULL);
        ASSERT_NE(Meter, nullptr);
        PumpMessages();
    }
    void TearDown() override
    {
        DestroyWindow(Meter);
        PumpMessages();
    }
    // The colour at (x, y) of the control as it is on the screen now,
    // without dispatching anything first.
    COLORREF PixelAt(int x, int y)
    {
        HDC dc = GetDC(Meter);
        COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(Meter, dc);
        return colour;
    }
    // The bottom row lies below the text: only the bar's colours are there.
    COLORREF BarAt(int x) { return PixelAt(x, METER_HEIGHT - 1); }
    HWND Meter = NULL;
};

const COLORREF HIGHLIGHT = GetSysColor(COLOR_HIGHLIGHT);
const COLORREF HIGHLIGHT_TEXT = GetSysColor(COLOR_HIGHLIGHTTEXT);

TEST_F(MeterTest, StartsAtHalfOfOneHundred)
{
    EXPECT_EQ(SendMessageA(Meter, METER_GET_RANGE, 0, 0), 100);
    EXPECT_EQ(SendMessageA(Meter, METER_GET_POSITION, 0, 0), 50);
    EXPECT_EQ(BarAt(49), HIGHLIGHT);
    EXPECT_EQ(BarAt(50), HIGHLIGHT_TEXT);
}

TEST_F(MeterTest, WindowWordsKeepTheLow16Bits)
{
    EXPECT_EQ(SendMessageA(Meter, METER_SET_RANGE, 0x12345, 0), 0);
    EXPECT_EQ(SendMessageA(Meter, METER_GET_RANGE, 0, 0), 0x2345);
    EXPECT_EQ(SendMessageA(Meter, METER_SET_POSITION, 0xFFFFF, 0), 0);
    EXPECT_EQ(SendMessageA(Meter, METER_GET_POSITION, 0, 0), 0xFFFF); // zero-extended
    EXPECT_EQ(GetWindowWord(Meter, 0), 0x2345);
}

TEST_F(MeterTest, PresentsItselfAsStatic)
{
    EXPECT_EQ(SendMessageA(Meter, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

struct PaintCase {
    WPARAM range;
    WPARAM position;
    int filledPixels; // columns painted in the highlight colour
};

const PaintCase PAINT_CASES[] = {
    {0, 50, 0},      // range 0: an empty bar whatever the position
    {100, 0, 0},
    {100, 100, 100},
    {100, 250, 100}, // above the range: a full bar
    {3, 1, 33},
    {3, 2, 66},      // 66.7 columns: the fraction is dropped
    {100, 37, 37},
};

TEST_F(MeterTest, PaintsTheFilledPartAtOnce)
{
    for (const PaintCase &c : PAINT_CASES) {
        SCOPED_TRACE(testing::Message() << "range " << c.range << " position " << c.position);
        // No message is dispatched between the set message and the reads:
        // each set paints before it returns.
        SendMessageA(Meter, METER_SET_RANGE, c.range, 0);
        SendMessageA(Meter, METER_SET_POSITION, c.position, 0);
        if (c.filledPixels > 0) {
            EXPECT_EQ(BarAt(0), HIGHLIGHT);
            EXPECT_EQ(BarAt(c.filledPixels - 1), HIGHLIGHT);
        }
        if (c.filledPixels < METER_WIDTH) {
            EXPECT_EQ(BarAt(c.filledPixels), HIGHLIGHT_TEXT);
            EXPECT_EQ(BarAt(METER_WIDTH - 1), HIGHLIGHT_TEXT);
        }
    }
}

// Counts the pixels of each colour in the control's middle rows, where the
// text lies: the letters are drawn in the colour of the other part.
TEST_F(MeterTest, TextTakesTheOtherPartsColour)
{
    lstrcpyA(State.DisplayName, "C:\\out\\WWWWWWWW.TXT");
    SendMessageA(Meter, METER_SET_RANGE, 100, 0);
    SendMessageA(Meter, METER_SET_POSITION, 50, 0);
    int inkOnFilled = 0;
    int inkOnEmpty = 0;
    for (int y = 0; y < METER_HEIGHT; y++)
        for (int x = 0; x < METER_WIDTH; x++) {
            COLORREF colour = PixelAt(x, y);
            if (x < 50 && colour != HIGHLIGHT)
                inkOnFilled++;
            if (x >= 50 && colour != HIGHLIGHT_TEXT)
                inkOnEmpty++;
        }
    EXPECT_GT(inkOnFilled, 10);
    EXPECT_GT(inkOnEmpty, 10);
}

TEST(MeterFont, SelectsAndDeletesTheMeterFont)
{
    HDC dc = CreateCompatibleDC(NULL);
    HFONT original = (HFONT)GetCurrentObject(dc, OBJ_FONT);
    HFONT previous = SelectMeterFont(dc, NULL, 1);
    EXPECT_EQ(previous, original);
    HFONT meterFont = (HFONT)GetCurrentObject(dc, OBJ_FONT);
    LOGFONTA description;
    ASSERT_NE(GetObjectA(meterFont, sizeof description, &description), 0);
    EXPECT_STREQ(description.lfFaceName, "MS Sans Serif");
    EXPECT_EQ(description.lfCharSet, 128);
    HDC screen = CreateDCA("DISPLAY", NULL, NULL, NULL);
    int expected = -(GetDeviceCaps(screen, LOGPIXELSY) * 6) / 72;
    DeleteDC(screen);
    EXPECT_EQ(description.lfHeight, expected);
    EXPECT_EQ(SelectMeterFont(dc, previous, 0), nullptr);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), original);
    EXPECT_EQ(GetObjectA(meterFont, sizeof description, &description), 0); // deleted
    DeleteDC(dc);
    // A font that cannot be selected is not handed back (and not kept).
    EXPECT_EQ(SelectMeterFont(NULL, NULL, 1), nullptr);
}

// The letters of `text` that the font selected into `dc` has no glyph for.
std::string LettersWithoutGlyph(HDC dc, const char *text)
{
    int length = lstrlenA(text);
    std::vector<WORD> glyphs(length);
    if (GetGlyphIndicesA(dc, text, length, glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) ==
        GDI_ERROR)
        return text;
    std::string missing;
    for (int i = 0; i < length; i++)
        if (glyphs[i] == 0xFFFF)
            missing += text[i];
    return missing;
}

// Both the meter's font and the dialogs' "Helv" on the double-byte code pages
// ask for character set 128. Whatever font answers must have Latin letters
// too, or the meter and those dialogs show boxes for every letter (as with a
// font of Japanese glyphs only).
TEST(CharacterSet128, FontsHaveEveryLetterOfTheStatusText)
{
    HDC dc = CreateCompatibleDC(NULL);
    HFONT previous = SelectMeterFont(dc, NULL, 1);
    ASSERT_NE(previous, nullptr);
    HFONT meterFont = (HFONT)GetCurrentObject(dc, OBJ_FONT);
    // "Helv" as the program makes it at start-up.
    LOGFONTA helv = {};
    helv.lfHeight = 14;
    helv.lfCharSet = SHIFTJIS_CHARSET;
    helv.lfClipPrecision = CLIP_LH_ANGLES | CLIP_STROKE_PRECIS;
    helv.lfQuality = PROOF_QUALITY;
    helv.lfPitchAndFamily = VARIABLE_PITCH;
    lstrcpyA(helv.lfFaceName, "Helv");
    HFONT helvFont = CreateFontIndirectA(&helv);
    ASSERT_NE(helvFont, nullptr);

    const struct {
        const char *name;
        HFONT font;
    } cases[] = {{"the meter's font", meterFont}, {"Helv", helvFont}};
    for (const auto &font : cases) {
        SelectObject(dc, font.font);
        char face[LF_FACESIZE] = "";
        GetTextFaceA(dc, sizeof face, face);
        EXPECT_EQ(LettersWithoutGlyph(dc, "Unzipping"), "")
            << font.name << " is answered by \"" << face << "\"";
    }

    SelectObject(dc, meterFont);
    SelectMeterFont(dc, previous, 0);
    DeleteObject(helvFont);
    DeleteDC(dc);
}

} // namespace
