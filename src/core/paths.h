// Output paths, folders and the overwrite question, and the path routines.
#ifndef OMBRIX_CORE_PATHS_H
#define OMBRIX_CORE_PATHS_H

#include <windows.h>

// The position just after the path's last separator ('\\' or '/').
char *FindFileNamePart(char *path);
// 1 when nothing of that name exists; 0 when something does, and then
// 0x10 into *folderFlag (when given) when it is a folder.
int ProbePath(const char *path, DWORD *folderFlag);
// The current folder into `buffer` (at most `size` bytes); answers `buffer`.
char *QueryCurrentFolder(char *buffer, DWORD size);
// 0 when the folder was created, 1 otherwise.
int MakeFolder(const char *path);
// Drops one trailing backslash, except after a backslash or ':' and in a
// path of 2 characters or fewer.
void TrimTrailingBackslash(char *path);
// Appends a backslash unless the path already ends in a separator.
void EnsureTrailingSeparator(char *path);

#endif
