// mksfx: zipping a folder.
//
// Entries are written in name order, each folder as an entry of its own
// (name ending in '/', external attribute FILE_ATTRIBUTE_DIRECTORY) before
// what it holds. The names, UTF-8 on this system, are written in the ANSI
// code page asked for, the form in which the extractor hands them to
// Windows. A file is deflated (raw Deflate, zlib level 9) unless the stored
// form is smaller. Times are the files' modification times as local
// DOS dates, the form that the extractor gives the files it writes.
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "zip.h"

namespace fs = std::filesystem;

enum : uint32_t {
    VERSION_NEEDED = 20,   // 2.0: Deflate and folders
    METHOD_STORED = 0,
    METHOD_DEFLATED = 8,
    ATTRIBUTE_DIRECTORY = 0x10,
    ATTRIBUTE_ARCHIVE = 0x20,
    DOS_FIRST_YEAR = 1980,
    SIZE_MAX_NAME = 0xFFFF,
};

static uint32_t DosDateTime(time_t when)
{
    struct tm local {};
    localtime_r(&when, &local);
    int year = local.tm_year + 1900;
    if (year < (int)DOS_FIRST_YEAR)
        return (1 << 5 | 1) << 16; // 1980-01-01 00:00
    uint32_t date = (year - DOS_FIRST_YEAR) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday;
    uint32_t time = local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2;
    return date << 16 | time;
}

static Bytes RawDeflate(const Bytes &input)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&stream, input.size()) + 16);
    stream.next_in = const_cast<uint8_t *>(input.data());
    stream.avail_in = input.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        throw BuildError("deflate failed");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

ZipArchive ZipFolder(const std::string &folder, uint32_t codePage)
{
    std::vector<fs::path> paths;
    std::error_code failure;
    for (auto it = fs::recursive_directory_iterator(folder, failure);
         !failure && it != fs::recursive_directory_iterator(); it.increment(failure))
        paths.push_back(it->path());
    if (failure)
        throw BuildError("cannot read folder " + folder + ": " + failure.message());
    std::vector<std::pair<std::string, fs::path>> entries;
    for (const fs::path &path : paths) {
        std::string relative = fs::relative(path, folder).generic_string();
        if (fs::is_directory(path))
            relative += '/';
        else if (!fs::is_regular_file(path))
            continue;
        std::string name = AnsiName(relative, codePage, folder);
        if (name.size() > SIZE_MAX_NAME)
            throw BuildError("name too long for a ZIP entry: " + name);
        entries.push_back({name, path});
    }
    std::sort(entries.begin(), entries.end());

    Bytes data, central;
    for (auto &[name, path] : entries) {
        bool isFolder = name.back() == '/';
        Bytes content;
        if (!isFolder)
            content = ReadFileBytes(path.string(), "file");
        if (content.size() > 0xFFFFFFFFull - 1 || data.size() > 0x7FFFFFFF)
            throw BuildError("folder too large for a 32-bit ZIP archive");
        struct stat info {};
        stat(path.c_str(), &info);
        uint32_t when = DosDateTime(info.st_mtime);
        uint32_t crc = crc32(0, content.data(), content.size());
        Bytes packed = content.empty() ? Bytes() : RawDeflate(content);
        uint32_t method = METHOD_DEFLATED;
        if (content.empty() || packed.size() >= content.size()) {
            packed = content;
            method = METHOD_STORED;
        }
        uint32_t localOffset = data.size();
        Append32(data, SIG_LOCAL_HEADER);
        Append16(data, VERSION_NEEDED);
        Append16(data, 0); // flags
        Append16(data, method);
        Append32(data, when);
        Append32(data, crc);
        Append32(data, packed.size());
        Append32(data, content.size());
        Append16(data, name.size());
        Append16(data, 0); // extra
        data.insert(data.end(), name.begin(), name.end());
        data.insert(data.end(), packed.begin(), packed.end());

        Append32(central, SIG_CENTRAL_HEADER);
        Append16(central, VERSION_NEEDED); // made by: MS-DOS, 2.0
        Append16(central, VERSION_NEEDED);
        Append16(central, 0);
        Append16(central, method);
        Append32(central, when);
        Append32(central, crc);
        Append32(central, packed.size());
        Append32(central, content.size());
        Append16(central, name.size());
        Append16(central, 0); // extra
        Append16(central, 0); // comment
        Append16(central, 0); // disk
        Append16(central, 0); // internal attributes
        Append32(central, isFolder ? ATTRIBUTE_DIRECTORY : ATTRIBUTE_ARCHIVE);
        Append32(central, localOffset);
        central.insert(central.end(), name.begin(), name.end());
    }
    if (entries.size() > 0xFFFF)
        throw BuildError("too many files for a 32-bit ZIP archive");
    uint32_t centralOffset = data.size();
    data.insert(data.end(), central.begin(), central.end());
    Append32(data, SIG_END_RECORD);
    Append16(data, 0); // this disk
    Append16(data, 0); // disk of the central directory
    Append16(data, entries.size());
    Append16(data, entries.size());
    Append32(data, central.size());
    Append32(data, centralOffset);
    Append16(data, 0); // comment
    return ParseZip(std::move(data), folder);
}
