// Stand-in for the path routines until they are built.
#include "core/paths.h"

char *FindFileNamePart(char *path)
{
    char *part = path;
    for (char *cursor = path; *cursor != 0; cursor++)
        if (*cursor == '\\' || *cursor == '/')
            part = cursor + 1;
    return part;
}

int ProbePath(const char *path, DWORD *folderFlag)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return 1;
    FindClose(search);
    if (folderFlag != NULL && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        *folderFlag = FILE_ATTRIBUTE_DIRECTORY;
    return 0;
}

char *QueryCurrentFolder(char *buffer, DWORD size)
{
    GetCurrentDirectoryA(size, buffer);
    return buffer;
}

int MakeFolder(const char *path)
{
    return CreateDirectoryA(path, NULL) ? 0 : 1;
}

void TrimTrailingBackslash(char *path)
{
    int length = lstrlenA(path);
    if (length > 2 && path[length - 1] == '\\' && path[length - 2] != '\\' &&
        path[length - 2] != ':')
        path[length - 1] = 0;
}

void EnsureTrailingSeparator(char *path)
{
    int length = lstrlenA(path);
    if (length > 0 && (path[length - 1] == '\\' || path[length - 1] == '/'))
        return;
    path[length] = '\\';
    path[length + 1] = 0;
}
