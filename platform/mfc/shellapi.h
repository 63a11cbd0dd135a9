// Starting a machine program by a file name, as the shell's "open" verb
// does: the file is looked up as given (a relative name against the
// working folder), and a program registered for that Windows path with
// platform::mfc::RegisterProgram runs on its own thread of the machine, or
// on the thread that registered it. Without a registered program a program
// file (".exe") installed there runs as a process of its own, as
// CreateProcessW starts it, in the working folder; anything else fails
// like a missing file.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/ui_types.h"

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define SE_ERR_FNF 2
#define SE_ERR_NOASSOC 31

typedef HANDLE HINSTANCE;

// Answers a value above 32 on success, an error code of 32 or less otherwise.
HINSTANCE ShellExecuteW(HWND window, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show);

namespace platform::mfc {
struct ShellStart {
  std::u16string verb;
  std::u16string file;        // the full Windows path started
  std::u16string parameters;
  std::u16string directory;
  int show;
};
// Where a registered program runs. kRegisteringThread: on the thread that
// registered it, when that thread's message loop next turns (so a dialog
// program gets windows of the user-interface thread, which alone shows
// them, and the caller's own work goes on around its modal loop).
enum class ProgramThread { kOwnThread, kRegisteringThread };
// A program of the machine at a Windows path; it is called with the start.
void RegisterProgram(const std::u16string& windowsPath, std::function<void(const ShellStart&)> program,
                     ProgramThread where = ProgramThread::kOwnThread);
void ForgetPrograms();
}  // namespace platform::mfc
