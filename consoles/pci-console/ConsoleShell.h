// The PCI audio console as a program: its entry, the answer to a launcher
// (the card's ASIO driver starts the console and waits for its result), the
// single-instance rule of a console started by hand, the main dialog with
// its procedure and 500 ms timer, the centring of a stand-alone window and
// the boxes that report errors. The console logic does the real work.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/ui_types.h"
#include "platform/win32/types.h"

namespace zarn {
struct ZARN_Exception;
}

namespace pci_console {

// What a run of the dialog answers its launcher.
enum RunResult : INT_PTR {
  kClosedWithOk = 0,
  kClosedWithCancel = 1,
  kOtherConsoleBroughtForward = 2,
  kStartFailed = 4,
  kNotRun = 5,
  kNoDialog = -1,
};

constexpr const char* kDialogClassName = "ZARN_WKQSCnsl_DialogClass";
constexpr const char* kStandAloneMutexName = "ZARN_WKQSCnsl_RunningAsStandAlone";
constexpr const char* kConsolePathKey = "Software\\Velmora\\KQS\\ConsolePath";

// The launch arguments: a registered message number to answer with, the
// launcher's process id, the owner window and the window title.
struct LaunchArguments {
  UINT message = 0;
  DWORD launcher = 0;
  HWND owner = nullptr;
  std::string title;
};
// Arguments separated by spaces, double quotes group and are removed;
// numbers read as the C library reads them, each at most 19 characters, the
// title at most 99; an owner that names no window is none.
LaunchArguments ParseLaunchArguments(const char* commandLine);

class DialogBoxAppCallback {
 public:
  virtual INT_PTR Run(HINSTANCE instance, int show, HWND owner, const char* title) = 0;

 protected:
  ~DialogBoxAppCallback() = default;
};

class WinMainCallback final : public DialogBoxAppCallback {
 public:
  INT_PTR Run(HINSTANCE instance, int show, HWND owner, const char* title) override;
};

// Runs the callback with the parsed arguments and, when a message number
// was given, posts it to every top-level window with the result and the
// launcher's process id.
INT_PTR RunDialogBoxApp(HINSTANCE instance, const char* commandLine, int show, DialogBoxAppCallback& callback);
INT_PTR RunConsoleDialog(HINSTANCE instance, HWND owner, const char* title);
// The console's dialog class, a copy of the system's with this module, no
// menu and (started by hand) icon 1; once per run.
bool RegisterConsoleDialogClass(HINSTANCE instance, bool icon);
// The program's entry: stores its path, runs the dialog, always answers 0.
int ConsoleWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);

INT_PTR CALLBACK ConsoleDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void CALLBACK ConsoleTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

void ShowDriverErrorBox(const zarn::ZARN_Exception& error);
void ShowConsoleErrorBox(long code);
void ShowUnknownErrorBox();
void ShowErrorText(const char* text);

// Centres the window on the other one (or the desktop) and keeps it on the
// desktop.
void CenterWindowOn(HWND window, HWND other);

}  // namespace pci_console
