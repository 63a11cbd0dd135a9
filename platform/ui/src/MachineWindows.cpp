// Windows of the programs on one machine: a program attached to a serving
// machine names its windows with the high bits the machine gave it, so a
// window handle is one number on the whole machine; posts and sends to
// another program's window, and broadcasts to every program's top-level
// windows, go through the machine, which hands them to the window's program.
#include <atomic>
#include <thread>

#include "platform/ui/messages.h"
#include "platform/ui/src/ThreadQueue.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "platform/win32/errors.h"
#include "platform/win32/machine_link.h"
#include "platform/win32/registered_messages.h"
#include "platform/win32/unicode.h"

namespace platform::ui {
namespace {

constexpr uint64_t kBaseMask = ~uint64_t{0xFFFFFF};

uint64_t Value(HWND hwnd) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hwnd)); }

// The machine's messages for this program's windows, handed to the window
// layer as its own posts and sends.
void InstallSink() {
  machine::WindowMessageSink sink;
  sink.post = [](uint64_t hwnd, UINT message, uint64_t wParam, uint64_t lParam) {
    if (hwnd == Value(HWND_BROADCAST)) {
      PostToTopLevelWindows(message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
      return;
    }
    HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(hwnd));
    if (IsLiveWindow(window)) PostMessageW(window, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
  };
  sink.send = [](uint64_t hwnd, UINT message, uint64_t wParam, uint64_t lParam, uint64_t* result) {
    HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(hwnd));
    if (!IsLiveWindow(window)) return false;
    *result = static_cast<uint64_t>(SendMessageW(window, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)));
    return true;
  };
  sink.isWindow = [](uint64_t hwnd) { return IsLiveWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(hwnd))); };
  sink.find = [](const char16_t* className, const char16_t* title) {
    return Value(FindOwnWindow(className, title));
  };
  machine::SetWindowMessageSink(std::move(sink));
}

}  // namespace

namespace {
// A program that serves the machine hears the broadcasts of the programs
// attached to it.
const bool gLocalBroadcastSet = [] {
  machine::SetLocalBroadcast([](UINT message, uint64_t wParam, uint64_t lParam) {
    PostToTopLevelWindows(message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
  });
  return true;
}();
}  // namespace

uintptr_t WindowHandleBase() {
  static const uintptr_t base = [] {
    const uint64_t given = machine::NamedEventsAreTheMachines() ? machine::WindowHandleBase() : 0;
    if (given) InstallSink();
    return static_cast<uintptr_t>(given);
  }();
  return base;
}

bool IsOtherProgramsWindow(HWND hwnd) {
  const uint64_t value = Value(hwnd);
  if (hwnd == HWND_BROADCAST || !(value & kBaseMask) || (value & kBaseMask) == WindowHandleBase()) return false;
  return machine::NamedEventsAreTheMachines();
}

bool BroadcastsAreTheMachines() { return machine::NamedEventsAreTheMachines(); }

bool PostToOtherProgram(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return machine::MessageToMachineWindow(Value(hwnd), message, static_cast<uint64_t>(wParam),
                                         static_cast<uint64_t>(lParam), 0, nullptr);
}

LRESULT SendToOtherProgram(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The send waits on a thread of its own: meanwhile this thread answers
  // what is sent to it, also by the program it waits for.
  auto sent = std::make_shared<SentMessage>();
  DWORD error = ERROR_SUCCESS;
  std::thread helper([&, sent] {
    uint64_t result = 0;
    if (machine::MessageToMachineWindow(Value(hwnd), message, static_cast<uint64_t>(wParam),
                                        static_cast<uint64_t>(lParam), 1, &result))
      sent->result = static_cast<LRESULT>(result);
    else
      error = GetLastError();
    sent->done.Set();
  });
  ThreadQueue& self = ThreadQueue::Current();
  for (;;) {
    self.DeliverSentMessages();
    if (sent->done.State()) break;
    DispatcherObject* objects[2] = {&sent->done, self.WakeEvent()};
    Dispatcher::Wait(objects, 2, false, kNever);
  }
  helper.join();
  if (error != ERROR_SUCCESS) SetLastError(error == ERROR_DEVICE_NOT_CONNECTED ? ERROR_INVALID_WINDOW_HANDLE : error);
  return sent->result;
}

HWND FindOtherProgramsWindow(LPCWSTR className, LPCWSTR windowName) {
  if (!machine::NamedEventsAreTheMachines()) return nullptr;
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(machine::FindMachineWindow(className, windowName)));
}

namespace {
std::atomic<ForegroundRequestHandler> gForegroundHandler{nullptr};
}  // namespace

UINT ForegroundRequestMessage() {
  static const UINT number = RegisterWindowMessageW(u"ZarnMachine.SetForegroundWindow");
  return number;
}

void SetForegroundRequestHandler(ForegroundRequestHandler handler) { gForegroundHandler = handler; }

bool RequestForegroundOfOtherProgram(HWND hwnd) {
  if (!IsOtherProgramsWindow(hwnd)) return false;
  const UINT message = ForegroundRequestMessage();
  return message && PostToOtherProgram(hwnd, message, 0, 0);
}

bool HandleForegroundRequest(HWND hwnd, UINT message) {
  if (message < 0xC000 || message != ForegroundRequestMessage()) return false;
  if (ForegroundRequestHandler handler = gForegroundHandler.load()) handler(hwnd);
  return true;
}

bool IsOtherProgramsLiveWindow(HWND hwnd) {
  uint64_t answer = 0;
  return IsOtherProgramsWindow(hwnd) && machine::MessageToMachineWindow(Value(hwnd), 0, 0, 0, 2, &answer) && answer;
}

}  // namespace platform::ui

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return platform::RegisteredMessageNumber(name);
}

UINT RegisterWindowMessageA(LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string wide = platform::text::Utf8ToUtf16(name);
  return platform::RegisteredMessageNumber(wide);
}
