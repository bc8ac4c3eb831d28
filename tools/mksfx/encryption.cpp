// mksfx: encrypting the archive's entries with the traditional ZIP
// encryption, and the options that ask for it.
//
// The archive is rebuilt record by record in the order of its local
// headers: an entry chosen for encryption gets the encryption bit in its
// local and central headers, 12 more bytes in its compressed size (the
// encryption header), and its data encrypted behind the header; every other
// record and any bytes between records are copied as they are, and the
// central directory's offsets follow the moved records. Folder entries and
// entries that are encrypted already are left alone.
//
// Format notes: the check byte is the high byte of the entry's CRC-32,
// except for an entry with a data descriptor, whose writer could not know
// the CRC when it wrote the header: there it is the high byte of the DOS
// time. A descriptor's compressed size grows by 12 too; it has a signature
// or not, so its length is 16 or 12 bytes.
//
// The password never appears in a message.
#include <fnmatch.h>

#include <algorithm>
#include <cstdio>

#include "builder.h"
#include "options.h"
#include "zipcrypto.h"

enum : size_t {
    SIZE_MAX_PASSWORD = 254, // the longest password the extractor's dialog takes
    SIZE_LOCAL_HEADER = 30,
    SIZE_CENTRAL_HEADER = 46,
    SIZE_DESCRIPTOR = 16,            // with its signature
    SIZE_DESCRIPTOR_UNSIGNED = 12,   // without
    LOCAL_FLAGS = 6,
    LOCAL_TIME = 10,
    LOCAL_COMPRESSED = 18,
    LOCAL_NAME_LENGTH = 26,
    LOCAL_EXTRA_LENGTH = 28,
    CENTRAL_FLAGS = 8,
    CENTRAL_CRC = 16,
    CENTRAL_COMPRESSED = 20,
    CENTRAL_NAME_LENGTH = 28,
    CENTRAL_EXTRA_LENGTH = 30,
    CENTRAL_COMMENT_LENGTH = 32,
    CENTRAL_LOCAL_OFFSET = 42,
    END_CENTRAL_OFFSET = 16,
    FLAG_ENCRYPTED = 0x1,
    FLAG_DESCRIPTOR = 0x8,
};

static void SetPassword(BuildRequest &request, const std::string &password)
{
    if (password.empty() || password.size() > SIZE_MAX_PASSWORD)
        throw BuildError("the password must have 1 to " + std::to_string(SIZE_MAX_PASSWORD) +
                         " characters");
    if (password.find('\0') != std::string::npos)
        throw BuildError("the password holds a NUL");
    request.password = password;
    if (!request.encryptedFlagClear)
        request.optionFlags |= OPT_ENCRYPTED;
}

// The file's first line, without its line end.
static std::string ReadPasswordFile(const std::string &path)
{
    Bytes bytes = ReadFileBytes(path, "password file");
    std::string text(bytes.begin(), bytes.end());
    std::fill(bytes.begin(), bytes.end(), 0);
    size_t end = text.find('\n');
    if (end != std::string::npos)
        text.resize(end > 0 && text[end - 1] == '\r' ? end - 1 : end);
    return text;
}

static OptionRegistration EncryptionOptions({
    {"--password-file", "FILE",
     "encrypt the entries with the password in FILE's first line (1 to 254 bytes)",
     [](BuildRequest &r, const std::string &v) { SetPassword(r, ReadPasswordFile(v)); }},
    {"--password", "TEXT",
     "(tests) encrypt with TEXT; a command line is visible to other users",
     [](BuildRequest &r, const std::string &v) { SetPassword(r, v); }},
    {"--encrypt-only", "PATTERN",
     "encrypt only entries whose names match PATTERN (shell wildcards; repeatable)",
     [](BuildRequest &r, const std::string &v) { r.encryptOnly.push_back(v); }},
    {"--encrypted-flag-clear", "",
     "(tests) encrypt, but leave the encrypted bit clear: the first Unzip asks nothing",
     [](BuildRequest &r, const std::string &) {
         r.encryptedFlagClear = true;
         r.optionFlags &= ~uint32_t(OPT_ENCRYPTED);
     }},
});

static bool IsChosen(const BuildRequest &request, const std::string &name)
{
    if (name.empty() || name.back() == '/' || name.back() == '\\')
        return false; // a folder entry: its data is never read
    if (request.encryptOnly.empty())
        return true;
    for (const std::string &pattern : request.encryptOnly)
        if (fnmatch(pattern.c_str(), name.c_str(), 0) == 0)
            return true;
    return false;
}

static void Append(Bytes &out, const Bytes &from, size_t begin, size_t end)
{
    if (end < begin || end > from.size())
        throw BuildError("damaged archive: a record runs past its end");
    out.insert(out.end(), from.begin() + begin, from.begin() + end);
}

