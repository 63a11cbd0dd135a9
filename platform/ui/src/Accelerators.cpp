// Accelerator tables and their translation into WM_COMMAND.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/ui/keyboard.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win32/errors.h"

namespace {

struct Tables {
  std::mutex lock;
  std::map<HACCEL, std::vector<ACCEL>> tables;
  uintptr_t next = 0x30004;
};

Tables& A() {
  static Tables* tables = new Tables;
  return *tables;
}

bool Copy(HACCEL table, std::vector<ACCEL>& out) {
  std::lock_guard<std::mutex> lock(A().lock);
  auto it = A().tables.find(table);
  if (it == A().tables.end()) return false;
  out = it->second;
  return true;
}

}  // namespace

HACCEL CreateAcceleratorTableW(LPACCEL entries, int count) {
  if (!entries || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(A().lock);
  HACCEL handle = reinterpret_cast<HACCEL>(A().next);
  A().next += 4;
  A().tables[handle].assign(entries, entries + count);
  return handle;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  std::lock_guard<std::mutex> lock(A().lock);
  if (!A().tables.erase(table)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

int CopyAcceleratorTableW(HACCEL table, LPACCEL destination, int count) {
  std::vector<ACCEL> entries;
  if (!Copy(table, entries)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!destination) return static_cast<int>(entries.size());
  int n = std::min(count, static_cast<int>(entries.size()));
  if (n > 0) std::memcpy(destination, entries.data(), static_cast<size_t>(n) * sizeof(ACCEL));
  return std::max(n, 0);
}

int TranslateAcceleratorW(HWND hwnd, HACCEL table, LPMSG msg) {
  if (!msg) return 0;
  std::vector<ACCEL> entries;
  if (!Copy(table, entries)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!keyDown && !character) return 0;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  bool alt = GetKeyState(VK_MENU) < 0;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  for (const ACCEL& entry : entries) {
    if (entry.fVirt & FVIRTKEY) {
      if (!keyDown || entry.key != (msg->wParam & 0xFFFF)) continue;
      if (((entry.fVirt & FCONTROL) != 0) != ctrl || ((entry.fVirt & FALT) != 0) != alt ||
          ((entry.fVirt & FSHIFT) != 0) != shift)
        continue;
    } else {
      if (!character || entry.key != (msg->wParam & 0xFFFF)) continue;
      if (((entry.fVirt & FALT) != 0) != alt) continue;
    }
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
    return 1;
  }
  return 0;
}
