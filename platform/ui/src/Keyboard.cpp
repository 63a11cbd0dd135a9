// Key state, the US English character layout and TranslateMessage.
#include <atomic>
#include <cstring>

#include "platform/ui/keyboard.h"
#include "platform/ui/messages.h"
#include "platform/ui/src/ThreadQueue.h"
#include "platform/win32/errors.h"

namespace platform::ui {

namespace {

constexpr uint8_t kDown = 0x80;
constexpr uint8_t kToggled = 0x01;

std::atomic<uint8_t> gKeys[256];

// Shifted and unshifted characters of the keys that are not letters.
struct KeyChars {
  BYTE vk;
  char16_t plain;
  char16_t shifted;
};
constexpr KeyChars kKeyChars[] = {
    {'0', u'0', u')'}, {'1', u'1', u'!'}, {'2', u'2', u'@'}, {'3', u'3', u'#'}, {'4', u'4', u'$'},
    {'5', u'5', u'%'}, {'6', u'6', u'^'}, {'7', u'7', u'&'}, {'8', u'8', u'*'}, {'9', u'9', u'('},
    {VK_OEM_3, u'`', u'~'}, {VK_OEM_MINUS, u'-', u'_'}, {VK_OEM_PLUS, u'=', u'+'}, {VK_OEM_4, u'[', u'{'},
    {VK_OEM_6, u']', u'}'}, {VK_OEM_5, u'\\', u'|'}, {VK_OEM_1, u';', u':'}, {VK_OEM_7, u'\'', u'"'},
    {VK_OEM_COMMA, u',', u'<'}, {VK_OEM_PERIOD, u'.', u'>'}, {VK_OEM_2, u'/', u'?'}, {VK_SPACE, u' ', u' '},
};

void Set(int vk, uint8_t bits, bool on) {
  if (vk < 0 || vk > 255) return;
  if (on)
    gKeys[vk].fetch_or(bits);
  else
    gKeys[vk].fetch_and(static_cast<uint8_t>(~bits));
}

int Generic(int vk) {
  switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return 0;
  }
}

bool Down(int vk) { return (gKeys[vk].load() & kDown) != 0; }

// The character a key gives with the current modifiers; 0 for none.
char16_t CharacterOf(int vk) {
  bool shift = Down(VK_SHIFT), ctrl = Down(VK_CONTROL), alt = Down(VK_MENU);
  bool caps = (gKeys[VK_CAPITAL].load() & kToggled) != 0;
  if (ctrl && alt) return 0;  // no AltGr characters on this layout
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return static_cast<char16_t>(vk - 'A' + 1);
    return (shift != caps) ? static_cast<char16_t>(vk) : static_cast<char16_t>(vk + 32);
  }
  switch (vk) {
    case VK_RETURN: return ctrl ? u'\n' : u'\r';
    case VK_BACK: return ctrl ? char16_t(0x7F) : u'\b';
    case VK_TAB: return ctrl ? 0 : u'\t';
    case VK_ESCAPE: return 0x1B;
    case VK_MULTIPLY: return u'*';
    case VK_ADD: return u'+';
    case VK_SUBTRACT: return u'-';
    case VK_DECIMAL: return u'.';
    case VK_DIVIDE: return u'/';
    default: break;
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<char16_t>(u'0' + (vk - VK_NUMPAD0));
  if (ctrl) {
    switch (vk) {
      case VK_OEM_4: return 0x1B;
      case VK_OEM_5: return 0x1C;
      case VK_OEM_6: return 0x1D;
      case VK_SPACE: return u' ';
      default: return 0;
    }
  }
  for (const KeyChars& k : kKeyChars)
    if (k.vk == vk) return shift ? k.shifted : k.plain;
  return 0;
}

}  // namespace

void SetKeyDown(int virtualKey, bool down) {
  bool wasDown = virtualKey >= 0 && virtualKey < 256 && Down(virtualKey);
  Set(virtualKey, kDown, down);
  if (int generic = Generic(virtualKey)) Set(generic, kDown, down);
  // A lock key toggles on each press.
  if (down && !wasDown && (virtualKey == VK_CAPITAL || virtualKey == VK_NUMLOCK || virtualKey == VK_SCROLL))
    gKeys[virtualKey].fetch_xor(kToggled);
}

void SetKeyToggled(int virtualKey, bool toggled) { Set(virtualKey, kToggled, toggled); }

void ResetKeyboardState() {
  for (auto& key : gKeys) key.store(0);
}

void NoteKeyMessage(const MSG& msg) {
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: SetKeyDown(static_cast<int>(msg.wParam & 0xFF), true); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: SetKeyDown(static_cast<int>(msg.wParam & 0xFF), false); break;
    default: break;
  }
}

}  // namespace platform::ui

SHORT VkKeyScanW(WCHAR ch) {
  if (ch >= u'a' && ch <= u'z') return static_cast<SHORT>(ch - 32);
  if (ch >= u'A' && ch <= u'Z') return static_cast<SHORT>(0x100 | ch);
  switch (ch) {
    case u'\r': return VK_RETURN;
    case u'\n': return 0x200 | VK_RETURN;
    case u'\b': return VK_BACK;
    case u'\t': return VK_TAB;
    case 0x1B: return VK_ESCAPE;
    case 0x7F: return 0x200 | VK_BACK;
    default: break;
  }
  if (ch >= 1 && ch <= 26) return static_cast<SHORT>(0x200 | ('A' + ch - 1));
  for (const auto& k : platform::ui::kKeyChars) {
    if (k.plain == ch) return static_cast<SHORT>(k.vk);
    if (k.shifted == ch) return static_cast<SHORT>(0x100 | k.vk);
  }
  return -1;
}

SHORT GetKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  uint8_t bits = platform::ui::gKeys[virtualKey].load();
  return static_cast<SHORT>(((bits & platform::ui::kDown) ? 0xFF80 : 0) | (bits & platform::ui::kToggled));
}

SHORT GetAsyncKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  return (platform::ui::gKeys[virtualKey].load() & platform::ui::kDown) ? static_cast<SHORT>(0x8000) : 0;
}

BOOL GetKeyboardState(PBYTE state) {
  if (!state) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (int i = 0; i < 256; ++i) state[i] = platform::ui::gKeys[i].load();
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  UINT charMessage;
  switch (msg->message) {
    case WM_KEYDOWN: charMessage = WM_CHAR; break;
    case WM_SYSKEYDOWN: charMessage = WM_SYSCHAR; break;
    case WM_KEYUP:
    case WM_SYSKEYUP: return TRUE;
    default: return FALSE;
  }
  char16_t ch = platform::ui::CharacterOf(static_cast<int>(msg->wParam & 0xFF));
  if (ch) {
    // The character comes next, before anything queued after the key.
    MSG charMsg = *msg;
    charMsg.message = charMessage;
    charMsg.wParam = ch;
    platform::ui::ThreadQueue::Current().Post(charMsg, true);
  }
  return TRUE;
}
