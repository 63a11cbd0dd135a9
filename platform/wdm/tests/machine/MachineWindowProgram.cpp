// A program with windows on the machine its test program serves: it
// registers window messages, broadcasts them, answers and makes sends to
// the windows of other programs, as the package's programs do when one
// starts another and waits for its answer. The scenario is the first
// argument; the exit status says what went wrong (0: everything as
// expected).
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/processes.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"
#include "platform/win32/unicode.h"

namespace {

constexpr UINT kAsk = WM_USER + 1;
constexpr UINT kAskBack = WM_USER + 2;

int Fail(int code, const char* what) {
  std::fprintf(stderr, "machine window program: %s (last error %u)\n", what, static_cast<unsigned>(GetLastError()));
  return code;
}

std::u16string Wide(const char* text) { return platform::text::Utf8ToUtf16(text); }

// What each window of this program was given of the message under watch.
UINT gWatched = 0;
int gSeen[4] = {};
WPARAM gWParam = 0;
LPARAM gLParam = 0;

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const int slot = static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (gWatched && message == gWatched) {
    ++gSeen[slot];
    gWParam = wParam;
    gLParam = lParam;
    return 0;
  }
  if (message == kAsk) {
    // Asks back the window that asked, while that program waits for this
    // answer.
    const LRESULT back = lParam ? SendMessageW(reinterpret_cast<HWND>(lParam), kAskBack, 0, 0) : 0;
    return static_cast<LRESULT>(wParam) * 2 + back;
  }
  if (message == kAskBack) return 23;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The next message, or false when none came in ten seconds: a test whose
// message never comes fails instead of waiting for ever.
bool NextMessage(MSG* msg) {
  while (!PeekMessageW(msg, nullptr, 0, 0, PM_REMOVE)) {
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 10'000, QS_ALLINPUT) == WAIT_TIMEOUT) return false;
  }
  return msg->message != WM_QUIT;
}

HWND MakeWindow(int slot, HWND parent, DWORD style = WS_OVERLAPPEDWINDOW) {
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = Procedure;
    windowClass.lpszClassName = u"ZarnMachineWindowTest";
    return RegisterClassExW(&windowClass) != 0;
  }();
  if (!registered) return nullptr;
  HWND hwnd = CreateWindowExW(0, u"ZarnMachineWindowTest", u"test", style, 0, 0, 100, 100, parent, nullptr, nullptr,
                              nullptr);
  if (hwnd) SetWindowLongPtrW(hwnd, GWLP_USERDATA, slot);
  return hwnd;
}

// Registers `first` and then `second`, which must answer `expected` (the
// machine's number of it), in both forms of the call.
int Register(const char* first, const char* second, UINT expected) {
  const UINT mine = RegisterWindowMessageW(Wide(first).c_str());
  if (mine < 0xC000 || mine > 0xFFFF) return Fail(10, "a registered number out of its range");
  if (mine == expected) return Fail(11, "two names have one number");
  if (RegisterWindowMessageW(Wide(second).c_str()) != expected) return Fail(12, "another number than the machine's");
  if (RegisterWindowMessageA(second) != expected) return Fail(13, "the narrow form differs");
  if (RegisterWindowMessageW(Wide(first).c_str()) != mine) return Fail(14, "a name's number changed");
  if (RegisterWindowMessageW(u"") != 0 || GetLastError() != ERROR_INVALID_PARAMETER) return Fail(15, "an empty name");
  return 0;
}

// Two top-level windows, a child and a message-only window; tells the test
// it is ready, then waits for the broadcast of `name`, which only the
// top-level windows get, each once.
int Receive(const char* name, const char* ready, WPARAM wParam, LPARAM lParam) {
  gWatched = RegisterWindowMessageW(Wide(name).c_str());
  HWND first = MakeWindow(0, nullptr);
  HWND second = MakeWindow(1, nullptr, WS_POPUP);
  HWND child = MakeWindow(2, first, WS_CHILD);
  HWND messageOnly = MakeWindow(3, HWND_MESSAGE);
  if (!first || !second || !child || !messageOnly) return Fail(20, "the windows");
  HANDLE readyEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, Wide(ready).c_str());
  if (!readyEvent || !SetEvent(readyEvent)) return Fail(21, "the ready event");
  MSG msg;
  while (!(gSeen[0] && gSeen[1]) && NextMessage(&msg)) DispatchMessageW(&msg);
  // What one broadcast posted is all queued by now.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  if (gSeen[0] != 1 || gSeen[1] != 1) return Fail(22, "a top-level window did not get the broadcast once");
  if (gSeen[2] || gSeen[3]) return Fail(23, "a child or message-only window got the broadcast");
  if (gWParam != wParam || gLParam != lParam) return Fail(24, "the broadcast's parameters");
  CloseHandle(readyEvent);
  return 0;
}

// A top-level window titled `title`; tells the test it is ready and runs
// until another program closes the window, which it must have brought
// forward first.
HWND gBroughtForward = nullptr;

int Hold(const char* title, const char* ready) {
  platform::ui::SetForegroundRequestHandler([](HWND hwnd) { gBroughtForward = hwnd; });
  HWND window = MakeWindow(0, nullptr);
  if (!window || !SetWindowTextW(window, Wide(title).c_str())) return Fail(70, "the window");
  HANDLE readyEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, Wide(ready).c_str());
  if (!readyEvent || !SetEvent(readyEvent)) return Fail(71, "the ready event");
  MSG msg;
  while (IsWindow(window)) {
    if (!NextMessage(&msg)) return Fail(72, "nobody closed the window");
    DispatchMessageW(&msg);
  }
  CloseHandle(readyEvent);
  if (gBroughtForward != window) return Fail(73, "the window was not brought forward first");
  return 0;
}

