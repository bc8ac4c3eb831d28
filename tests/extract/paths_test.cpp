// Output paths, folders, the overwrite question and the path routines.
#include "fixture.h"

#include "core/config.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/recovery.h"

namespace {

const char TEXT_UNSAFE_NAME[] =
    "Zip contains a file name that leads outside the unzip folder: %s\nUnzip operation cancelled.";

std::string Formatted(const char *format, const std::string &argument)
{
    char text[1024];
    wsprintfA(text, format, argument.c_str());
    return text;
}

class PathsTest : public ExtractTest {
  protected:
    // BuildOutputPath for `name` under `folder`: the code it ended with.
    int Build(const std::string &folder, const std::string &name)
    {
        lstrcpyA(State.DestinationFolder, folder.c_str());
        lstrcpyA(State.EntryPath, name.c_str());
        lstrcpyA(State.DisplayName, name.c_str());
        return RunGuarded([] { EXPECT_EQ(BuildOutputPath(), 1); });
    }
};

struct JoinCase {
    const char *Folder;
    const char *Name;
    const char *Path;
};

TEST_F(PathsTest, BuildOutputPathJoinsWithOneBackslash)
{
    const JoinCase cases[] = {
        {"C:\\out", "docs/read.me", "C:\\out\\docs\\read.me"},
        {"C:\\out\\", "/docs/read.me", "C:\\out\\docs\\read.me"},
        {"C:\\out\\", "a/b.txt", "C:\\out\\a\\b.txt"},
        {"C:/out/", "a\\b.txt", "C:\\out\\a\\b.txt"},
        {"out", "a", "out\\a"},
        {"\\\\srv\\pub", "x/y", "\\\\srv\\pub\\x\\y"},
        {"", "a/b", "a\\b"},
        // Odd names that stay inside the folder keep their form.
        {"C:\\o", "a//b", "C:\\o\\a\\\\b"},
        {"C:\\o", "a/./b", "C:\\o\\a\\.\\b"},
        {"C:\\o", "..a/b..", "C:\\o\\..a\\b.."},
        {"C:\\o", "con2/CONSOLE.txt", "C:\\o\\con2\\CONSOLE.txt"},
        {"C:\\o", "na\xe9ve f\xfcr.txt", "C:\\o\\na\xe9ve f\xfcr.txt"},
    };
    for (const JoinCase &c : cases) {
        EXPECT_EQ(Build(c.Folder, c.Name), 0) << c.Name;
        EXPECT_STREQ(State.EntryPath, c.Path) << c.Folder << " + " << c.Name;
    }
    EXPECT_TRUE(Boxes.Texts.empty());
}

// Names that would reach outside the destination folder, or open a device
// or a data stream, end the run with a message naming the entry; nothing is
// joined.
TEST_F(PathsTest, UnsafeNamesEndTheRunNamingTheEntry)
{
    const char *const names[] = {
        "../x",          "a/../x",     "a/..",         "..\\x",      "/../x",
        "a\\..\\..\\x",  "a/.../b",    "a/.. /b",      " ..",        "C:/x",
        "C:x",           "/C:/x",      "//srv/pub/x",  "\\\\srv\\x", "/\\x",
        "CON",           "a/nul.txt",  "com1",         "LPT9.log",   "aux /x",
        "COM\xb9.txt",   "a/lpt\xb3",  "NUL:",         "COM1 :",     "NUL:.txt",
        "sub/aux:.txt",  "a.txt:s",    "CON::",        "CONIN$:",    "NUL:.",
        "",
    };
    for (const char *name : names) {
        Boxes.Texts.clear();
        EXPECT_EQ(Build(Out, name), RECOVERY_ABORTED) << name;
        ASSERT_EQ(Boxes.Texts.size(), 1u) << name;
        EXPECT_EQ(Boxes.Texts[0], Formatted(TEXT_UNSAFE_NAME, name));
        EXPECT_STREQ(State.EntryPath, name);
    }
}

TEST_F(PathsTest, UnsafeMessageText)
{
    EXPECT_STREQ(LookUpMessage(MSG_UNSAFE_NAME), TEXT_UNSAFE_NAME);
}

// 260 characters are accepted, 261 end the run before anything is created.
TEST_F(PathsTest, OutputPathOf260Accepted261Refused)
{
    std::string folder = "C:\\" + std::string(96, 'f'); // 99 characters
    std::string name160(160, 'n');                      // 99 + 1 + 160 = 260
    EXPECT_EQ(Build(folder, name160), 0);
    EXPECT_EQ(lstrlenA(State.EntryPath), 260);
    std::string name161(161, 'n');
    EXPECT_EQ(Build(folder, name161), RECOVERY_ABORTED);
    EXPECT_STREQ(State.EntryPath, name161.c_str());
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Texts[0], LookUpMessage(MSG_NAME_TOO_LONG));
}

