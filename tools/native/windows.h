// The few Win32 types and calls that the codec and the byte source use, for
// the native (host) build of those areas: tests, fuzzing and benchmarks.
// This header stands in for the system's <windows.h> only in that build;
// the extractor itself is always built against the real one.
#ifndef OMBRIX_NATIVE_WINDOWS_H
#define OMBRIX_NATIVE_WINDOWS_H

#include <stddef.h>
#include <stdint.h>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef int BOOL;
typedef int HFILE;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef void *HANDLE;
typedef void *HLOCAL;
typedef void *HWND;
typedef void *HINSTANCE;
typedef void *HMODULE;
typedef void *HFONT;
typedef void *HCURSOR;
typedef intptr_t (*FARPROC)(void);
typedef uint16_t ATOM;

#define CALLBACK
#define WINAPI

enum {
    LMEM_FIXED = 0x0000,
    LMEM_ZEROINIT = 0x0040,
    OF_READ = 0x0000,
    OF_SHARE_DENY_WRITE = 0x0020,
    HFILE_ERROR = -1,
};

HLOCAL LocalAlloc(UINT flags, size_t bytes);
HLOCAL LocalFree(HLOCAL block);
HFILE _lopen(const char *path, int mode);
UINT _lread(HFILE file, void *buffer, UINT count);
HFILE _lclose(HFILE file);

#endif
