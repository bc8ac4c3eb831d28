// The default destination folder and the test for unsupported names.
#include <gtest/gtest.h>

#include <string>

#include "core/state.h"
#include "ui/ui.h"

namespace {

const char *UNSET = nullptr;

struct DefaultCase {
    const char *tmp;      // UNSET: the variable is removed
    const char *temp;
    const char *expected; // nullptr: the Windows folder's TEMP
};

std::string LongValue()
{
    return "C:\\" + std::string(300, 'x');
}

std::string WindowsTemp()
{
    char folder[MAX_PATH];
    GetWindowsDirectoryA(folder, sizeof folder);
    std::string path = folder;
    if (path.back() != '\\')
        path += '\\';
    return path + "TEMP";
}

class DefaultFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SaveVariable("TMP", SavedTmp, HadTmp);
        SaveVariable("TEMP", SavedTemp, HadTemp);
    }
    void TearDown() override
    {
        SetEnvironmentVariableA("TMP", HadTmp ? SavedTmp : NULL);
        SetEnvironmentVariableA("TEMP", HadTemp ? SavedTemp : NULL);
    }
    static void SaveVariable(const char *name, char *buffer, bool &had)
    {
        had = GetEnvironmentVariableA(name, buffer, MAX_PATH) != 0;
    }
    char SavedTmp[MAX_PATH];
    char SavedTemp[MAX_PATH];
    bool HadTmp = false;
    bool HadTemp = false;
};

TEST_F(DefaultFolderTest, TakesTmpThenTempThenTheWindowsFolder)
{
    const std::string tooLong = LongValue();
    const DefaultCase cases[] = {
        {"C:\\TEMP\\", "C:\\other", "C:\\TEMP"},   // one trailing backslash is dropped
        {"C:\\", "C:\\other", "C:\\"},             // a drive root keeps it
        {"C:\\a\\\\", UNSET, "C:\\a\\\\"},          // two stay
        {"C:\\a/", UNSET, "C:\\a/"},               // a slash stays
        {"", "C:\\from-temp", "C:\\from-temp"},    // empty TMP: TEMP is next
        {UNSET, "D:\\no\\such\\folder", "D:\\no\\such\\folder"}, // not probed, not made
        {tooLong.c_str(), "C:\\short", "C:\\short"}, // too long for the buffer: passed over
        {UNSET, tooLong.c_str(), nullptr},
        {UNSET, UNSET, nullptr},
    };
    for (const DefaultCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "TMP " << (c.tmp ? c.tmp : "(unset)") << " TEMP "
                                        << (c.temp ? c.temp : "(unset)"));
        SetEnvironmentVariableA("TMP", c.tmp);
        SetEnvironmentVariableA("TEMP", c.temp);
        char output[SIZE_PATH_BUFFER];
        lstrcpyA(output, "unchanged");
        EXPECT_EQ(ChooseDefaultFolder(output), 1);
        std::string expected = c.expected != nullptr ? c.expected : WindowsTemp();
        EXPECT_STREQ(output, expected.c_str());
    }
    EXPECT_EQ(GetFileAttributesA("D:\\no\\such\\folder"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(DefaultFolderTest, OverLongValueLeavesAnEmptyBuffer)
{
    const std::string tooLong = LongValue();
    SetEnvironmentVariableA("TMP", tooLong.c_str());
    char buffer[SIZE_PATH_BUFFER];
    lstrcpyA(buffer, "old");
    EXPECT_EQ(TryEnvironmentFolder("TMP", buffer), 0);
    EXPECT_STREQ(buffer, "");
    std::string longest = "C:\\" + std::string(SIZE_MAX_PATH - 3, 'y');
    SetEnvironmentVariableA("TMP", longest.c_str());
    EXPECT_EQ(TryEnvironmentFolder("TMP", buffer), 1);
    EXPECT_EQ(std::string(buffer), longest);
}

class TempSubfolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char base[MAX_PATH];
        GetTempPathA(sizeof base, base);
        Root = std::string(base) + "ombrix-ui-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(Root.c_str(), NULL);
    }
    void TearDown() override
    {
        DeleteFileA((Root + "\\file\\TEMP").c_str());
        RemoveDirectoryA((Root + "\\file").c_str());
        RemoveDirectoryA((Root + "\\TEMP").c_str());
        RemoveDirectoryA(Root.c_str());
    }
    std::string Root;
};

