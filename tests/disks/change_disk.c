/* change_disk LETTER FOLDER
 *
 * Changes the disk in a removable drive of the running Wine session, as a
 * user would: drive LETTER becomes a removable drive on the Unix folder
 * FOLDER, whose file .windows-label is the disk's label. FOLDER "-" takes the
 * disk out, leaving the drive empty. */
#include <stdio.h>
#include <string.h>

#include "wine_drive.h"

int main(int argc, char **argv)
{
    if (argc != 3 || argv[1][0] == 0) {
        fprintf(stderr, "usage: change_disk LETTER FOLDER|-\n");
        return 2;
    }
    const char *folder = strcmp(argv[2], "-") == 0 ? NULL : argv[2];
    unsigned long error = DefineWineDrive(argv[1][0], folder);
    if (error != 0) {
        fprintf(stderr, "change_disk: the mount manager refused (%lu)\n", error);
        return 1;
    }
    return 0;
}
