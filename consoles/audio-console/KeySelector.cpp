#include "consoles/audio-console/KeySelector.h"

#include <mutex>

#include "platform/ui/keyboard.h"

namespace audioconsole {

namespace {

constexpr size_t kKeyTextLength = 64;
constexpr uint32_t kCtrl = 1, kAlt = 2, kShift = 4;

uint32_t ModifierOf(WPARAM vk) {
  switch (vk) {
    case VK_CONTROL: return kCtrl;
    case VK_MENU: return kAlt;
    case VK_SHIFT: return kShift;
    default: return 0;
  }
}

std::u16string KeyName(uint32_t lParam) {
  WCHAR name[256] = {};
  if (GetKeyNameTextW(static_cast<LONG>(lParam), name, 256) <= 0) return u"Unknown";
  return std::u16string(name);
}

std::u16string Prefixes(uint32_t modifiers) {
  std::u16string text;
  if (modifiers & kCtrl) text += u"CTRL - ";
  if (modifiers & kAlt) text += u"ALT - ";
  if (modifiers & kShift) text += u"SHIFT - ";
  return text;
}

}  // namespace

std::u16string PedalKeyText(uint32_t keyLParam, uint32_t modifiers) {
  if (keyLParam == 0) return u"None";
  return Prefixes(modifiers) + KeyName(keyLParam);
}

void KeySelector::RegisterTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    platform::mfc::RegisterDialogTemplate(DialogTemplate{
        kTemplate,
        u"Key Selector",
        DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
        207,
        73,
        u"MS Sans Serif",
        8,
        {{IDOK, WC_BUTTONW, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 78, 52, 50, 14},
         {IDCANCEL, WC_BUTTONW, u"Cancel", WS_TABSTOP, 142, 52, 50, 14},
         {kClear, WC_BUTTONW, u"Clear", WS_TABSTOP, 14, 52, 50, 14},
         {kPrompt, WC_STATICW, u"Enter the key combination to use when the pedal is", SS_LEFT, 7, 8, 193, 17},
         {kKeyText, WC_STATICW, u"Key text here", SS_CENTER, 29, 32, 148, 8}}});
  });
}

KeySelector::KeySelector(CWnd* parent) : CDialog(kTemplate, parent) { RegisterTemplate(); }

INT_PTR KeySelector::Run(uint32_t direction, const std::u16string& text) {
  prompt = direction == 1 ? u"Enter the key combination to use when the pedal is depressed:"
                          : u"Enter the key combination to use when the pedal is released:";
  keyText = text;
  return DoModal();
}

void KeySelector::GetResult(std::u16string* text, uint32_t* keyLParamOut, uint32_t* packedKeyOut) const {
  if (cleared) {
    *text = u"None";
    *keyLParamOut = 0;
    *packedKeyOut = 0;
    return;
  }
  *text = keyText;
  *keyLParamOut = keyLParam;
  *packedKeyOut = packedKey;
}

void KeySelector::DoDataExchange(CDataExchange* dx) {
  if (pending) {
    keyText = Prefixes(modifiers) + KeyName(keyLParam);
    pending = false;
  }
  if (keyText.size() > kKeyTextLength) keyText.resize(kKeyTextLength);
  HWND text = dx->PrepareCtrl(kKeyText);
  HWND promptControl = dx->PrepareCtrl(kPrompt);
  if (dx->m_bSaveAndValidate) return;  // both are static texts the dialog alone writes
  SetWindowTextW(text, keyText.c_str());
  SetWindowTextW(promptControl, prompt.c_str());
}

BOOL KeySelector::PreTranslateMessage(MSG* msg) {
  switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      if (const uint32_t bit = ModifierOf(msg->wParam)) {
        modifiers |= bit;
      } else {
        keyLParam = static_cast<uint32_t>(msg->lParam);
        packedKey = (static_cast<uint32_t>(msg->wParam) << 8) | modifiers;
        pending = true;
        UpdateData(FALSE);
      }
      return TRUE;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (!pending) modifiers &= ~ModifierOf(msg->wParam);
      return TRUE;
    default:
      return CDialog::PreTranslateMessage(msg);
  }
}

BOOL KeySelector::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kClear && HIWORD(wParam) == BN_CLICKED) {
    cleared = true;
    OnOK();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

void KeySelector::OnOK() { CDialog::OnOK(); }

}  // namespace audioconsole
