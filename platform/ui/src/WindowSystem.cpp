// The hooks a window system (or a test) attaches to, and message boxes.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "platform/ui/src/ThreadQueue.h"
#include "platform/ui/window_system.h"
#include "platform/win32/clock.h"
#include "platform/win32/unicode.h"
#include "platform/win32/errors.h"
#include "platform/win32/threads.h"

namespace platform::ui {

namespace {

std::atomic<WindowSystem*> gSystem{nullptr};

struct Hooks {
  std::mutex lock;
  POINT cursor{0, 0};
  MessageBoxHandler messageBox;
};

Hooks& H() {
  static Hooks* hooks = new Hooks;
  return *hooks;
}

std::string Narrow(const char16_t* text) { return text ? platform::text::Utf16ToUtf8(text) : std::string(); }

int DefaultButton(UINT type) {
  int second = (type & MB_DEFBUTTON2) != 0;
  switch (type & 0xF) {
    case MB_OKCANCEL: return second ? IDCANCEL : IDOK;
    case MB_ABORTRETRYIGNORE: return second ? IDRETRY : IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return second ? IDNO : IDYES;
    case MB_RETRYCANCEL: return second ? IDCANCEL : IDRETRY;
    default: return IDOK;
  }
}

}  // namespace

void SetWindowSystem(WindowSystem* system) { gSystem.store(system); }
WindowSystem* GetWindowSystem() { return gSystem.load(); }

BOOL PostInputMessage(const MSG& msg) {
  MSG input = msg;
  if (!input.time) input.time = GetTickCount();
  if (!input.pt.x && !input.pt.y) input.pt = CursorPosition();
  DWORD thread = input.hwnd ? WindowThreadId(input.hwnd) : GetCurrentThreadId();
  if (!thread) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (thread == GetCurrentThreadId()) return ThreadQueue::Current().Post(input) ? TRUE : FALSE;
  auto queue = ThreadQueue::Find(thread);
  return queue && queue->Post(input) ? TRUE : FALSE;
}

void SetCursorPosition(POINT point) {
  std::lock_guard<std::mutex> lock(H().lock);
  H().cursor = point;
}

POINT CursorPosition() {
  std::lock_guard<std::mutex> lock(H().lock);
  return H().cursor;
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(H().lock);
  H().messageBox = std::move(handler);
}

}  // namespace platform::ui

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  platform::ui::MessageBoxHandler handler;
  {
    std::lock_guard<std::mutex> lock(platform::ui::H().lock);
    handler = platform::ui::H().messageBox;
  }
  if (handler) return handler(owner, text ? text : u"", caption ? caption : u"Error", type);
  std::fprintf(stderr, "[%s] %s\n", platform::ui::Narrow(caption ? caption : u"Error").c_str(),
               platform::ui::Narrow(text).c_str());
  return platform::ui::DefaultButton(type);
}
