// The command line: the information switch "-info" and the automatic-mode
// switch.
//
// The tail is what follows the program's name. "-info" may stand anywhere in
// it, in exact case, even inside a longer word. The automatic-mode switch is
// the first '-' or '/' of the tail followed by "NOAUTO" or "AUTO" in any case;
// "AUTO" may be followed by the folder to unzip into. Both words come from the
// message table.
#include "core/cmdline.h"
#include "core/messages.h"
#include "core/state.h"

static const char TEXT_INFO_SWITCH[] = "-info";

enum {
    SIZE_INFO_SWITCH = sizeof TEXT_INFO_SWITCH - 1,
    CASE_BIT_MASK = 0xDF, // clears bit 0x20: a to z become A to Z
};

// Compares at every position; CompareBytes stops at the first difference, and
// the tail's NUL differs from every byte of "-info", so nothing past the NUL
// is read.
int IsInfoRequested(const char *tail)
{
    for (; *tail != 0; tail++)
        if (CompareBytes(tail, TEXT_INFO_SWITCH, SIZE_INFO_SWITCH) == 0)
            return 1;
    return 0;
}

// 1 when `text` begins with `word`. An empty word (a table without it)
// matches nothing. The comparison stops at the first difference, so a text
// shorter than the word is never read past its NUL.
static int StartsWithWord(const char *text, const char *word, int wordLength)
{
    return wordLength != 0 && CompareBytes(text, word, wordLength) == 0;
}

// Clears bit 0x20 of every byte from `word` up to the first blank or the end.
// Letters become capitals; digits, '.', ':', '-', '/', '"' and bytes of 0x80
// and above change too, which is why a folder written directly behind the
// word is taken in its changed form.
static void UpperCaseWord(char *word)
{
    for (; *word != 0 && *word != ' '; word++)
        *word = (char)(*word & CASE_BIT_MASK);
}

// Takes the folder that follows "AUTO": after any blanks, either the text
// between double quotes (to the end when no closing quote follows) or the
// whole rest of the tail, blanks and further words included. A tab is no
// blank. Keeps the first SIZE_MAX_PATH characters.
static void TakeFolder(char *cursor)
{
    while (*cursor == ' ')
        cursor++;
    if (*cursor == 0)
        return; // no folder: DestinationFolder stays as the header strings gave it
    char stop = 0;
    if (*cursor == '"') {
        cursor++;
        stop = '"';
    }
    DWORD length = 0;
    while (cursor[length] != 0 && cursor[length] != stop && length < SIZE_MAX_PATH)
        length++;
    CopyRange(State.DestinationFolder, cursor, length);
    State.DestinationFolder[length] = 0;
}

void ApplyCommandLine(char *tail)
{
    const char *autoWord = LookUpMessage(MSG_AUTO);
    const char *noAutoWord = LookUpMessage(MSG_NOAUTO);
    int autoLength = lstrlenA(autoWord);
    int noAutoLength = lstrlenA(noAutoWord);

    // Only the first '-' or '/' counts, also when it is part of a path.
    char *rest = tail;
    while (*rest != 0 && *rest != '-' && *rest != '/')
        rest++;
    if (*rest == 0)
        return;
    rest++;

    int shorterLength = autoLength < noAutoLength ? autoLength : noAutoLength;
    if (lstrlenA(rest) < shorterLength)
        return; // too short for either word: not even the case changes

    UpperCaseWord(rest);
    // Both words match as prefixes of the upper-cased word: "NOAUTOMATIC" is
    // NOAUTO, and "AUTOMATIC" is AUTO with the folder "MATIC".
    if (StartsWithWord(rest, noAutoWord, noAutoLength)) {
        State.AutoMode = 0;
        return;
    }
    if (!StartsWithWord(rest, autoWord, autoLength))
        return;
    State.AutoMode = 1;
    TakeFolder(rest + autoLength);
}