TEST_F(PathsTest, MakeOutputFoldersCreatesEachFolderOnce)
{
    lstrcpyA(State.DestinationFolder, Out.c_str());
    lstrcpyA(State.EntryPath, (Out + "\\docs\\img\\a.png").c_str());
    EXPECT_EQ(RunGuarded([] { EXPECT_EQ(MakeOutputFolders(), 1); }), 0);
    EXPECT_TRUE(IsFolder(Out + "\\docs\\img"));
    EXPECT_FALSE(Exists(Out + "\\docs\\img\\a.png"));
    // Again: everything exists, nothing fails.
    EXPECT_EQ(RunGuarded([] { EXPECT_EQ(MakeOutputFolders(), 1); }), 0);

    // A folder entry's raw name, its last component included.
    lstrcpyA(State.EntryPath, "new/sub/");
    EXPECT_EQ(RunGuarded([] { MakeOutputFolders(); }), 0);
    EXPECT_TRUE(IsFolder(Out + "\\new\\sub"));
    EXPECT_TRUE(Boxes.Texts.empty());
}

TEST_F(PathsTest, MakeOutputFoldersFromTheRoot)
{
    // A folder from the root of the current drive: the first probe is the
    // first folder below the root.
    char saved[MAX_PATH];
    GetCurrentDirectoryA(sizeof saved, saved);
    SetCurrentDirectoryA(Root.c_str()); // the same drive as Root
    std::string rooted = Root.substr(2) + "r\\s\\f.txt"; // drop "C:"
    lstrcpyA(State.EntryPath, rooted.c_str());
    EXPECT_EQ(RunGuarded([] { MakeOutputFolders(); }), 0);
    SetCurrentDirectoryA(saved);
    EXPECT_TRUE(IsFolder(Root + "r\\s"));
}

TEST_F(PathsTest, MissingDriveIsNamedByItsLetter)
{
    lstrcpyA(State.DestinationFolder, "Q:\\x");
    lstrcpyA(State.EntryPath, "Q:\\x\\a\\b.txt");
    EXPECT_EQ(RunGuarded([] { MakeOutputFolders(); }), RECOVERY_ABORTED);
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Texts[0], "Drive Q is not a valid drive, unzip operation cancelled.");
}

TEST_F(PathsTest, FolderThatCannotBeMadeIsNamed)
{
    WriteFileBytes(Root + "file", TextBytes("x"));
    lstrcpyA(State.EntryPath, (Root + "file\\below\\c.txt").c_str());
    EXPECT_EQ(RunGuarded([] { MakeOutputFolders(); }), RECOVERY_ABORTED);
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Texts[0], "Could not create \"" + Root + "file\\below\" - unzip operation cancelled.");

    // An empty component between two separators is such a folder too.
    Boxes.Texts.clear();
    lstrcpyA(State.EntryPath, (Root + "a\\\\b.txt").c_str());
    EXPECT_EQ(RunGuarded([] { MakeOutputFolders(); }), RECOVERY_ABORTED);
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Texts[0], "Could not create \"" + Root + "a\\\" - unzip operation cancelled.");
    EXPECT_TRUE(IsFolder(Root + "a"));
}

TEST_F(PathsTest, UnsafeFolderEntryCreatesNothing)
{
    lstrcpyA(State.DestinationFolder, Out.c_str());
    ASSERT_TRUE(CreateDirectoryA(Out.c_str(), NULL));
    for (const char *name : {"../escaped/", "a/../../escaped/", "//srv/pub/", "C:/escaped/"}) {
        lstrcpyA(State.EntryPath, name);
        lstrcpyA(State.DisplayName, name);
        EXPECT_EQ(RunGuarded([] { MakeOutputFolders(); }), RECOVERY_ABORTED) << name;
    }
    EXPECT_FALSE(Exists(Root + "escaped"));
    EXPECT_FALSE(Exists("C:\\escaped"));
    EXPECT_EQ(Boxes.Texts.size(), 4u);
}

