// Output paths, folders and the overwrite question, and the path routines.
#ifndef OMBRIX_CORE_PATHS_H
#define OMBRIX_CORE_PATHS_H

// The position just after the path's last separator ('\\' or '/').
char *FindFileNamePart(char *path);

#endif
