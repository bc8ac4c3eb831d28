// Output files: time stamps, progress, the chunk sink and write failures.
#include "fixture.h"

#include "core/config.h"
#include "core/extract.h"
#include "core/output.h"
#include "core/recovery.h"

namespace {

class OutputTest : public ExtractTest {
  protected:
    // Extracts one empty entry stamped with `time` and `date`; answers the
    // file's last-write time as local SYSTEMTIME.
    SYSTEMTIME StampedTime(uint16_t time, uint16_t date)
    {
        ZipEntry entry = StoredEntry("t.txt", {});
        entry.Time = time;
        entry.Date = date;
        ZipWriter zip;
        zip.Local(entry);
        zip.CentralDirectory();
        zip.End();
        UseArchive(zip.Out);
        State.OverwriteWithoutPrompt = 1;
        EXPECT_EQ(Extract(), 0);
        return LastWriteTime(Out + "\\t.txt");
    }
    static SYSTEMTIME LastWriteTime(const std::string &path)
    {
        WIN32_FILE_ATTRIBUTE_DATA data;
        GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
        FILETIME local;
        FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
        SYSTEMTIME time;
        FileTimeToSystemTime(&local, &time);
        return time;
    }
};

uint16_t DosTime(int hours, int minutes, int halfSeconds)
{
    return (uint16_t)(hours << 11 | minutes << 5 | halfSeconds);
}

uint16_t DosDate(int years, int month, int day)
{
    return (uint16_t)(years << 9 | month << 5 | day);
}

struct StampCase {
    int Hours, Minutes, HalfSeconds, Years, Month, Day;      // as stored
    int WantHours, WantMinutes, WantSeconds, WantYear, WantMonth, WantDay;
};

TEST_F(OutputTest, StampClampsEachFieldIntoRange)
{
    const StampCase cases[] = {
        {13, 14, 15, 45, 6, 7, 13, 14, 30, 2025, 6, 7},   // in range
        {1, 2, 31, 20, 3, 4, 1, 2, 58, 2000, 3, 4},       // seconds 62 -> 58
        {1, 2, 30, 20, 3, 4, 1, 2, 58, 2000, 3, 4},       // seconds 60 -> 58
        {1, 63, 0, 20, 3, 4, 1, 59, 0, 2000, 3, 4},       // minutes 63 -> 59
        {1, 60, 0, 20, 3, 4, 1, 59, 0, 2000, 3, 4},       // minutes 60 -> 59
        {31, 0, 0, 20, 3, 4, 23, 0, 0, 2000, 3, 4},       // hours 31 -> 23
        {24, 0, 0, 20, 3, 4, 23, 0, 0, 2000, 3, 4},       // hours 24 -> 23
        {0, 0, 0, 20, 0, 0, 0, 0, 0, 2000, 1, 1},         // day 0, month 0
        {0, 0, 0, 20, 15, 9, 0, 0, 0, 2000, 12, 9},       // month 15 -> 12
        {0, 0, 0, 20, 13, 31, 0, 0, 0, 2000, 12, 31},     // month 13 -> 12
        {23, 59, 29, 119, 12, 31, 23, 59, 58, 2099, 12, 31},
    };
    for (const StampCase &c : cases) {
        SYSTEMTIME got = StampedTime(DosTime(c.Hours, c.Minutes, c.HalfSeconds),
                                     DosDate(c.Years, c.Month, c.Day));
        EXPECT_EQ(got.wYear, c.WantYear) << c.Years;
        EXPECT_EQ(got.wMonth, c.WantMonth) << c.Month;
        EXPECT_EQ(got.wDay, c.WantDay) << c.Day;
        EXPECT_EQ(got.wHour, c.WantHours) << c.Hours;
        EXPECT_EQ(got.wMinute, c.WantMinutes) << c.Minutes;
        EXPECT_EQ(got.wSecond, c.WantSeconds) << c.HalfSeconds;
    }
    // The header keeps the stored values.
    EXPECT_EQ(State.CurrentHeader.DosTime, DosTime(23, 59, 29));
}

// A day that its month does not have leaves the time the system gave.
TEST_F(OutputTest, ThirtiethOfFebruaryKeepsTheSystemsTime)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    SYSTEMTIME got = StampedTime(DosTime(10, 0, 0), DosDate(20, 2, 30));
    EXPECT_EQ(got.wYear, now.wYear);
    EXPECT_EQ(got.wMonth, now.wMonth);
    EXPECT_EQ(got.wDay, now.wDay);
}