TEST_F(PathsTest, OverwriteQuestionAnswers)
{
    std::string file = Root + "there.txt";
    WriteFileBytes(file, TextBytes("old"));
    lstrcpyA(State.EntryPath, file.c_str());
    std::string question = "File " + file + " already exists.  Overwrite file?";

    Boxes.Answers = {IDYES, IDNO, IDCANCEL};
    int answer = -1;
    EXPECT_EQ(RunGuarded([&] { answer = ConfirmOverwrite(); }), 0);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(RunGuarded([&] { answer = ConfirmOverwrite(); }), 0);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(RunGuarded([&] { ConfirmOverwrite(); }), RECOVERY_CANCELLED);
    ASSERT_EQ(Boxes.Texts.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(Boxes.Texts[i], question);
        EXPECT_EQ(Boxes.Captions[i], TEXT_PRODUCT_TITLE);
        EXPECT_EQ(Boxes.Buttons[i], (std::vector<int>{IDCANCEL, IDYES, IDNO}));
    }
    EXPECT_STREQ(State.DisplayName, file.c_str());

    // Nothing there, or no prompting: no question.
    lstrcpyA(State.EntryPath, (Root + "missing.txt").c_str());
    EXPECT_EQ(ConfirmOverwrite(), 1);
    lstrcpyA(State.EntryPath, file.c_str());
    State.OverwriteWithoutPrompt = 1;
    EXPECT_EQ(ConfirmOverwrite(), 1);
    EXPECT_EQ(Boxes.Texts.size(), 3u);
    EXPECT_EQ(ReadFileText(file), "old");
}

struct EditCase {
    const char *Before;
    const char *After;
};

TEST_F(PathsTest, TrimTrailingBackslash)
{
    const EditCase cases[] = {
        {"C:\\", "C:\\"},       {"a\\", "a\\"},     {"C:\\tmp\\", "C:\\tmp"},
        {"C:\\tmp/", "C:\\tmp/"}, {"C:\\tmp\\\\", "C:\\tmp\\\\"}, {"", ""},
        {"\\\\", "\\\\"},       {"abc", "abc"},
    };
    for (const EditCase &c : cases) {
        char path[SIZE_PATH_BUFFER];
        lstrcpyA(path, c.Before);
        TrimTrailingBackslash(path);
        EXPECT_STREQ(path, c.After) << c.Before;
    }
}

TEST_F(PathsTest, EnsureTrailingSeparator)
{
    const EditCase cases[] = {
        {"", "\\"}, {"C:", "C:\\"}, {"C:\\", "C:\\"}, {"a/", "a/"}, {"a", "a\\"},
    };
    for (const EditCase &c : cases) {
        char path[SIZE_PATH_BUFFER];
        lstrcpyA(path, c.Before);
        EnsureTrailingSeparator(path);
        EXPECT_STREQ(path, c.After) << c.Before;
    }
}

TEST_F(PathsTest, FindFileNamePart)
{
    const EditCase cases[] = {
        {"a/b\\c", "c"}, {"\\abc", "\\abc"}, {"abc", "abc"}, {"a\\b\\", ""},
        {"", ""},        {"C:\\x.txt", "x.txt"}, {"/", "/"},
    };
    for (const EditCase &c : cases) {
        char path[SIZE_PATH_BUFFER];
        lstrcpyA(path, c.Before);
        EXPECT_STREQ(FindFileNamePart(path), c.After) << c.Before;
    }
}

TEST_F(PathsTest, ProbeMakeAndDrive)
{
    std::string file = Root + "f.txt";
    WriteFileBytes(file, TextBytes("x"));
    DWORD flag = 7;
    EXPECT_EQ(ProbePath(file.c_str(), &flag), 0);
    EXPECT_EQ(flag, 7u); // a file leaves the cell alone
    EXPECT_EQ(ProbePath(Root.substr(0, Root.size() - 1).c_str(), &flag), 0);
    EXPECT_EQ(flag, (DWORD)PROBE_FOLDER);
    EXPECT_EQ(ProbePath(Root.c_str(), nullptr), 1); // ends in a separator
    EXPECT_EQ(ProbePath((Root + "none").c_str(), nullptr), 1);

    EXPECT_EQ(MakeFolder((Root + "made").c_str()), 0);
    EXPECT_EQ(MakeFolder((Root + "made").c_str()), 1);
    EXPECT_TRUE(IsFolder(Root + "made"));

    EXPECT_EQ(IsDriveValid("C:\\x"), 1);
    EXPECT_EQ(IsDriveValid("Q:\\x"), 0);

    char current[SIZE_PATH_BUFFER];
    char expected[SIZE_PATH_BUFFER];
    GetCurrentDirectoryA(sizeof expected, expected);
    EXPECT_EQ(QueryCurrentFolder(current, sizeof current), current);
    EXPECT_STREQ(current, expected);
}

} // namespace
