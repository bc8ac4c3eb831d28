/* Removable drives in a Wine session: the mount manager's define request.
 * The request is Wine's own extension of the mount manager's interface; its
 * code and layout are Wine's, declared here by hand. */
#include "wine_drive.h"

#include <windows.h>
#include <winioctl.h>
#include <string.h>

#define MOUNTMGR_CONTROL_TYPE ((ULONG)'m')
#define IOCTL_DEFINE_UNIX_DRIVE \
    CTL_CODE(MOUNTMGR_CONTROL_TYPE, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS)
#define LOWER_CASE_BIT 0x20

struct UnixDrive {
    ULONG size;
    ULONG type;            /* DRIVE_REMOVABLE, or DRIVE_NO_ROOT_DIR to remove */
    ULONG fsType;
    DWORD serial;
    ULONGLONG unixDevice;
    WCHAR letter;
    USHORT mountPointOffset; /* the Unix folder, a NUL-terminated string */
    USHORT deviceOffset;
    USHORT labelOffset;
};

unsigned long DefineWineDrive(char letter, const char *unixFolder)
{
    static BYTE request[sizeof(struct UnixDrive) + 4 * MAX_PATH];
    struct UnixDrive *drive = (struct UnixDrive *)request;
    size_t size = sizeof *drive;
    memset(request, 0, sizeof request);
    drive->letter = (WCHAR)(letter | LOWER_CASE_BIT);
    if (unixFolder == NULL) {
        drive->type = DRIVE_NO_ROOT_DIR;
    } else {
        size_t length = strlen(unixFolder) + 1;
        if (size + length > sizeof request)
            return ERROR_FILENAME_EXCED_RANGE;
        drive->type = DRIVE_REMOVABLE;
        drive->mountPointOffset = (USHORT)size;
        memcpy(request + size, unixFolder, length);
        size += length;
    }
    drive->size = (ULONG)size;

    HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, 0);
    if (manager == INVALID_HANDLE_VALUE)
        return GetLastError();
    DWORD returned;
    BOOL done = DeviceIoControl(manager, IOCTL_DEFINE_UNIX_DRIVE, request, (DWORD)size, NULL, 0,
                                &returned, NULL);
    DWORD error = done ? 0 : GetLastError();
    CloseHandle(manager);
    return error;
}
