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