// Finds the window another program holds by its title (and class), finds
// nothing for a title or class no program has, brings it forward and
// closes it.
int FindOther(const char* title) {
  const std::u16string name = Wide(title);
  HWND found = FindWindowW(nullptr, name.c_str());
  if (!found) return Fail(80, "no window of that title");
  if (FindWindowW(u"ZarnMachineWindowTest", name.c_str()) != found) return Fail(81, "not by its class too");
  if (FindWindowW(u"ZarnNoSuchClass", name.c_str())) return Fail(82, "a window of a class nobody has");
  if (FindWindowW(nullptr, u"zarn no such window")) return Fail(83, "a window of a title nobody has");
  if (!IsWindow(found)) return Fail(84, "the found window is none");
  if (!platform::ui::RequestForegroundOfOtherProgram(found)) return Fail(86, "the foreground request");
  if (!PostMessageW(found, WM_CLOSE, 0, 0)) return Fail(85, "the close");
  return 0;
}

int Broadcast(const char* name, WPARAM wParam, LPARAM lParam, int times = 1) {
  const UINT number = RegisterWindowMessageW(Wide(name).c_str());
  if (!number) return Fail(30, "register");
  for (int i = 0; i < times; ++i)
    if (!PostMessageW(HWND_BROADCAST, number, wParam, lParam)) return Fail(31, "the broadcast");
  return 0;
}

// As a driver starts a console: a window of this program goes on the
// console's command line with the registered message and this program's
// id; the console asks the window, then broadcasts its result, which this
// program waits for among its messages.
int Launch(const char* self) {
  const UINT number = RegisterWindowMessageA("Zarn_RunDialogBoxApp_Message_v1");
  HWND owner = MakeWindow(0, nullptr);
  if (!number || !owner) return Fail(40, "the message or the window");
  const DWORD pid = GetCurrentProcessId();
  char line[512];
  std::snprintf(line, sizeof line, "\"%s\" console %d %ld %d", self, static_cast<int>(number), static_cast<long>(pid),
                static_cast<int>(reinterpret_cast<uintptr_t>(owner)));
  std::u16string wide = Wide(line);
  PROCESS_INFORMATION information{};
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessW(nullptr, wide.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &information))
    return Fail(41, "the console did not start");
  gWatched = 0;
  long result = -1;
  MSG msg;
  while (NextMessage(&msg)) {
    if (msg.message == number && static_cast<DWORD>(msg.lParam) == pid) {
      result = static_cast<long>(msg.wParam);
      break;
    }
    DispatchMessageW(&msg);
  }
  if (WaitForSingleObject(information.hProcess, 10'000) != WAIT_OBJECT_0) return Fail(42, "the console did not end");
  DWORD code = 0;
  GetExitCodeProcess(information.hProcess, &code);
  CloseHandle(information.hThread);
  CloseHandle(information.hProcess);
  if (code != 0) {
    std::fprintf(stderr, "machine window program: the console ended with %u\n", static_cast<unsigned>(code));
    return 43;
  }
  if (result != 63) return Fail(44, "the console's answer");
  return 0;
}

int Console(int number, long launcher, int ownerValue) {
  HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<unsigned>(ownerValue)));
  if (!IsWindow(owner)) return Fail(50, "the owner window is no window here");
  HWND none = reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(owner) + 0x1000);
  if (IsWindow(none)) return Fail(51, "a window no one made is one");
  SetLastError(ERROR_SUCCESS);
  if (SendMessageW(none, kAsk, 1, 0) != 0 || GetLastError() != ERROR_INVALID_WINDOW_HANDLE)
    return Fail(52, "a send to a window no one made");
  HWND mine = MakeWindow(0, nullptr);
  if (!mine || mine == owner) return Fail(53, "this program's window");
  // The owner asks this window back while this send waits: 20 * 2 + 23.
  const LRESULT answer = SendMessageW(owner, kAsk, 20, reinterpret_cast<LPARAM>(mine));
  if (answer != 63) {
    std::fprintf(stderr, "machine window program: the owner answered %ld\n", static_cast<long>(answer));
    return 54;
  }
  if (!PostMessageW(HWND_BROADCAST, static_cast<UINT>(number), static_cast<WPARAM>(answer), launcher))
    return Fail(55, "the broadcast of the result");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scenario = argc > 1 ? argv[1] : "";
  if (scenario == "register" && argc == 5)
    return Register(argv[2], argv[3], static_cast<UINT>(std::strtoul(argv[4], nullptr, 10)));
  if (scenario == "receive" && argc == 6)
    return Receive(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10), std::strtoll(argv[5], nullptr, 10));
  if (scenario == "hold" && argc == 4) return Hold(argv[2], argv[3]);
  if (scenario == "find" && argc == 3) return FindOther(argv[2]);
  if (scenario == "broadcast" && (argc == 5 || argc == 6))
    return Broadcast(argv[2], std::strtoull(argv[3], nullptr, 10), std::strtoll(argv[4], nullptr, 10),
                     argc == 6 ? std::atoi(argv[5]) : 1);
  if (scenario == "launch") {
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return Fail(2, "no path of this program");
    return Launch(self);
  }
  if (scenario == "console" && argc == 5) return Console(std::atoi(argv[2]), std::atol(argv[3]), std::atoi(argv[4]));
  std::fprintf(stderr, "usage: machine-window-program register|receive|broadcast|launch|console ...\n");
  return 2;
}
