// Help and launching the archiver.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <windows.h>

#include "core/config.h"
#include "core/messages.h"
#include "core/state.h"
#include "test_support.h"
#include "ui/help.h"

namespace {

const char ARCHIVER_KEY[] = "ombrix\\shell\\open\\command";
const char HELP_FOR_SAMPLE[] =
    "To unzip all files in sample.exe press the \"Unzip\" button. Files will be unzipped to "
    "the folder specified in the \"Unzip To Folder\" field. This folder will be created if it "
    "does not exist.\n\nYou can also unzip this file with a standard zip utility like Ombrix "
    "or PKUNZIP.";

void SetOwnPath(const std::string &path) { lstrcpyA(State.OwnPath, path.c_str()); }

// Registers `value` as the archiver's open command, in this test's own prefix.
void RegisterArchiver(const std::string &value)
{
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ARCHIVER_KEY, REG_SZ, value.c_str(),
                           (DWORD)value.size()),
              ERROR_SUCCESS);
}

void UnregisterArchiver()
{
    RegDeleteKeyA(HKEY_CLASSES_ROOT, ARCHIVER_KEY);
}

// The stand-in archiver, built beside this test, and the file it writes.
std::string RecorderPath()
{
    char path[MAX_PATH];
    GetModuleFileNameA(NULL, path, sizeof path);
    std::string own = path;
    return own.substr(0, own.find_last_of('\\') + 1) + "record_command.exe";
}

std::string ReadRecord(const std::string &recorder)
{
    std::string log = recorder + ".log";
    for (int tries = 0; tries < 200; tries++) {
        std::ifstream file(log, std::ios::binary);
        std::stringstream text;
        if (file && (text << file.rdbuf()) && !text.str().empty())
            return text.str();
        Sleep(50);
    }
    return "";
}

TEST(Help, ShowsTheFileNameWithoutItsFolder)
{
    LoadMessagesOnce();
    SetOwnPath("C:\\some folder\\sample.exe");
    ShownBoxes shown = WatchBoxes([] { ShowHelp(); });
    ASSERT_EQ(shown.count, 1);
    EXPECT_EQ(shown.texts[0], HELP_FOR_SAMPLE);
}

// The stored text is 261 characters with its "%s": a name of 240 characters
// makes 499 characters, and the longest name a path can hold is shown whole.
TEST(Help, LongNamesAreShownWhole)
{
    LoadMessagesOnce();
    const int fixedLength = lstrlenA(LookUpMessage(MSG_HELP)) - 2;
    ASSERT_EQ(fixedLength, 259);
    for (int nameLength : {240, 257}) {
        std::string name(nameLength - 4, 'n');
        name += ".exe";
        SetOwnPath("C:\\" + name);
        ShownBoxes shown = WatchBoxes([] { ShowHelp(); });
        ASSERT_EQ(shown.count, 1) << nameLength;
        EXPECT_EQ(shown.texts[0].size(), size_t(fixedLength + nameLength)) << nameLength;
        EXPECT_NE(shown.texts[0].find(" " + name + " press"), std::string::npos) << nameLength;
    }
}

struct CommandCase {
    const char *what;
    std::string value;   // the registered open command
    DWORD options;       // OptionFlags
    std::string ownPath;
    std::string command; // what the archiver is started with
};

const char DATA_EXE[] = "C:\\dl\\DATA.EXE";

const CommandCase COMMAND_CASES[] = {
    {"placeholder dropped", "C:\\Ombrix\\ombrix.exe \"%1\" /x", 0, DATA_EXE,
     "C:\\Ombrix\\ombrix.exe \"C:\\dl\\DATA.EXE\""},
    {"first blank inside the path", "C:\\Program Files\\ombrix.exe \"%1\"", 0, DATA_EXE,
     "C:\\Program \"C:\\dl\\DATA.EXE\""},
    {"quoted path: kept to its closing quote", "\"C:\\Program Files\\ombrix.exe\" \"%1\"", 0,
     DATA_EXE, "\"C:\\Program Files\\ombrix.exe\" \"C:\\dl\\DATA.EXE\""},
    {"quoted path alone", "\"C:\\Program Files\\ombrix.exe\"", 0, DATA_EXE,
     "\"C:\\Program Files\\ombrix.exe\" \"C:\\dl\\DATA.EXE\""},
    {"quoted path, placeholder without a blank", "\"C:\\a b\\o.exe\"%1", 0, DATA_EXE,
     "\"C:\\a b\\o.exe\" \"C:\\dl\\DATA.EXE\""},
    {"quoted path over .ZIP volumes", "\"C:\\a b\\o.exe\" %1", OPT_SPANNED, DATA_EXE,
     "\"C:\\a b\\o.exe\" \"C:\\dl\\DATA.zip\""},
    {"no closing quote: cut at the first blank", "\"C:\\Program Files\\ombrix.exe %1", 0,
     DATA_EXE, "\"C:\\Program \"C:\\dl\\DATA.EXE\""},
    {"quote after the start: cut at the first blank", "C:\\Program Files\\\"o\".exe %1", 0,
     DATA_EXE, "C:\\Program \"C:\\dl\\DATA.EXE\""},
    {"no blank: one is added", "C:\\Ombrix\\ombrix.exe", 0, DATA_EXE,
     "C:\\Ombrix\\ombrix.exe \"C:\\dl\\DATA.EXE\""},
    {"spanned over .ZIP volumes", "ombrix.exe %1", OPT_SPANNED, DATA_EXE,
     "ombrix.exe \"C:\\dl\\DATA.zip\""},
    {"spanned over .EXE volumes", "ombrix.exe %1", OPT_SPANNED | OPT_EXE_VOLUMES, DATA_EXE,
     "ombrix.exe \"C:\\dl\\DATA.EXE\""},
    {".EXE volumes alone", "ombrix.exe %1", OPT_EXE_VOLUMES, DATA_EXE,
     "ombrix.exe \"C:\\dl\\DATA.EXE\""},
    {"own path with blanks stays one argument", "ombrix.exe %1", 0, "C:\\a b\\c d & e.exe",
     "ombrix.exe \"C:\\a b\\c d & e.exe\""},
    {"longest value and path", std::string(260, 'v'), 0, "C:\\" + std::string(257, 'p'),
     std::string(260, 'v') + " \"C:\\" + std::string(257, 'p') + "\""},
    {"longest quoted value", "\"" + std::string(258, 'v') + "\"", 0, "C:\\" + std::string(257, 'p'),
     "\"" + std::string(258, 'v') + "\" \"C:\\" + std::string(257, 'p') + "\""},
};

