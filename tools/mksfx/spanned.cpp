// mksfx: spanned sets, an archive spread over removable disks.
//
//   mksfx --disk-size BYTES [--zip-volumes] [options] DIR/SETUP.EXE INPUT
//
// writes the disks as folders DIR/disk1, DIR/disk2, ... Each folder holds
// that disk's volume file and `.windows-label`, the disk's volume label
// "PKBACK# 001", "PKBACK# 002", ..., which Wine reports for a drive pointed
// at the folder.
//
// The set's archive is one byte stream: the spanning signature (50 4B 07 08)
// and the archive behind it, cut into volumes of at most BYTES bytes
// wherever the disk ends, also inside a header, a name or the data; what a
// disk then holds, and where the next one goes on, follows how the
// extractor reads across a disk's end (spancuts.cpp). The extractor reads
// the volumes strictly one after another.
//
// - .EXE volumes (the default, OPT_EXE_VOLUMES): every disk's file is named
//   like the program. Disk 1's is the program itself, built like a single
//   finished file: its last section holds the header strings and the first
//   part of the stream, to the file's end, padded at its front to whole file
//   alignments; ArchiveStart points at that part. Disk 1 therefore holds up
//   to one file alignment less than BYTES, and at most SIZE_LARGEST_CARRIED
//   in all.
// - .ZIP volumes (--zip-volumes): disk 1 holds the program, which carries
//   no archive (ArchiveStart is its end, where the header strings end), and
//   the first .ZIP volume; every other disk holds a .ZIP volume. The
//   program's bytes count against disk 1's capacity.
//
// The volume's name is the program's with everything from the last '.'
// replaced by ".EXE" or ".ZIP" (appended when there is no '.'), as the
// extractor builds it. EndRecordOffset is 0: a spanned set's end record is
// on its last disk and is never checked.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "builder.h"
#include "options.h"
#include "spancuts.h"