TEST_F(TempSubfolderTest, CreatesFindsOrRefuses)
{
    char buffer[SIZE_PATH_BUFFER];
    lstrcpyA(buffer, Root.c_str());
    EXPECT_EQ(EnsureTempSubfolder(buffer), 1); // made
    EXPECT_EQ(std::string(buffer), Root + "\\TEMP");
    EXPECT_NE(GetFileAttributesA(buffer) & FILE_ATTRIBUTE_DIRECTORY, 0u);

    lstrcpyA(buffer, (Root + "\\").c_str());
    EXPECT_EQ(EnsureTempSubfolder(buffer), 1); // found; no second separator
    EXPECT_EQ(std::string(buffer), Root + "\\TEMP");

    CreateDirectoryA((Root + "\\file").c_str(), NULL);
    HANDLE file = CreateFileA((Root + "\\file\\TEMP").c_str(), GENERIC_WRITE, 0, NULL,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    CloseHandle(file);
    lstrcpyA(buffer, (Root + "\\file").c_str());
    EXPECT_EQ(EnsureTempSubfolder(buffer), 0); // a file named TEMP
    EXPECT_EQ(std::string(buffer), Root + "\\file\\TEMP");
}

TEST(UnsupportedCharacters, SingleByteCodePageRefusesNothing)
{
    EXPECT_EQ(HasUnsupportedCharacters(nullptr), 0);
    EXPECT_EQ(HasUnsupportedCharacters(""), 0);
    if (IsDBCSLeadByte(0x83))
        GTEST_SKIP() << "double-byte code page " << GetACP();
    EXPECT_EQ(HasUnsupportedCharacters("C:\\\x83\x5C\\a/b"), 0);
}

// Run with a Japanese locale (code page 932), where 0x83 0x5C is one
// character whose second byte is the backslash's code.
TEST(DoubleByteFolder, RefusesASeparatorInsideACharacter)
{
    if (GetACP() != 932)
        GTEST_SKIP() << "code page " << GetACP();
    EXPECT_EQ(HasUnsupportedCharacters("C:\\\x83\x5C"), 1);
    EXPECT_EQ(HasUnsupportedCharacters("C:\\\x83\x40\\x"), 0); // a plain double-byte character
    EXPECT_EQ(HasUnsupportedCharacters("C:\\x\x83"), 0);       // a lone lead byte at the end
    char savedTmp[MAX_PATH];
    char savedTemp[MAX_PATH];
    bool hadTmp = GetEnvironmentVariableA("TMP", savedTmp, sizeof savedTmp) != 0;
    bool hadTemp = GetEnvironmentVariableA("TEMP", savedTemp, sizeof savedTemp) != 0;
    SetEnvironmentVariableA("TMP", "C:\\\x83\x5C");
    SetEnvironmentVariableA("TEMP", "C:\\ok");
    char value[64] = "";
    GetEnvironmentVariableA("TMP", value, sizeof value);
    // Wine keeps the environment in Unicode; under some locales the round
    // trip through it does not give the same bytes back.
    bool keptBytes = lstrcmpA(value, "C:\\\x83\x5C") == 0;
    char output[SIZE_PATH_BUFFER] = "";
    int chosen = keptBytes ? ChooseDefaultFolder(output) : 0;
    SetEnvironmentVariableA("TMP", hadTmp ? savedTmp : NULL);
    SetEnvironmentVariableA("TEMP", hadTemp ? savedTemp : NULL);
    if (!keptBytes)
        GTEST_SKIP() << "ChooseDefaultFolder not checked: TMP came back from the environment as "
                     << testing::PrintToString(std::string(value));
    EXPECT_EQ(chosen, 1);
    EXPECT_STREQ(output, "C:\\ok");
}

} // namespace
