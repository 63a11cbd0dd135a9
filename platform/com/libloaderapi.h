// Loading modules: a Windows module name or path maps onto a shared library
// under the machine root. A bare name ("avrt.dll") is looked for in
// "C:\Windows\System32"; a path goes through the machine's Windows path
// rules. A module that is not installed fails with ERROR_MOD_NOT_FOUND.
// Loads are counted per module; the last FreeLibrary unloads it. The
// system's own modules that the machine serves without a file ("UxTheme.dll")
// come from a table of system modules, looked up first by bare name.
#pragma once

#include "platform/win32/types.h"

typedef void (*FARPROC)();

// A module's optional "DllMain" export: called with DLL_PROCESS_ATTACH on
// its first load and DLL_PROCESS_DETACH before its last unload.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3
typedef BOOL (*DllEntryPoint)(HMODULE module, DWORD reason, LPVOID reserved);

HMODULE LoadLibraryW(LPCWSTR name);
BOOL FreeLibrary(HMODULE module);
// ERROR_PROC_NOT_FOUND when the module has no such export.
FARPROC GetProcAddress(HMODULE module, const char* name);

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
// The handle of a module already loaded in the process, by its file name
// ("ZARNPCIVIDEOASIO.DRV", any case) or its path; a module that is not
// loaded is never loaded here (ERROR_MOD_NOT_FOUND). The load count is
// raised unless UNCHANGED_REFCOUNT; PIN keeps the module loaded until the
// process ends, whatever FreeLibrary calls follow.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module);
// The handle of a loaded module without a new load ("kernel32" gets its
// ".dll"); the system's kernel32 is in every process. Null with
// ERROR_MOD_NOT_FOUND for a module that is not loaded.
HMODULE GetModuleHandleW(LPCWSTR name);

#include <map>
#include <string>
#include <string_view>

namespace platform::com {
// Installs a built shared library into the machine at a Windows path (the
// folders are created), as a setup program would copy it; false on failure.
bool InstallModule(const std::string& hostFile, std::u16string_view windowsPath);

// The functions a system module exports, by name.
using ModuleExports = std::map<std::string, FARPROC>;
// Puts a system module (a bare name, any case) in the table or replaces its
// exports; later GetProcAddress calls on a loaded handle see the new ones.
void SetSystemModule(std::u16string_view name, const ModuleExports& exports);
// Makes a system module one of the machine's own, as a layer that
// implements it registers it (ResetSystemModules keeps it).
void AddBuiltInSystemModule(std::u16string_view name, const ModuleExports& exports);
// Takes a system module out of the table: loads of it fail with
// ERROR_MOD_NOT_FOUND as for a missing file.
void RemoveSystemModule(std::u16string_view name);
// The machine's own system modules again, as at start.
void ResetSystemModules();
}  // namespace platform::com
