// Other programs: CreateProcessW starts a program of the package (or any
// host program) as a process of its own, on the same machine root, so a
// program of the package attaches to the machine that serves it. The
// process handle is waitable and signalled when the process ends; its exit
// code is the program's exit status (0-255), or the code TerminateProcess
// gave.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"

#define PROCESS_TERMINATE 0x0001u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#define PROCESS_ALL_ACCESS 0x1FFFFFu

#define CREATE_NO_WINDOW 0x08000000u
#define DETACHED_PROCESS 0x00000008u
#define CREATE_NEW_PROCESS_GROUP 0x00000200u
#define CREATE_UNICODE_ENVIRONMENT 0x00000400u
#define NORMAL_PRIORITY_CLASS 0x00000020u

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};
typedef STARTUPINFOW* LPSTARTUPINFOW;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

// The program is `application` when given, else the first word of the
// command line (quotes as Windows splits them). A path with a drive is
// resolved under the machine root, an absolute host path taken as it is; a
// trailing ".exe" that names no file is dropped. The command line's words
// are the program's arguments. Environment blocks and startup information
// beyond the above are accepted and not used: the program inherits this
// one's environment and standard streams. hThread is a second handle to
// the process (its main thread ends with it).
BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags, LPVOID environment,
                    LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo, LPPROCESS_INFORMATION information);
// The older start of a program from an ANSI command line: above 31 when it
// started, else ERROR_FILE_NOT_FOUND (2) or another error number. The
// program runs as CreateProcessW starts it; its handles are not kept.
UINT WinExec(LPCSTR commandLine, UINT show);
#define STARTF_USESHOWWINDOW 0x00000001u
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// The program's command line: the program's name and its arguments, each
// quoted where it holds a space or is empty (as CreateProcessW takes them),
// unless the program set another one.
LPWSTR GetCommandLineW();
DWORD GetProcessId(HANDLE process);
BOOL TerminateProcess(HANDLE process, UINT exitCode);

namespace platform {
// The words of a command line, split as Windows splits them (quotes,
// backslashes before quotes).
std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);
// What GetCommandLineW answers from now on (a program whose own options
// come before the arguments it hands on).
void SetCommandLine(std::u16string_view commandLine);
}  // namespace platform
