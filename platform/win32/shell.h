// Shell folders: the known folders of the machine and directory creation.
#pragma once

#include "platform/win32/types.h"

#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_PROGRAM_FILESX86 0x002a
#define CSIDL_SYSTEM 0x0025
#define CSIDL_WINDOWS 0x0024
#define CSIDL_PERSONAL 0x0005
#define CSIDL_FLAG_CREATE 0x8000
#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

// Known folders: C:\Users\<user>\AppData\Local (the user name comes from
// ZARN_USER, else "User"), C:\Program Files, C:\Program Files (x86)...
HRESULT SHGetFolderPathW(HANDLE window, int folder, HANDLE token, DWORD flags, LPWSTR path);
// "C:\Windows": the number of units written without the terminator, or
// the units needed with it when `units` is too small.
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT units);
// Creates a folder and every missing parent: ERROR_SUCCESS, ERROR_ALREADY_EXISTS
// when it is there, ERROR_FILE_EXISTS when a file has the name, ERROR_PATH_NOT_FOUND
// or ERROR_BAD_PATHNAME for a path that cannot be a folder.
int SHCreateDirectoryExW(HANDLE window, LPCWSTR path, const SECURITY_ATTRIBUTES* attributes);

// Replaces each %NAME% by the variable's value: the process environment
// first, then the machine's own (SystemRoot, windir, ProgramFiles,
// ProgramFiles(x86), ProgramData, USERPROFILE, APPDATA, LOCALAPPDATA,
// USERNAME, SystemDrive). An unknown %NAME% stays as it is. Answers the
// units needed including the terminator; more than outUnits means nothing
// usable was written.
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR out, DWORD outUnits);
