#include "consoles/pci-console/ConsoleShell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "clientapi/sl/ZARN_Exception.h"
#include "consoles/pci-console/ConsoleResources.h"
#include "consoles/pci-console/SLConsole.h"
#include "consoles/pci-console/WindowsSLGuiAdapter.h"
#include "platform/mfc/ansi.h"
#include "platform/mfc/dialogs.h"
#include "platform/ui/icons.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/registry.h"
#include "platform/win32/sync.h"

namespace pci_console {
namespace {

constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTimerMs = 500;

// The one live adapter (null outside a dialog run): the boxes take their
// owner from it.
WindowsSLGuiAdapter* gAdapter = nullptr;
bool gTimerStarted = false;
bool gClassRegistered = false;

// What WM_INITDIALOG hands the dialog: the title to show, or none.
struct DialogStart {
  const char* title;
};

std::string ShellString(UINT id) { return ConsoleStringById(id); }

HWND BoxOwner() { return gAdapter ? gAdapter->GetWindowHandle() : nullptr; }

void StorePath() {
  char path[261] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, 260);
  if (n == 0 || n >= 260) return;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kConsolePathKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path), n);
  RegCloseKey(key);
}

// A number of at most 19 characters, as the C library reads it.
long long Number(const std::string& argument) { return std::strtoll(argument.substr(0, 19).c_str(), nullptr, 10); }

// The errors the handlers raise, each shown in its box.
template <typename Action>
bool Reported(Action action) {
  try {
    action();
    return true;
  } catch (const zarn::ZARN_Exception& e) {
    ShowDriverErrorBox(e);
  } catch (uint32_t code) {
    ShowConsoleErrorBox(static_cast<long>(code));
  } catch (int32_t code) {
    ShowConsoleErrorBox(code);
  } catch (long code) {
    ShowConsoleErrorBox(code);
  } catch (...) {
    ShowUnknownErrorBox();
  }
  return false;
}

// The control's kind as the dialog dispatches by it.
void OnCommand(HWND dialog, int id, int code, HWND control) {
  if (id == IDOK && code == 0) {
    // A failing commit is shown; the settings the card runs with stay, and
    // the launcher still hears OK.
    Reported([] { gAdapter->Console().CommitSettings(); });
    EndDialog(dialog, kClosedWithOk);
    return;
  }
  if (id == IDCANCEL && code == 0) {
    EndDialog(dialog, kClosedWithCancel);
    return;
  }
  if (!control || !gAdapter) return;
  char kind[201] = {};
  GetClassNameA(control, kind, 200);
  const DWORD type = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE)) & BS_TYPEMASK;
  if (std::strcmp(kind, "Button") == 0 && code == 0 && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)) {
    Reported([&] { gAdapter->Console().OnButton(id); });
  } else if (std::strcmp(kind, "Button") == 0 && code == 0 && type == BS_AUTOCHECKBOX) {
    const bool checked = IsDlgButtonChecked(dialog, id) == BST_CHECKED;
    Reported([&] { gAdapter->Console().OnCheckBox(id, checked); });
  } else if (std::strcmp(kind, "ComboBox") == 0 && code == CBN_SELCHANGE) {
    const int selection = static_cast<int>(SendMessageA(control, CB_GETCURSEL, 0, 0));
    Reported([&] { gAdapter->Console().OnComboSelect(id, selection + 1); });
  }
}

}  // namespace

LaunchArguments ParseLaunchArguments(const char* commandLine) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (const char* c = commandLine ? commandLine : ""; *c; ++c) {
    if (*c == '"') {
      quoted = !quoted;
      any = true;
    } else if (*c == ' ' && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += *c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  LaunchArguments a;
  if (words.size() > 0) a.message = static_cast<UINT>(Number(words[0]));
  if (words.size() > 1) a.launcher = static_cast<DWORD>(Number(words[1]));
  if (words.size() > 2) {
    HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(Number(words[2])));
    if (owner && IsWindow(owner)) a.owner = owner;
  }
  if (words.size() > 3) a.title = words[3].substr(0, 99);
  return a;
}

INT_PTR RunDialogBoxApp(HINSTANCE instance, const char* commandLine, int show, DialogBoxAppCallback& callback) {
  const LaunchArguments a = ParseLaunchArguments(commandLine);
  const INT_PTR result = callback.Run(instance, show, a.owner, a.title.empty() ? nullptr : a.title.c_str());
  if (a.message != 0)
    PostMessageW(HWND_BROADCAST, a.message, static_cast<WPARAM>(result), static_cast<LPARAM>(a.launcher));
  return result;
}

bool RegisterConsoleDialogClass(HINSTANCE instance, bool icon) {
  if (gClassRegistered) return true;
  WNDCLASSEXA dialogClass{};
  dialogClass.cbSize = sizeof dialogClass;
  if (!GetClassInfoExA(nullptr, "#32770", &dialogClass)) return false;
  dialogClass.cbSize = sizeof dialogClass;
  dialogClass.hInstance = instance;
  dialogClass.lpszMenuName = nullptr;
  dialogClass.lpszClassName = kDialogClassName;
  dialogClass.hIcon = icon ? LoadIconW(instance, MAKEINTRESOURCEW(1)) : nullptr;
  gClassRegistered = RegisterClassExA(&dialogClass) != 0;
  return gClassRegistered;
}