TEST_F(OutputTest, ProgressPercentage)
{
    struct Case {
        DWORD Written, Total, Percent;
    };
    const Case cases[] = {
        {50001920, 100003840, 50}, {0, 0, 0},           {65536, 0, 0},
        {4000000000u, 4000000000u, 100}, {4000000000u, 2000000000u, 200},
        {65536, 131072, 50}, {2, 3, 66}, // the fraction is dropped, never rounded
    };
    for (const Case &c : cases) {
        State.BytesWritten = c.Written;
        ConfigBlock.TotalUncompressedSize = c.Total;
        EXPECT_EQ(ProgressPercentage(), c.Percent) << c.Written << " / " << c.Total;
    }
}

// The first report of a run comes with its 32nd chunk, the next with the
// 64th; the last partial chunk of an entry never counts.
TEST_F(OutputTest, ProgressReportsEvery64Kilobytes)
{
    std::string path = Root + "chunks.bin";
    State.OutputHandle = _lcreat(path.c_str(), 0);
    ASSERT_NE(State.OutputHandle, HFILE_ERROR);
    State.BytesWritten = 0;
    State.BytesReported = 0;
    State.CrcRegister = 0xFFFFFFFF;
    lstrcpyA(State.DisplayName, path.c_str());
    for (int chunk = 1; chunk <= 64; chunk++) {
        State.ChunkFill = SIZE_CHUNK;
        State.OutputCursor = State.OutputChunk + SIZE_CHUNK;
        EXPECT_EQ(RunGuarded([] { WriteOutputChunk(); }), 0);
        EXPECT_EQ(State.ChunkFill, 0u);
        EXPECT_EQ(State.OutputCursor, State.OutputChunk);
        DWORD expected = chunk < 32 ? 0 : chunk < 64 ? 65536 : 131072;
        EXPECT_EQ(State.BytesReported, expected) << chunk;
    }
    EXPECT_EQ(State.BytesWritten, 64u * SIZE_CHUNK);
    _lclose(State.OutputHandle);
    State.OutputHandle = 0;
    EXPECT_EQ(ReadFileBytes(path).size(), 64u * SIZE_CHUNK);
}

TEST_F(OutputTest, MemoryModeOnlyStartsTheNextChunk)
{
    BYTE block[16];
    State.MemoryTarget = 1;
    State.OutputCursor = block + 8;
    State.ChunkFill = SIZE_CHUNK;
    State.BytesWritten = 5;
    State.OutputHandle = 0;
    WriteOutputChunk();
    State.MemoryTarget = 0;
    EXPECT_EQ(State.ChunkFill, 0u);
    EXPECT_EQ(State.OutputCursor, block + 8);
    EXPECT_EQ(State.BytesWritten, 5u);
}

// A write that fails names the file and ends the run.
TEST_F(OutputTest, FailedWriteNamesTheFile)
{
    std::string path = Root + "readonly.bin";
    WriteFileBytes(path, TextBytes("x"));
    State.OutputHandle = _lopen(path.c_str(), OF_READ);
    ASSERT_NE(State.OutputHandle, HFILE_ERROR);
    lstrcpyA(State.DisplayName, path.c_str());
    State.ChunkFill = SIZE_CHUNK;
    EXPECT_EQ(RunGuarded([] { WriteOutputChunk(); }), RECOVERY_ABORTED);
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Texts[0], "Error writing to " + path + ".  Possible cause: disk full.");
    _lclose(State.OutputHandle);
    State.OutputHandle = 0;
}

TEST_F(OutputTest, FileThatCannotBeCreated)
{
    ASSERT_TRUE(CreateDirectoryA(Out.c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA((Out + "\\taken").c_str(), NULL));
    ZipWriter zip;
    zip.Local(StoredEntry("taken", TextBytes("x")));
    zip.CentralDirectory();
    zip.End();
    UseArchive(zip.Out);
    State.OverwriteWithoutPrompt = 1;
    EXPECT_EQ(Extract(), RECOVERY_ABORTED);
    ASSERT_EQ(Boxes.Texts.size(), 1u);
    EXPECT_EQ(Boxes.Texts[0], "Can't create output file: " + Out + "\\taken");
}

} // namespace
