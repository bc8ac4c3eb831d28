/* Removable drives in a Wine session, for the tests of spanned sets.
 *
 * Wine's mount manager reads a drive's volume label (the file .windows-label
 * at the drive's root) once, when it defines the drive, and keeps it for as
 * long as the Wine session runs: a running program does not see a
 * re-pointed dosdevices link or a rewritten label file. Defining the drive
 * again through the mount manager, as winecfg does, is seen at once; that
 * is how the tests change disks. */
#ifndef OMBRIX_TESTS_WINE_DRIVE_H
#define OMBRIX_TESTS_WINE_DRIVE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Makes drive `letter` a removable drive on the Unix folder `unixFolder`,
 * or, with a null folder, removes the drive (an empty drive). Answers 0, or
 * the Windows error code. */
unsigned long DefineWineDrive(char letter, const char *unixFolder);

#ifdef __cplusplus
}
#endif

#endif