TEST(LaunchArchiver, BuildsTheCommandFromTheRegisteredValue)
{
    for (const CommandCase &c : COMMAND_CASES) {
        ConfigBlock.OptionFlags = c.options;
        SetOwnPath(c.ownPath);
        char command[SIZE_ARCHIVER_COMMAND + 16];
        FillBytes(command, 0x55, sizeof command);
        BuildArchiverCommand(c.value.c_str(), command);
        EXPECT_EQ(std::string(command), c.command) << c.what;
        EXPECT_LE(lstrlenA(command), SIZE_ARCHIVER_COMMAND - 1) << c.what;
    }
    ConfigBlock.OptionFlags = 0;
}

TEST(LaunchArchiver, WithoutRegisteredCommandShowsNoArchiver)
{
    LoadMessagesOnce();
    ASSERT_STRNE(LookUpMessage(MSG_NO_ARCHIVER), "");
    UnregisterArchiver();
    int answer = -1;
    ShownBoxes shown = WatchBoxes([&] { answer = LaunchArchiver(); });
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(shown.count, 1);
    EXPECT_EQ(shown.texts[0], LookUpMessage(MSG_NO_ARCHIVER));
}

TEST(LaunchArchiver, ValueTooLongCountsAsNotFound)
{
    LoadMessagesOnce();
    RegisterArchiver(std::string(261, 'v'));
    int answer = -1;
    ShownBoxes shown = WatchBoxes([&] { answer = LaunchArchiver(); });
    UnregisterArchiver();
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(shown.count, 1);
    EXPECT_EQ(shown.texts[0], LookUpMessage(MSG_NO_ARCHIVER));
}

TEST(LaunchArchiver, StartsTheRegisteredProgramOnTheQuotedPath)
{
    LoadMessagesOnce();
    std::string recorder = RecorderPath();
    DeleteFileA((recorder + ".log").c_str());
    RegisterArchiver(recorder + " \"%1\"");
    SetOwnPath("C:\\some folder\\sample.exe");
    int answer = -1;
    ShownBoxes shown = WatchBoxes([&] { answer = LaunchArchiver(); });
    UnregisterArchiver();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(shown.count, 0);
    EXPECT_EQ(ReadRecord(recorder), recorder + " \"C:\\some folder\\sample.exe\"");
}

TEST(LaunchArchiver, ShiftHeldShowsNoArchiverAndStartsNothing)
{
    LoadMessagesOnce();
    std::string recorder = RecorderPath();
    DeleteFileA((recorder + ".log").c_str());
    RegisterArchiver(recorder + " \"%1\"");
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    ASSERT_LT(GetKeyState(VK_SHIFT), 0);
    int answer = -1;
    ShownBoxes shown = WatchBoxes([&] { answer = LaunchArchiver(); });
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    UnregisterArchiver();
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(shown.count, 1);
    EXPECT_EQ(shown.texts[0], LookUpMessage(MSG_NO_ARCHIVER));
    Sleep(500);
    EXPECT_EQ(GetFileAttributesA((recorder + ".log").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(LaunchArchiver, MissingProgramShowsNothing)
{
    LoadMessagesOnce();
    RegisterArchiver("C:\\no such folder\\ombrix.exe \"%1\"");
    SetOwnPath("C:\\some folder\\sample.exe");
    int answer = -1;
    ShownBoxes shown = WatchBoxes([&] { answer = LaunchArchiver(); });
    UnregisterArchiver();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(shown.count, 0);
}

TEST(LaunchCommand, AddsArgumentsAfterOneBlank)
{
    std::string recorder = RecorderPath();
    DeleteFileA((recorder + ".log").c_str());
    EXPECT_GT(LaunchCommand(recorder.c_str(), "one two"), 31u);
    EXPECT_EQ(ReadRecord(recorder), recorder + " one two");
    EXPECT_EQ(LaunchCommand(std::string(1480, 'x').c_str(), ""), 0u);
}

} // namespace
