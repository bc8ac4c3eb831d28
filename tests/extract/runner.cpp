// extract_runner: one extraction run over a finished self-extracting file,
// for the end-to-end tests, without the main dialog.
//
//   extract_runner FINISHED.exe FOLDER [--overwrite] [--password TEXT]
//                  [--answers yes,no,cancel,ok]
//
// Takes the configuration block from the finished file (where its builder
// wrote it), sets State up as start-up and the Unzip command do (OwnPath,
// PrepareArchive, DestinationFolder, the counters) and calls RunExtraction.
// Every message box is answered in turn from --answers (OK when they run
// out). Prints one line per box ("box: " and its text, line feeds as \n),
// then "result N" and "files N".
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "boxes.h"
#include "core/config.h"
#include "core/extract.h"
#include "core/recovery.h"

static const BYTE BLOCK_MARKER[SIZE_BLOCK_MARKER] = {'K', 'T', 'Q', 0x01, 's', 'f', 'x', 0x02};

// Copies the finished file's configuration block into ConfigBlock.
static bool TakeConfigBlock(const char *path)
{
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    std::vector<BYTE> bytes;
    BYTE buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    for (size_t at = 0; at + SIZE_CONFIG_BLOCK <= bytes.size(); at++) {
        if (std::memcmp(&bytes[at], BLOCK_MARKER, SIZE_BLOCK_MARKER) == 0) {
            std::memcpy((void *)&ConfigBlock, &bytes[at], SIZE_CONFIG_BLOCK);
            return true;
        }
    }
    return false;
}

static int AnswerOf(const std::string &word)
{
    if (word == "yes")
        return IDYES;
    if (word == "no")
        return IDNO;
    if (word == "cancel")
        return IDCANCEL;
    return IDOK;
}

static void PrintBoxes(size_t from)
{
    for (size_t i = from; i < Boxes.Texts.size(); i++) {
        std::string line;
        for (char c : Boxes.Texts[i])
            line += c == '\n' ? std::string("\\n") : std::string(1, c);
        std::printf("box: %s\n", line.c_str());
    }
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: extract_runner FINISHED.exe FOLDER [--overwrite] "
                             "[--password TEXT] [--answers yes,no,cancel,ok]\n");
        return 2;
    }
    static char messageBuffer[SIZE_MESSAGE_BUFFER];
    Boxes.Start();
    for (int i = 3; i < argc; i++) {
        std::string word = argv[i];
        if (word == "--overwrite") {
            State.OverwriteWithoutPrompt = 1;
        } else if (word == "--password" && i + 1 < argc) {
            State.EnteredPassword = argv[++i];
        } else if (word == "--answers" && i + 1 < argc) {
            std::string list = argv[++i];
            size_t start = 0;
            while (start <= list.size()) {
                size_t comma = list.find(',', start);
                if (comma == std::string::npos)
                    comma = list.size();
                Boxes.Answers.push_back(AnswerOf(list.substr(start, comma - start)));
                start = comma + 1;
            }
        }
    }
    GetFullPathNameA(argv[1], SIZE_PATH_BUFFER, State.OwnPath, nullptr);
    if (!TakeConfigBlock(State.OwnPath)) {
        std::fprintf(stderr, "extract_runner: no configuration block in %s\n", argv[1]);
        return 2;
    }
    State.MessageBuffer = messageBuffer;

    RecoveryContext startup;
    if (int code = ARM_RECOVERY_POINT(startup)) {
        PrintBoxes(0);
        std::printf("setup failed %d\n", code);
        return 1;
    }
    PrepareArchive();

    lstrcpyA(State.DestinationFolder, argv[2]);
    State.BytesWritten = 0;
    State.BytesReported = 0;
    State.FilesUnzipped = 0;
    int result = RunExtraction();
    State.RecoveryPoint = nullptr;
    PrintBoxes(0);
    std::printf("result %d\nfiles %lu\n", result, (unsigned long)State.FilesUnzipped);
    ReleaseIoResources();
    Boxes.Stop();
    return 0;
}
