// The command line: the "-info" test and the automatic-mode switch.
#include <gtest/gtest.h>

#include <string>

#include "core/cmdline.h"
#include "core/messages.h"
#include "core/state.h"
#include "test_support.h"

namespace {

const char HEADER_FOLDER[] = "C:\\from header"; // as the first header string gave it

std::string Repeat(char c, int count) { return std::string(count, c); }

// One tail and what it does. AutoMode starts as `autoBefore` (1 as after
// OPT_AUTO_MODE) and DestinationFolder as HEADER_FOLDER.
struct TailCase {
    const char *what;
    std::string tail;
    int autoBefore;
    bool info;          // the "-info" test finds it
    int autoAfter;
    std::string folder; // DestinationFolder afterwards
    std::string after;  // the tail after ApplyCommandLine
};

const TailCase TAIL_CASES[] = {
    {"slash and lower-case auto", "/auto", 0, false, 1, HEADER_FOLDER, "/AUTO"},
    {"two blanks and a folder with a blank", "-auto  c:\\my folder\\x", 0, false, 1,
     "c:\\my folder\\x", "-AUTO  c:\\my folder\\x"},
    {"quoted folder and a further word", "/Auto \"C:\\Two Words\" more", 0, false, 1,
     "C:\\Two Words", "/AUTO \"C:\\Two Words\" more"},
    {"no closing quote", "/AUTO \"C:\\open quote", 0, false, 1, "C:\\open quote",
     "/AUTO \"C:\\open quote"},
    {"AUTO and blanks only", "-auto   ", 0, false, 1, HEADER_FOLDER, "-AUTO   "},
    {"NOAUTO over OPT_AUTO_MODE", "/noAuto", 1, false, 0, HEADER_FOLDER, "/NOAUTO"},
    {"noautomatic", "-noautomatic c:\\x", 1, false, 0, HEADER_FOLDER, "-NOAUTOMATIC c:\\x"},
    {"automatic gives the folder MATIC", "-automatic", 0, false, 1, "MATIC", "-AUTOMATIC"},
    {"folder behind AUTO without a blank changes", "-autoc:\\d1", 0, false, 1,
     "C\x1A\\D\x11", "-AUTOC\x1A\\D\x11"},
    {"only the first switch counts", "-x /auto", 0, false, 0, HEADER_FOLDER, "-X /auto"},
    {"a slash in a path is the first switch", "c:/dir -auto", 0, false, 0, HEADER_FOLDER,
     "c:/DIR -auto"},
    {"a tab is no blank", "-auto\tc:\\dir x", 0, false, 1, "\tC\x1A\\DIR x",
     "-AUTO\tC\x1A\\DIR x"},
    {"three characters after the dash", "-aut", 1, false, 1, HEADER_FOLDER, "-aut"},
    {"no switch", "c:\\folder", 1, false, 1, HEADER_FOLDER, "c:\\folder"},
    {"empty tail", "", 0, false, 0, HEADER_FOLDER, ""},
    {"folder of 300 characters", "-auto " + Repeat('f', 300), 0, false, 1, Repeat('f', 260),
     "-AUTO " + Repeat('f', 300)},
    {"quoted folder of 300 characters", "-auto \"" + Repeat('q', 300) + "\"", 0, false, 1,
     Repeat('q', 260), "-AUTO \"" + Repeat('q', 300) + "\""},
    {"-info exact", "-info", 0, true, 0, HEADER_FOLDER, "-INFO"},
    {"-info inside a word", "/auto c:\\x-information", 0, true, 1, "c:\\x-information",
     "/AUTO c:\\x-information"},
    {"-info after a blank and a quote", " \"x-info\"", 0, true, 0, HEADER_FOLDER,
     " \"x-INFO\x02"},
    {"-INFO is not exact", "-INFO", 0, false, 0, HEADER_FOLDER, "-INFO"},
    {"/info is not -info", "/info", 0, false, 0, HEADER_FOLDER, "/INFO"},
    {"-inf ends the tail", "x-inf", 0, false, 0, HEADER_FOLDER, "x-inf"},
};

TEST(CommandLine, WordsComeFromTheMessageTable)
{
    LoadMessagesOnce();
    EXPECT_STREQ(LookUpMessage(MSG_AUTO), "AUTO");
    EXPECT_STREQ(LookUpMessage(MSG_NOAUTO), "NOAUTO");
}

TEST(CommandLine, EachTailAndItsEffects)
{
    LoadMessagesOnce();
    for (const TailCase &c : TAIL_CASES) {
        std::string tail = c.tail;
        State.AutoMode = c.autoBefore;
        lstrcpyA(State.DestinationFolder, HEADER_FOLDER);
        EXPECT_EQ(IsInfoRequested(tail.c_str()) != 0, c.info) << c.what;
        EXPECT_EQ(tail, c.tail) << c.what << ": the -info test changes nothing";
        ApplyCommandLine(tail.data());
        EXPECT_EQ(State.AutoMode, c.autoAfter) << c.what;
        EXPECT_EQ(std::string(State.DestinationFolder), c.folder) << c.what;
        EXPECT_EQ(tail, c.after) << c.what;
    }
    State.AutoMode = 0;
    State.DestinationFolder[0] = 0;
}

} // namespace