namespace {

enum : uint64_t {
    SIZE_SPAN_SIGNATURE = 4,
    LARGEST_DISK_NUMBER = 0xFFFE, // 0xFFFF reads as "no label" in the extractor
};

std::string FolderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string NameOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The volume's file name: from the name's last '.' on replaced.
std::string VolumeName(const std::string &programName, bool zipVolume)
{
    size_t dot = programName.rfind('.');
    std::string stem = dot == std::string::npos ? programName : programName.substr(0, dot);
    return stem + (zipVolume ? ".ZIP" : ".EXE");
}

std::string DiskLabel(size_t number)
{
    char label[32];
    std::snprintf(label, sizeof label, "PKBACK# %03zu", number);
    return label;
}

void MakeFolder(const std::string &path)
{
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        throw BuildError("cannot make the folder " + path);
}

Bytes Slice(const Bytes &bytes, size_t from, size_t count)
{
    return Bytes(bytes.begin() + from, bytes.begin() + from + count);
}

// The set's byte stream: the spanning signature, then the archive with its
// offsets counted from the stream's start.
Bytes SpanStream(const ZipArchive &source)
{
    ZipArchive archive = source;
    RelocateZip(archive, (uint32_t)SIZE_SPAN_SIGNATURE);
    Bytes stream;
    Append32(stream, SIG_DESCRIPTOR);
    stream.insert(stream.end(), archive.data.begin(), archive.data.end());
    return stream;
}

// Leftover disk folders of an earlier, longer set would look like more disks.
void RemoveOldDisks(const std::string &folder, size_t from, const std::string &programName)
{
    for (size_t number = from;; number++) {
        std::string disk = folder + "/disk" + std::to_string(number);
        struct stat info {};
        if (stat(disk.c_str(), &info) != 0)
            return;
        for (const std::string &name :
             {std::string(".windows-label"), VolumeName(programName, false),
              VolumeName(programName, true), programName})
            std::remove((disk + "/" + name).c_str());
        rmdir(disk.c_str());
    }
}

bool WriteSpannedSet(const BuildRequest &request, const ZipArchive &archive)
{
    if (request.diskSize == 0)
        return false;
    Bytes stream = SpanStream(archive);

    BuildRequest program = request;
    program.optionFlags |= OPT_SPANNED | (request.zipVolumes ? 0u : (uint32_t)OPT_EXE_VOLUMES);
    program.endRecordOffset = request.endRecordOffset.value_or(0);
    program.totalSize = request.totalSize.value_or(archive.totalUncompressed);
    Bytes programFile = AssembleSpannedProgram(program, {}).file;
    size_t firstRoom = request.zipVolumes
                           ? (size_t)(request.diskSize - std::min<uint64_t>(programFile.size(),
                                                                            request.diskSize))
                           : CarrierRoom(program, request.diskSize);
    if (firstRoom == 0)
        throw BuildError("the program takes " + std::to_string(programFile.size()) +
                         " bytes; a disk of " + std::to_string(request.diskSize) +
                         " bytes has no room beside it for the archive");

    // Disk 1 has room for what its program carries (.EXE volumes) or for
    // the .ZIP volume beside the program, every other disk for BYTES; where
    // a disk's room ends, the planner says what it holds and where the next
    // disk goes on.
    SpanCutPlanner planner(stream);
    std::vector<std::pair<size_t, size_t>> parts; // [from, to) of the stream
    size_t from = 0;
    size_t room = firstRoom;
    for (;;) {
        if (stream.size() - from <= room) {
            parts.push_back({from, stream.size()});
            break;
        }
        DiskCut cut = planner.CutAt(from + room);
        // Disk 1 may hold only the first bytes of a piece that disk 2 then
        // holds whole; a full disk must move the stream on.
        bool fullDisk = !parts.empty();
        if (cut.resume < from || (fullDisk && cut.resume == from) || cut.end < from)
            throw BuildError("a disk of " + std::to_string(request.diskSize) +
                             " bytes cannot hold the record at archive offset " +
                             std::to_string(from));
        parts.push_back({from, cut.end});
        from = cut.resume;
        room = (size_t)request.diskSize;
    }
    if (parts.size() > LARGEST_DISK_NUMBER)
        throw BuildError("the set would need " + std::to_string(parts.size()) + " disks");
    if (!request.zipVolumes) // the program carries disk 1's part: within its room
        programFile = AssembleSpannedProgram(
            program, Slice(stream, parts[0].first, parts[0].second - parts[0].first)).file;

    std::string folder = FolderOf(request.outputPath);
    std::string programName = NameOf(request.outputPath);
    for (size_t index = 0; index < parts.size(); index++) {
        size_t number = index + 1;
        std::string disk = folder + "/disk" + std::to_string(number);
        MakeFolder(disk);
        std::string label = DiskLabel(number);
        WriteFileAtomically(disk + "/.windows-label", Bytes(label.begin(), label.end()));
        Bytes volume = Slice(stream, parts[index].first, parts[index].second - parts[index].first);
        if (number == 1 && !request.zipVolumes) {
            volume = programFile;
        } else if (number == 1) {
            WriteFileAtomically(disk + "/" + programName, programFile);
        }
        WriteFileAtomically(disk + "/" + VolumeName(programName, request.zipVolumes), volume);
    }
    RemoveOldDisks(folder, parts.size() + 1, programName);
    std::printf("mksfx: %zu disks of at most %llu bytes in %s/disk1 ...\n", parts.size(),
                (unsigned long long)request.diskSize, folder.c_str());
    return true;
}

OutputWriterRegistration SpannedWriter(WriteSpannedSet);

OptionRegistration SpannedOptions({
    {"--disk-size", "BYTES",
     "write a spanned set: folders disk1, disk2, ... beside OUTPUT, each at most BYTES",
     [](BuildRequest &r, const std::string &v) {
         r.diskSize = ParseUnsigned("--disk-size", v, 10);
         if (r.diskSize == 0)
             throw BuildError("--disk-size: a disk holds at least one byte");
     }},
    {"--zip-volumes", "", "with --disk-size: .ZIP volumes beside the program, not .EXE ones",
     [](BuildRequest &r, const std::string &) { r.zipVolumes = true; }},
});

} // namespace