static void EncryptArchive(const BuildRequest &request, ZipArchive &zip)
{
    if (!request.password) {
        if (!request.encryptOnly.empty())
            throw BuildError("--encrypt-only needs --password-file or --password");
        return;
    }
    const Bytes &data = zip.data;
    Bytes central(data.begin() + zip.centralOffset, data.begin() + zip.endRecord);
    std::vector<size_t> entries; // offsets of the central headers in `central`
    for (size_t at = 0; at < central.size();) {
        entries.push_back(at);
        at += SIZE_CENTRAL_HEADER + Get16(central, at + CENTRAL_NAME_LENGTH) +
              Get16(central, at + CENTRAL_EXTRA_LENGTH) + Get16(central, at + CENTRAL_COMMENT_LENGTH);
    }
    std::sort(entries.begin(), entries.end(), [&](size_t a, size_t b) {
        return Get32(central, a + CENTRAL_LOCAL_OFFSET) < Get32(central, b + CENTRAL_LOCAL_OFFSET);
    });

    Bytes out;
    size_t cursor = 0; // the first byte of `data` not yet taken over
    size_t encrypted = 0;
    for (size_t entry : entries) {
        size_t local = Get32(central, entry + CENTRAL_LOCAL_OFFSET);
        if (local < cursor)
            throw BuildError("damaged archive: two entries overlap");
        Append(out, data, cursor, local);
        size_t newLocal = out.size();
        uint32_t flags = Get16(data, local + LOCAL_FLAGS);
        size_t dataStart = local + SIZE_LOCAL_HEADER + Get16(data, local + LOCAL_NAME_LENGTH) +
                           Get16(data, local + LOCAL_EXTRA_LENGTH);
        uint32_t compressed = Get32(central, entry + CENTRAL_COMPRESSED);
        size_t dataEnd = dataStart + compressed;
        size_t recordEnd = dataEnd;
        if (flags & FLAG_DESCRIPTOR)
            recordEnd += dataEnd + 4 <= data.size() && Get32(data, dataEnd) == SIG_DESCRIPTOR
                             ? SIZE_DESCRIPTOR : SIZE_DESCRIPTOR_UNSIGNED;
        std::string name(central.begin() + entry + SIZE_CENTRAL_HEADER,
                         central.begin() + entry + SIZE_CENTRAL_HEADER +
                             Get16(central, entry + CENTRAL_NAME_LENGTH));

        if ((flags & FLAG_ENCRYPTED) || !IsChosen(request, name)) {
            Append(out, data, local, recordEnd);
        } else {
            if (compressed > 0xFFFFFFFFu - SIZE_ENCRYPTION_HEADER)
                throw BuildError(name + ": too large to encrypt");
            uint8_t check = (flags & FLAG_DESCRIPTOR)
                                ? data.at(local + LOCAL_TIME + 1)
                                : Get32(central, entry + CENTRAL_CRC) >> 24;
            Append(out, data, local, dataStart);
            Put16(out, newLocal + LOCAL_FLAGS, flags | FLAG_ENCRYPTED);
            // A streamed entry's local header may hold zero sizes; they stay so.
            uint32_t localCompressed = Get32(out, newLocal + LOCAL_COMPRESSED);
            if (localCompressed != 0 || !(flags & FLAG_DESCRIPTOR))
                Put32(out, newLocal + LOCAL_COMPRESSED, localCompressed + SIZE_ENCRYPTION_HEADER);
            Bytes plain(data.begin() + dataStart, data.begin() + dataEnd);
            Bytes sealed = EncryptEntryData(*request.password, check, plain);
            out.insert(out.end(), sealed.begin(), sealed.end());
            size_t descriptor = out.size();
            Append(out, data, dataEnd, recordEnd);
            if (recordEnd != dataEnd) {
                size_t field = descriptor + (recordEnd - dataEnd == SIZE_DESCRIPTOR ? 8 : 4);
                Put32(out, field, Get32(out, field) + SIZE_ENCRYPTION_HEADER);
            }
            Put16(central, entry + CENTRAL_FLAGS, flags | FLAG_ENCRYPTED);
            Put32(central, entry + CENTRAL_COMPRESSED, compressed + SIZE_ENCRYPTION_HEADER);
            encrypted++;
        }
        Put32(central, entry + CENTRAL_LOCAL_OFFSET, newLocal);
        cursor = recordEnd;
    }
    Append(out, data, cursor, zip.centralOffset);
    size_t centralOffset = out.size();
    out.insert(out.end(), central.begin(), central.end());
    size_t endRecord = out.size();
    Append(out, data, zip.endRecord, data.size());
    Put32(out, endRecord + END_CENTRAL_OFFSET, centralOffset);
    if (out.size() > 0x7FFFFFFF)
        throw BuildError("the encrypted archive would be 2 GB or larger");
    if (encrypted == 0)
        std::fprintf(stderr, "mksfx: warning: no entry was encrypted\n");
    zip = ParseZip(std::move(out), request.inputPath);
}

static ArchiveFilterRegistration EncryptionFilter(EncryptArchive);
