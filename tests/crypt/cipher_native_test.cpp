// The password test natively, built with the alignment sanitizer: taking an
// encryption header off an entry changes CompressedSize, which lies off its
// natural alignment in the packed local header. A load or store through a
// misaligned pointer ends the test program there.
#include <gtest/gtest.h>

#include <stddef.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "codec/codec.h"
#include "core/recovery.h"

namespace {

TEST(CheckEntryPasswordNative, TakesTheHeaderOffThePackedSize)
{
    // The point of the test: the field is not on a four-byte boundary.
    ASSERT_NE((offsetof(ExtractionState, CurrentHeader) + offsetof(LocalHeader, CompressedSize)) %
                  alignof(DWORD),
              0u);
    FillCrcByteTable();
    std::string path = testing::TempDir() + "ombrix-cipher-native-" + std::to_string(getpid());
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const unsigned char header[SIZE_ENCRYPTION_HEADER] = {};
    fwrite(header, 1, sizeof header, file);
    fclose(file);

    char password[] = "pw";
    State.EnteredPassword = password;
    struct Case {
        DWORD stored; // the entry's size, the header included
        DWORD left;   // its data behind the header
    };
    for (const Case &c : {Case{100, 88}, Case{12, 0}, Case{5, 0}}) {
        State.ArchiveHandle = _lopen(path.c_str(), 0);
        ASSERT_NE(State.ArchiveHandle, HFILE_ERROR);
        State.CurrentHeader.CompressedSize = c.stored;
        CheckEntryPassword(); // whether the password fits does not matter here
        DWORD left = State.CurrentHeader.CompressedSize; // a copy: gtest binds a reference
        EXPECT_EQ(left, c.left) << c.stored;
        _lclose(State.ArchiveHandle);
        State.ArchiveHandle = 0;
    }
    State.EnteredPassword = nullptr;
    remove(path.c_str());
}

} // namespace
