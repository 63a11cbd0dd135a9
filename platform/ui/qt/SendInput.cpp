// Synthesised keyboard input: to the focus window as key messages, or, under
// an X server, as the server's own key events through XTest. The X
// libraries are loaded when first needed, so a program that never sends
// input under X never needs them.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/ui/input.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"
#include "platform/win32/errors.h"

namespace platform::ui {
namespace {

std::mutex gLogLock;
std::vector<KEYBDINPUT>& Log() {
  static auto* log = new std::vector<KEYBDINPUT>;
  return *log;
}

// The X server's side: a connection of its own and the three calls used.
struct XServer {
  using OpenDisplay = void* (*)(const char*);
  using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
  using Flush = int (*)(void*);
  using FakeKeyEvent = int (*)(void*, unsigned int, int, unsigned long);

  void* display = nullptr;
  KeysymToKeycode keysymToKeycode = nullptr;
  Flush flush = nullptr;
  FakeKeyEvent fakeKeyEvent = nullptr;
};

// Null without a DISPLAY; a display named but not reachable (or without
// XTest) is said once on stderr and the events go to the focus window.
XServer* Server() {
  static XServer* server = []() -> XServer* {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11 || !xtst) {
      std::fprintf(stderr, "SendInput: libX11 or libXtst is missing; keys go to the focus window\n");
      return nullptr;
    }
    auto* s = new XServer;
    auto open = reinterpret_cast<XServer::OpenDisplay>(dlsym(x11, "XOpenDisplay"));
    s->keysymToKeycode = reinterpret_cast<XServer::KeysymToKeycode>(dlsym(x11, "XKeysymToKeycode"));
    s->flush = reinterpret_cast<XServer::Flush>(dlsym(x11, "XFlush"));
    s->fakeKeyEvent = reinterpret_cast<XServer::FakeKeyEvent>(dlsym(xtst, "XTestFakeKeyEvent"));
    s->display = open && s->keysymToKeycode && s->flush && s->fakeKeyEvent ? open(name) : nullptr;
    if (!s->display) {
      std::fprintf(stderr, "SendInput: no X display %s; keys go to the focus window\n", name);
      delete s;
      return nullptr;
    }
    return s;
  }();
  return server;
}

bool SendToX(XServer& server, WORD vk, bool down) {
  const unsigned long keysym = KeysymOfVirtualKey(vk);
  if (!keysym) return false;
  const unsigned char keycode = server.keysymToKeycode(server.display, keysym);
  if (!keycode) return false;
  server.fakeKeyEvent(server.display, keycode, down ? 1 : 0, 0);
  server.flush(server.display);
  return true;
}

void SendToFocus(const KEYBDINPUT& key, bool down) {
  const int vk = key.wVk;
  // Alt without Ctrl makes system keys, Alt itself included.
  const bool alt = vk == VK_MENU ? down : (GetKeyState(VK_MENU) & 0x8000) != 0;
  const bool system = alt && !(GetKeyState(VK_CONTROL) & 0x8000);
  const bool wasDown = (GetKeyState(vk) & 0x8000) != 0;
  SetKeyDown(vk, down);
  HWND focus = GetFocus();
  if (!focus) return;
  LPARAM lParam = 1 | (static_cast<LPARAM>(key.wScan & 0xFF) << 16);
  if (key.dwFlags & KEYEVENTF_EXTENDEDKEY) lParam |= LPARAM{1} << 24;
  if (alt) lParam |= LPARAM{1} << 29;
  if (down && wasDown) lParam |= LPARAM{1} << 30;
  if (!down) lParam |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
  const UINT message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  PostMessageW(focus, message, static_cast<WPARAM>(vk), static_cast<LPARAM>(static_cast<uint32_t>(lParam)));
}

}  // namespace

unsigned long KeysymOfVirtualKey(WORD vk) {
  if (vk >= 'A' && vk <= 'Z') return 'a' + (vk - 'A');
  if (vk >= '0' && vk <= '9') return vk;
  if (vk >= VK_F1 && vk <= VK_F12) return 0xFFBEul + (vk - VK_F1);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return 0xFFB0ul + (vk - VK_NUMPAD0);
  switch (vk) {
    case VK_SHIFT: case VK_LSHIFT: return 0xFFE1;
    case VK_RSHIFT: return 0xFFE2;
    case VK_CONTROL: case VK_LCONTROL: return 0xFFE3;
    case VK_RCONTROL: return 0xFFE4;
    case VK_MENU: case VK_LMENU: return 0xFFE9;
    case VK_RMENU: return 0xFFEA;
    case VK_BACK: return 0xFF08;
    case VK_TAB: return 0xFF09;
    case VK_RETURN: return 0xFF0D;
    case VK_PAUSE: return 0xFF13;
    case VK_SCROLL: return 0xFF14;
    case VK_ESCAPE: return 0xFF1B;
    case VK_HOME: return 0xFF50;
    case VK_LEFT: return 0xFF51;
    case VK_UP: return 0xFF52;
    case VK_RIGHT: return 0xFF53;
    case VK_DOWN: return 0xFF54;
    case VK_PRIOR: return 0xFF55;
    case VK_NEXT: return 0xFF56;
    case VK_END: return 0xFF57;
    case VK_INSERT: return 0xFF63;
    case VK_NUMLOCK: return 0xFF7F;
    case VK_MULTIPLY: return 0xFFAA;
    case VK_ADD: return 0xFFAB;
    case VK_SUBTRACT: return 0xFFAD;
    case VK_DECIMAL: return 0xFFAE;
    case VK_DIVIDE: return 0xFFAF;
    case VK_CAPITAL: return 0xFFE5;
    case VK_LWIN: return 0xFFEB;
    case VK_RWIN: return 0xFFEC;
    case VK_DELETE: return 0xFFFF;
    case VK_SPACE: return 0x20;
    case VK_OEM_1: return ';';
    case VK_OEM_PLUS: return '=';
    case VK_OEM_COMMA: return ',';
    case VK_OEM_MINUS: return '-';
    case VK_OEM_PERIOD: return '.';
    case VK_OEM_2: return '/';
    case VK_OEM_3: return '`';
    case VK_OEM_4: return '[';
    case VK_OEM_5: return '\\';
    case VK_OEM_6: return ']';
    case VK_OEM_7: return '\'';
    default: return 0;
  }
}

std::vector<KEYBDINPUT> SentKeyboardInput() {
  std::lock_guard<std::mutex> lock(gLogLock);
  return Log();
}

void ClearSentKeyboardInput() {
  std::lock_guard<std::mutex> lock(gLogLock);
  Log().clear();
}

}  // namespace platform::ui

UINT SendInput(UINT count, LPINPUT inputs, int size) {
  using namespace platform::ui;
  if (size != static_cast<int>(sizeof(INPUT)) || (count && !inputs)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT inserted = 0;
  for (UINT i = 0; i < count; ++i) {
    if (inputs[i].type != INPUT_KEYBOARD) continue;
    const KEYBDINPUT& key = inputs[i].ki;
    const bool down = !(key.dwFlags & KEYEVENTF_KEYUP);
    {
      std::lock_guard<std::mutex> lock(gLogLock);
      Log().push_back(key);
    }
    if (XServer* server = Server()) {
      SetKeyDown(key.wVk, down);
      if (!SendToX(*server, key.wVk, down)) continue;
    } else {
      SendToFocus(key, down);
    }
    ++inserted;
  }
  return inserted;
}
