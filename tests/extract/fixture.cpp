// What the extraction tests share.
#include "support/guarded.h"
#include "fixture.h"

#include <windows.h>

#include "codec/codec.h"
#include "core/config.h"
#include "core/messages.h"
#include "core/extract.h"
#include "core/recovery.h"

uint32_t Crc32(const Bytes &data)
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

Bytes TextBytes(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

Bytes PatternBytes(size_t size, unsigned seed)
{
    Bytes bytes(size);
    uint32_t value = seed * 2654435761u;
    for (size_t i = 0; i < size; i++) {
        value = value * 1103515245u + 12345u;
        bytes[i] = (uint8_t)(value >> 16);
    }
    return bytes;
}

ZipEntry StoredEntry(const std::string &name, const Bytes &content)
{
    ZipEntry entry;
    entry.Name = name;
    entry.Data = content;
    entry.Crc = Crc32(content);
    entry.CompressedSize = entry.UncompressedSize = (uint32_t)content.size();
    return entry;
}

ZipEntry FolderEntry(const std::string &name)
{
    ZipEntry entry;
    entry.Name = name;
    return entry;
}

void ZipWriter::Raw(const Bytes &bytes)
{
    Out.insert(Out.end(), bytes.begin(), bytes.end());
}

void ZipWriter::U16(uint16_t value)
{
    Out.push_back(value & 0xFF);
    Out.push_back(value >> 8);
}

void ZipWriter::U32(uint32_t value)
{
    U16(value & 0xFFFF);
    U16(value >> 16);
}

void ZipWriter::Local(const ZipEntry &entry)
{
    Raw({'P', 'K', 3, 4});
    U16(20);
    U16(entry.Flags);
    U16(entry.Method);
    U16(entry.Time);
    U16(entry.Date);
    U32(entry.Crc);
    U32(entry.CompressedSize);
    U32(entry.UncompressedSize);
    U16((uint16_t)entry.Name.size());
    U16((uint16_t)entry.Extra.size());
    Raw(TextBytes(entry.Name));
    Raw(entry.Extra);
    Raw(entry.Data);
    if (entry.Descriptor) {
        Raw({'P', 'K', 7, 8});
        U32(entry.Crc);
        U32(entry.CompressedSize);
        U32(entry.UncompressedSize);
    }
    Written.push_back(entry);
}

void ZipWriter::Central(const std::string &name, const Bytes &extra, const std::string &comment)
{
    Raw({'P', 'K', 1, 2});
    U16(20);
    U16(20);
    for (int i = 0; i < 4; i++)
        U16(0); // flags, method, time, date
    for (int i = 0; i < 3; i++)
        U32(0); // CRC and sizes
    U16((uint16_t)name.size());
    U16((uint16_t)extra.size());
    U16((uint16_t)comment.size());
    U16(0);
    U16(0);
    U32(0);
    U32(0);
    Raw(TextBytes(name));
    Raw(extra);
    Raw(TextBytes(comment));
}

void ZipWriter::CentralDirectory()
{
    for (const ZipEntry &entry : Written)
        Central(entry.Name);
}

void ZipWriter::End(const std::string &comment)
{
    Raw({'P', 'K', 5, 6});
    for (int i = 0; i < 4; i++)
        U16(0);
    U32(0);
    U32(0);
    U16((uint16_t)comment.size());
    Raw(TextBytes(comment));
}

int RunGuarded(const std::function<void()> &step)
{
    return RunUnderRecoveryPoint(step);
}

static char TestMessageBuffer[SIZE_MESSAGE_BUFFER];

void ExtractTest::SetUp()
{
    static int serial;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    Root = std::string(temp) + "ombrix-extract-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++serial) + "\\";
    RemoveTree(Root);
    ASSERT_TRUE(CreateDirectoryA(Root.c_str(), NULL));
    Out = Root + "out";
    Archive = Root + "archive.zip";
    State.MessageBuffer = TestMessageBuffer;
    State.OverwriteWithoutPrompt = 0;
    State.EnteredPassword = nullptr;
    State.Spanned = 0;
    State.ExeVolumes = 0;
    State.MeterVisible = 0;
    State.FilesUnzipped = 0;
    State.MainDialogWindow = NULL;
    ConfigBlock.OptionFlags = 0;
    ConfigBlock.TotalUncompressedSize = 0;
    // The buffers and tables that set-up makes; UseArchive makes them again
    // through PrepareArchive itself.
    State.DecodeWindow = (BYTE *)LocalAlloc(LMEM_ZEROINIT, SIZE_WINDOW_BLOCK);
    State.InputBuffer = (BYTE *)LocalAlloc(LMEM_ZEROINIT, SIZE_IO_BUFFER);
    State.OutputChunk = (BYTE *)LocalAlloc(LMEM_ZEROINIT, SIZE_IO_BUFFER);
    FillCrcByteTable();
    LoadMessageTable();
    Boxes.Start();
}

void ExtractTest::TearDown()
{
    Boxes.Stop();
    ReleaseIoResources();
    RemoveTree(Root);
}

void ExtractTest::UseArchive(const Bytes &archive, const Bytes &prefix)
{
    Bytes file = prefix;
    file.insert(file.end(), archive.begin(), archive.end());
    ReleaseIoResources();
    WriteFileBytes(Archive, file);
    lstrcpyA(State.OwnPath, Archive.c_str());
    ConfigBlock.ArchiveStart = (DWORD)prefix.size();
    ASSERT_EQ(RunGuarded([] { PrepareArchive(); }), 0);
}

int ExtractTest::Extract()
{
    lstrcpyA(State.DestinationFolder, Out.c_str());
    State.BytesWritten = 0;
    State.BytesReported = 0;
    State.FilesUnzipped = 0;
    return RunExtraction();
}

Bytes ReadFileBytes(const std::string &path)
{
    Bytes bytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    DWORD size = GetFileSize(file, NULL);
    bytes.resize(size);
    DWORD got = 0;
    if (size != 0)
        ReadFile(file, bytes.data(), size, &got, NULL);
    bytes.resize(got);
    CloseHandle(file);
    return bytes;
}

std::string ReadFileText(const std::string &path)
{
    Bytes bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

bool Exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string &path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void WriteFileBytes(const std::string &path, const Bytes &bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    if (!bytes.empty())
        WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, NULL);
    CloseHandle(file);
}

void RemoveTree(const std::string &path)
{
    std::string folder = path;
    if (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string child = folder + "\\" + name;
            SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileA(child.c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}
