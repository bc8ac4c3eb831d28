// Output paths, folders and the overwrite question, and the path routines.
//
// A slash and a backslash both separate path components wherever a path is
// taken apart; an output path holds backslashes only.
#ifndef OMBRIX_CORE_PATHS_H
#define OMBRIX_CORE_PATHS_H

#include <windows.h>

// The folder attribute bit that ProbePath stores for a folder.
enum {
    PROBE_FOLDER = FILE_ATTRIBUTE_DIRECTORY,
};

// The steps of one entry: each answers nonzero to go on with the entry and
// 0 to skip its data, or ends the run through the recovery point.
//
// BuildOutputPath turns the entry name in EntryPath into its output path
// under DestinationFolder. A name that would reach outside that folder ends
// the run with MSG_UNSAFE_NAME.
int BuildOutputPath(void);
// Creates every missing folder of EntryPath: of an output path up to its file
// name, or of a folder entry's raw name (ending in a separator) joined behind
// DestinationFolder, up to its last component.
int MakeOutputFolders(void);
// 1 to write the file, 0 to skip it; Cancel returns with RECOVERY_CANCELLED.
int ConfirmOverwrite(void);
// 1 when the drive named by the path's first character is usable.
int IsDriveValid(const char *path);

// 0 when something of that name exists, 1 when nothing does. For a folder,
// `folderFlag` (when given) receives PROBE_FOLDER; it is left alone otherwise.
int ProbePath(const char *path, DWORD *folderFlag);
// GetCurrentDirectoryA into `buffer`; returns `buffer`.
char *QueryCurrentFolder(char *buffer, DWORD size);
// 0 when the folder was created, 1 otherwise (also when it exists).
int MakeFolder(const char *path);
// Drops one trailing backslash that is not part of a root ("C:\", "\\").
void TrimTrailingBackslash(char *path);
// Appends a backslash unless the path already ends in a separator; the empty
// path becomes "\". The buffer needs room for one more character.
void EnsureTrailingSeparator(char *path);
// The position just after the path's last separator, the first character
// never counted; an empty path gives itself.
char *FindFileNamePart(char *path);

#endif