INT_PTR WinMainCallback::Run(HINSTANCE instance, int, HWND owner, const char* title) {
  if (!owner) {
    // Held until the process ends.
    CreateMutexA(nullptr, FALSE, kStandAloneMutexName);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      if (HWND other = FindWindowA(kDialogClassName, nullptr)) SetForegroundWindow(other);
      return kOtherConsoleBroughtForward;
    }
  }
  RegisterConsoleDialogClass(instance, owner == nullptr);
  return RunConsoleDialog(instance, owner, title);
}

INT_PTR RunConsoleDialog(HINSTANCE instance, HWND owner, const char* title) {
  INT_PTR result = kNotRun;
  RegisterConsoleResources();
  Reported([&] {
    auto* adapter = new WindowsSLGuiAdapter(instance);
    gAdapter = adapter;
    DialogStart start{title};
    result = DialogBoxParamA(instance, MAKEINTRESOURCEA(kMainDialog), owner, &ConsoleDialogProc,
                             reinterpret_cast<LPARAM>(&start));
  });
  // The console logic's destructor may restore the start-up settings.
  Reported([] { delete gAdapter; });
  gAdapter = nullptr;
  return result;
}

int ConsoleWinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show) {
  StorePath();
  WinMainCallback callback;
  RunDialogBoxApp(instance, commandLine, show, callback);
  return 0;
}

INT_PTR CALLBACK ConsoleDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto* start = reinterpret_cast<const DialogStart*>(lParam);
      if (start && start->title) SetWindowTextA(dialog, start->title);
      if (!gAdapter) break;
      gAdapter->SetWindow(dialog);
      const bool started = Reported([] { gAdapter->Console().StartUp(); });
      if (!GetParent(dialog) && !GetWindow(dialog, GW_OWNER)) CenterWindowOn(dialog, nullptr);
      if (!started) {
        EndDialog(dialog, kStartFailed);
        break;
      }
      SetTimer(dialog, kTimerId, kTimerMs, &ConsoleTimerProc);
      gTimerStarted = true;
      break;
    }
    case WM_COMMAND:
      OnCommand(dialog, LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      break;
    case WM_DESTROY:
      if (gTimerStarted) KillTimer(dialog, kTimerId);
      gTimerStarted = false;
      break;
    default:
      break;
  }
  return FALSE;
}

void CALLBACK ConsoleTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  if (gAdapter) Reported([] { gAdapter->Console().OnTimer(); });
}

void ShowErrorText(const char* text) {
  MessageBoxA(BoxOwner(), text, ShellString(3004).c_str(), MB_OK | MB_ICONERROR);
}

void ShowDriverErrorBox(const zarn::ZARN_Exception& error) {
  std::string name = ShellString(static_cast<UINT>(4000 + error.code));
  if (error.code <= 0 || name.empty()) name = ShellString(3000);
  // The record's text need not end in a zero byte: at most its 80.
  const std::string recordText(error.text, strnlen(error.text, sizeof error.text));
  char text[512];
  std::snprintf(text, sizeof text, ShellString(3001).c_str(), name.c_str(), static_cast<long>(error.code),
                recordText.c_str());
  ShowErrorText(text);
}

void ShowConsoleErrorBox(long code) {
  char text[512];
  if (code < 0 || code > 3) {
    std::snprintf(text, sizeof text, ShellString(3002).c_str(), code);
  } else {
    std::string name = ShellString(static_cast<UINT>(3100 + code));
    if (name.empty()) {
      char number[24];
      std::snprintf(number, sizeof number, "%ld", code);
      name = number;
    }
    std::snprintf(text, sizeof text, ShellString(3005).c_str(), name.c_str());
  }
  ShowErrorText(text);
}

void ShowUnknownErrorBox() { ShowErrorText(ShellString(3003).c_str()); }

void CenterWindowOn(HWND window, HWND other) {
  RECT desktop{}, around{}, r{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  if (!other || !GetWindowRect(other, &around)) around = desktop;
  GetWindowRect(window, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  int left = (around.left + around.right) / 2 - width / 2;
  int top = (around.top + around.bottom) / 2 - height / 2;
  // On the desktop, each axis by itself; the right and bottom edges win.
  if (left < desktop.left) left = desktop.left;
  if (top < desktop.top) top = desktop.top;
  if (left + width > desktop.right) left = desktop.right - width;
  if (top + height > desktop.bottom) top = desktop.bottom - height;
  POINT at{left, top};
  if (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) ScreenToClient(GetParent(window), &at);
  MoveWindow(window, at.x, at.y, width, height, TRUE);
}

}  // namespace pci_console
