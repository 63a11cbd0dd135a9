#include "consoles/pci-console/InterfaceOptions.h"

#include <cstdio>
#include <mutex>

#include "clientapi/sl/CardOperations.h"
#include "clientapi/sl/ZARN_Exception.h"
#include "consoles/pci-console/ConsoleResources.h"
#include "consoles/pci-console/SLConsole.h"
#include "consoles/pci-console/SLConsoleSupport.h"
#include "platform/mfc/ansi.h"
#include "platform/mfc/dialogs.h"
#include "platform/ui/qt/surfaces.h"

namespace pci_console {
namespace {

constexpr DWORD kStyle = 0x90C800C4;      // pop-up, caption, system menu, modal frame, font
constexpr DWORD kStyleAes = 0x90C820C4;   // the same, centred on its owner
constexpr DWORD kDrop = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
constexpr DWORD kRadio = BS_AUTORADIOBUTTON;
constexpr int kNone = -1;  // a control nothing refers to

enum : int {
  kVersion = 103,
  kMirrorBank = 104,
  kWordOutRate = 133,
  // 5999
  kAdatModeLabel = 12345,
  kTypeI = 134,
  kTypeII = 135,
  // 6051
  kSteal = 104,
  kRateConvert = 105,
  kMirror = 106,
  kClock = 107,
  kFixed = 108,
  kPeakHold = 111,
  kClip = 112,
  kUnavailable = 134,
};

// The option types the dialogs read and write.
enum : uint32_t {
  kMirroredBank = 0,
  kAesMirror = 4,
  kStealInputs = 5,
  kAesClock = 6,
  kRateConversion = 7,
  kPeakHoldTimeout = 8,
  kClipTimeout = 9,
  kReferenceLevels = 10,
  kWordOut = 11,
};

void Register() {
  using platform::mfc::RegisterDialogTemplate;
  const char16_t* mirrorText =
      u"Select which bank you want mirrored on the Analog outs below.  Note that setting any bank to 'Analog' "
      u"overrides this setting.";
  RegisterDialogTemplate(DialogTemplate{
      kTroskOptions,
      u"Trosk Options",
      kStyle,
      240,
      120,
      u"Helv",
      8,
      {
          {kNone, WC_STATICW, u"Audio is always sent to a Trosk's Analog outputs, even if no bank is set to 'Analog'.",
           SS_LEFT, 8, 8, 224, 23},
          {kNone, WC_STATICW, mirrorText, SS_LEFT, 8, 32, 224, 26},
          {kVersion, WC_STATICW, u"", SS_LEFT, 8, 103, 156, 9},
          {kNone, WC_STATICW, u"&Mirror", SS_RIGHT, 41, 66, 39, 13},
          {kMirrorBank, WC_COMBOBOXW, u"", kDrop, 83, 64, 50, 60},
          {kNone, WC_STATICW, u"on Analog outs.", SS_LEFT, 135, 66, 65, 13},
          {IDOK, WC_BUTTONW, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 182, 98, 50, 14},
      }});
  DialogTemplate mk3{
      kTroskmk3Options,
      u"Troskmk3 Interface Options",
      kStyle,
      240,
      178,
      u"Helv",
      8,
      {
          {kNone, WC_STATICW,
           u"Audio is always sent to a Troskmk3's Analog outputs, even if no bank is set to 'Analog'.", SS_LEFT, 8, 8,
           224, 17},
          {kNone, WC_STATICW, mirrorText, SS_LEFT, 8, 29, 224, 19},
          {kNone, WC_STATICW, u"&Mirror", SS_RIGHT, 41, 52, 39, 13},
          {kMirrorBank, WC_COMBOBOXW, u"", kDrop, 83, 50, 50, 60},
          {kNone, WC_STATICW, u"on Analog outs.", SS_LEFT, 135, 52, 65, 13},
          {kNone, WC_STATICW, u"Input Reference Level", SS_LEFT, 8, 68, 72, 8},
      }};
  const char16_t* rows[] = {u"Analog 1-2", u"Analog 3-4", u"Analog 5-6", u"Analog 7-8"};
  for (int i = 0; i < 4; ++i) {
    const short y = static_cast<short>(79 + 12 * i);
    mk3.items.push_back({kNone, WC_STATICW, rows[i], SS_LEFT, 60, y, 35, 8});
    mk3.items.push_back({125 + 2 * i, WC_BUTTONW, u"+4 dBu", kRadio | WS_GROUP | WS_TABSTOP, 101, y, 39, 10});
    mk3.items.push_back({126 + 2 * i, WC_BUTTONW, u"-10 dBV", kRadio, 143, y, 41, 10});
  }
  mk3.items.push_back({kAdatModeLabel, WC_STATICW, u"ADAT Mode", SS_LEFT, 60, 127, 40, 8});
  mk3.items.push_back({kTypeI, WC_BUTTONW, u"Type I", kRadio | WS_GROUP | WS_TABSTOP, 101, 126, 36, 10});
  mk3.items.push_back({kTypeII, WC_BUTTONW, u"Type II", kRadio, 143, 126, 38, 10});
  mk3.items.push_back({kNone, WC_STATICW, u"Word Out Rate:", SS_LEFT | WS_GROUP, 8, 141, 51, 8});
  mk3.items.push_back({kWordOutRate, WC_COMBOBOXW, u"", kDrop, 66, 138, 166, 60});
  mk3.items.push_back({kVersion, WC_STATICW, u"", SS_LEFT, 8, 160, 156, 9});
  mk3.items.push_back({IDOK, WC_BUTTONW, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 182, 155, 50, 14});
  RegisterDialogTemplate(mk3);
  RegisterDialogTemplate(DialogTemplate{
      kPyrrinOptions,
      u"Pyrrin AES/EBU Options",
      kStyleAes,
      274,
      232,
      u"MS Sans Serif",
      8,
      {
          {101, WC_STATICW, u"AES/EBU Input", SS_CENTER, 8, 8, 60, 8},
          {102, WC_STATICW, u"AES/EBU Output", SS_CENTER, 8, 78, 60, 8},
          {117, WC_STATICW, u"Metering", SS_CENTER, 8, 148, 60, 8},
          {109, WC_STATICW, u"#3", SS_BITMAP, 16, 20, 42, 44},
          {110, WC_STATICW, u"#2", SS_BITMAP, 16, 90, 42, 44},
          {124, WC_STATICW, u"#4", SS_BITMAP, 16, 160, 42, 44},
          {kUnavailable, WC_STATICW, u"AES/EBU not available at current sample rate", SS_LEFT, 130, 8, 160, 8},
          {120, WC_STATICW, u"Steal Inputs:", SS_RIGHT, 68, 28, 44, 8},
          {kSteal, WC_COMBOBOXW, u"", kDrop, 120, 26, 140, 90},
          {kRateConvert, WC_BUTTONW, u"Rate Convert", BS_AUTOCHECKBOX | WS_TABSTOP, 120, 43, 124, 9},
          {121, WC_STATICW, u"Mirror:", SS_RIGHT, 68, 92, 44, 8},
          {kMirror, WC_COMBOBOXW, u"", kDrop, 120, 90, 140, 90},
          {122, WC_STATICW, u"Clock:", SS_RIGHT, 68, 112, 44, 8},
          {kClock, WC_COMBOBOXW, u"", kDrop, 120, 110, 140, 90},
          {kFixed, WC_BUTTONW, u"Fixed Frequency", BS_AUTOCHECKBOX | WS_TABSTOP, 120, 126, 136, 9},
          {114, WC_STATICW, u"ClipTime-out:", SS_RIGHT, 76, 166, 53, 8},
          {kClip, WC_COMBOBOXW, u"", kDrop, 137, 164, 100, 90},
          {123, WC_STATICW, u"Peak/Hold Time-out:", SS_RIGHT, 64, 186, 69, 8},
          {kPeakHold, WC_COMBOBOXW, u"", kDrop, 137, 184, 100, 90},
          {kVersion, WC_STATICW, u"", SS_LEFT, 8, 213, 144, 9},
          {IDCANCEL, WC_BUTTONW, u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 166, 213, 50, 14},
          {IDOK, WC_BUTTONW, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 218, 213, 50, 14},
      }});
  DialogTemplate halvek{
      kHalvekOptions, u"Halvek Options", kStyleAes, 242, 97, u"MS Sans Serif", 8,
      {{kNone, WC_STATICW, u"Input Reference Level", SS_LEFT, 9, 10, 72, 8}}};
  const char16_t* banks[] = {u"Analog 1-8", u"Analog 9-16", u"Analog 17-24"};
  const short bankRows[] = {20, 33, 44};
  for (int i = 0; i < 3; ++i) {
    halvek.items.push_back({kNone, WC_STATICW, banks[i], SS_LEFT, 52, bankRows[i], 50, 8});
    halvek.items.push_back(
        {1000 + i, WC_BUTTONW, u"+4 dBu", kRadio | WS_GROUP | WS_TABSTOP, 106, bankRows[i], 39, 10});
    halvek.items.push_back({1003 + i, WC_BUTTONW, u"-10 dBV", kRadio, 148, bankRows[i], 41, 10});
  }
  halvek.items.push_back({kNone, WC_STATICW, u"Word Out Rate:", SS_LEFT | WS_GROUP, 9, 63, 51, 8});
  halvek.items.push_back({kWordOutRate, WC_COMBOBOXW, u"", kDrop, 67, 59, 166, 60});
  halvek.items.push_back({kVersion, WC_STATICW, u"", SS_LEFT, 9, 82, 156, 9});
  halvek.items.push_back({IDOK, WC_BUTTONW, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 183, 77, 50, 14});
  RegisterDialogTemplate(halvek);
  RegisterDialogTemplate(DialogTemplate{
      kNoOptions,
      u"",
      kStyle,
      136,
      76,
      u"Helv",
      8,
      {
          {kNone, WC_STATICW, u"No options available for this interface.", SS_LEFT, 8, 9, 132, 13},
          {kVersion, WC_STATICW, u"", SS_LEFT, 8, 32, 156, 14},
          {IDOK, WC_BUTTONW, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 78, 54, 50, 14},
      }});
  const char16_t* lists[] = {
      u"None",       u"1-2",       u"3-4",       u"5-6",        u"7-8",       u"9-10",      u"11-12",
      u"Out 1-2",    u"Out 3-4",   u"Out 5-6",   u"Out 7-8",    u"Out 9-10",  u"Out 11-12", u"In 1-2",
      u"In 3-4",     u"In 5-6",    u"In 7-8",    u"In 9-10",    u"In 11-12",  u"System",    u"AES Input",
      u"AES Word In", u"44.1 KHz", u"48 KHz",    u"88.2 KHz",   u"96 KHz",    u"No Delay",  u"2 Seconds",
      u"4 Seconds",  u"10 Seconds", u"1 Minute", u"5 Minutes",  u"8 Minutes", u"Infinite",
  };
  for (UINT i = 0; i < std::size(lists); ++i) platform::mfc::RegisterString(1000 + i, lists[i]);
}

const char* const kWordOutTexts[] = {
    "Match system clock",
    "44.1/48 (divide by 88.2 or 96 by 2)",
    "88.2/96 (multiply 44.1 or 48 by 2",
};

OptionDialogParams* ParamsOf(HWND dialog) {
  return reinterpret_cast<OptionDialogParams*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}

int32_t ReadOption(const OptionDialogParams& p, uint32_t type) {
  int32_t value = 0;
  Checked(zarn::InterfaceOption, p.interfaceId, type, 1u, static_cast<void*>(&value), static_cast<uint32_t>(sizeof value));
  return value;
}

void WriteOption(const OptionDialogParams& p, uint32_t type, int32_t value) {
  Checked(zarn::InterfaceOption, p.interfaceId, type, 0u, static_cast<void*>(&value), static_cast<uint32_t>(sizeof value));
}

HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

void AddItem(HWND dialog, int id, const char* text) {
  SendMessageA(Item(dialog, id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

void Select(HWND dialog, int id, int index) { SendMessageA(Item(dialog, id), CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

int Selection(HWND dialog, int id) { return static_cast<int>(SendMessageA(Item(dialog, id), CB_GETCURSEL, 0, 0)); }

bool IsButtonChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void CheckRadioPair(HWND dialog, int first, int second, bool flag) {
  CheckDlgButton(dialog, first, flag ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(dialog, second, flag ? BST_CHECKED : BST_UNCHECKED);
}

// An option whose combo has no selection is left as it is.
void WriteSelection(HWND dialog, const OptionDialogParams& p, int id, uint32_t type) {
  const int n = Selection(dialog, id);
  if (n >= 0) WriteOption(p, type, n);
}

void FillStrings(HWND dialog, int id, UINT first, UINT last) {
  for (UINT s = first; s <= last; ++s) AddItem(dialog, id, ConsoleStringById(s).c_str());
}

void FillMirrorBanks(HWND dialog, const OptionDialogParams& p) {
  for (int bank = 0; bank < 3; ++bank) AddItem(dialog, kMirrorBank, SLConsole::BankText(bank).c_str());
  Select(dialog, kMirrorBank, ReadOption(p, kMirroredBank));
}

void FillWordOut(HWND dialog, const OptionDialogParams& p) {
  for (const char* text : kWordOutTexts) AddItem(dialog, kWordOutRate, text);
  Select(dialog, kWordOutRate, ReadOption(p, kWordOut));
}

// Driver errors stop the filling or the writing where they happen; the
// dialog shows and closes all the same.
template <typename Action>
void Guarded(Action action) {
  try {
    action();
  } catch (const zarn::ZARN_Exception&) {
  } catch (uint32_t) {
  }
}

bool Opening(HWND dialog, UINT message, LPARAM lParam) {
  if (message != WM_INITDIALOG) return false;
  auto* p = reinterpret_cast<OptionDialogParams*>(lParam);
  SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p));
  SetDlgItemTextA(dialog, kVersion, p->versionText);
  return true;
}

// OK (1) applies and ends with 1, Cancel (2) ends with 2.
INT_PTR Commands(HWND dialog, WPARAM wParam, void (*apply)(HWND, const OptionDialogParams&)) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (code != 0) return FALSE;
  if (id == IDOK) {
    if (apply) Guarded([&] { apply(dialog, *ParamsOf(dialog)); });
    EndDialog(dialog, 1);
    return TRUE;
  }
  if (id == IDCANCEL) {
    EndDialog(dialog, 2);
    return TRUE;
  }
  return FALSE;
}

// ---- 5997 and 5999

void ApplyTrosk(HWND dialog, const OptionDialogParams& p) { WriteSelection(dialog, p, kMirrorBank, kMirroredBank); }

INT_PTR CALLBACK TroskProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Opening(dialog, message, lParam)) {
    Guarded([&] { FillMirrorBanks(dialog, *ParamsOf(dialog)); });
    return TRUE;
  }
  return message == WM_COMMAND ? Commands(dialog, wParam, &ApplyTrosk) : FALSE;
}

void ApplyTroskmk3(HWND dialog, const OptionDialogParams& p) {
  WriteSelection(dialog, p, kMirrorBank, kMirroredBank);
  WriteSelection(dialog, p, kWordOutRate, kWordOut);
  int32_t levels = 0;
  for (int bit = 0; bit < 4; ++bit)
    if (IsButtonChecked(dialog, 126 + 2 * bit)) levels |= 1 << bit;
  WriteOption(p, kReferenceLevels, levels);
  // Hidden when the card has no ADAT mode: neither radio is checked then.
  if (IsButtonChecked(dialog, kTypeI)) Checked(zarn::SetWordOut, 1u);
  else if (IsButtonChecked(dialog, kTypeII)) Checked(zarn::SetWordOut, 0u);
}

INT_PTR CALLBACK Troskmk3Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Opening(dialog, message, lParam)) {
    Guarded([&] {
      const OptionDialogParams& p = *ParamsOf(dialog);
      FillMirrorBanks(dialog, p);
      FillWordOut(dialog, p);
      const int32_t levels = ReadOption(p, kReferenceLevels);
      for (int bit = 0; bit < 4; ++bit) CheckRadioPair(dialog, 125 + 2 * bit, 126 + 2 * bit, (levels >> bit) & 1);
      if (Checked(zarn::HasWordOut)) {
        if (Checked(zarn::GetWordOut) == 0) CheckRadioPair(dialog, kTypeI, kTypeII, true);
        else CheckRadioPair(dialog, kTypeI, kTypeII, false);
      } else {
        for (int id : {kTypeI, kTypeII, kAdatModeLabel}) ShowWindow(Item(dialog, id), SW_HIDE);
      }
    });
    return TRUE;
  }
  return message == WM_COMMAND ? Commands(dialog, wParam, &ApplyTroskmk3) : FALSE;
}

// ---- 6051

void ShowFixed(HWND dialog) {
  ShowWindow(Item(dialog, kFixed), Selection(dialog, kClock) >= 3 ? SW_SHOW : SW_HIDE);
}

void ApplyPyrrin(HWND dialog, const OptionDialogParams& p) {
  const int clock = Selection(dialog, kClock), mirror = Selection(dialog, kMirror);
  const int steal = Selection(dialog, kSteal), peak = Selection(dialog, kPeakHold), clip = Selection(dialog, kClip);
  if (steal >= 0) WriteOption(p, kStealInputs, steal);
  WriteOption(p, kRateConversion, IsButtonChecked(dialog, kRateConvert) ? 1 : 0);
  if (mirror >= 0) WriteOption(p, kAesMirror, PyrrinIndexToMirror(mirror));
  if (clock >= 0) WriteOption(p, kAesClock, PyrrinIndexToClock(clock, IsButtonChecked(dialog, kFixed)));
  if (peak >= 0) WriteOption(p, kPeakHoldTimeout, peak);
  if (clip >= 0) WriteOption(p, kClipTimeout, clip);
}

void FillPyrrin(HWND dialog, const OptionDialogParams& p) {
  WCHAR name[129] = {};
  Checked(zarn::GetInterfaceName, p.interfaceId, name, 128u);
  char caption[160];
  std::snprintf(caption, sizeof caption, "%s Options", Narrow(name).c_str());
  SetWindowTextA(dialog, caption);
  const uint32_t rate = Checked(zarn::GetSampleRate);
  if (rate > 96000) {
    char text[128];
    std::snprintf(text, sizeof text, ConsoleString(15).c_str(), static_cast<int>(rate));
    SetDlgItemTextA(dialog, kUnavailable, text);
    for (int id : {kSteal, kRateConvert, kMirror, kClock}) EnableWindow(Item(dialog, id), FALSE);
  } else {
    SetDlgItemTextA(dialog, kUnavailable, "");
  }
  const int32_t steal = ReadOption(p, kStealInputs);
  const int32_t convert = ReadOption(p, kRateConversion);
  const int32_t mirror = ReadOption(p, kAesMirror);
  const int32_t clock = ReadOption(p, kAesClock);
  const int32_t peak = ReadOption(p, kPeakHoldTimeout);
  const int32_t clip = ReadOption(p, kClipTimeout);
  FillStrings(dialog, kSteal, 1000, 1006);
  Select(dialog, kSteal, steal);
  FillStrings(dialog, kMirror, 1007, 1018);
  Select(dialog, kMirror, PyrrinMirrorToIndex(mirror));
  FillStrings(dialog, kClip, 1026, 1033);
  FillStrings(dialog, kPeakHold, 1026, 1033);
  Select(dialog, kClip, clip);
  Select(dialog, kPeakHold, peak);
  FillStrings(dialog, kClock, 1019, 1025);
  bool fixed = false;
  Select(dialog, kClock, PyrrinClockToIndex(clock, &fixed));
  CheckDlgButton(dialog, kFixed, fixed ? BST_CHECKED : BST_UNCHECKED);
  ShowFixed(dialog);
  CheckDlgButton(dialog, kRateConvert, convert ? BST_CHECKED : BST_UNCHECKED);
}

INT_PTR CALLBACK PyrrinProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Opening(dialog, message, lParam)) {
    Guarded([&] { FillPyrrin(dialog, *ParamsOf(dialog)); });
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == kClock && HIWORD(wParam) == CBN_SELCHANGE) {
    ShowFixed(dialog);
    return TRUE;
  }
  return Commands(dialog, wParam, &ApplyPyrrin);
}

// ---- 6052 and 5998

void ApplyHalvek(HWND dialog, const OptionDialogParams& p) {
  WriteSelection(dialog, p, kWordOutRate, kWordOut);
  int32_t levels = 0;
  for (int bit = 0; bit < 3; ++bit)
    if (IsButtonChecked(dialog, 1003 + bit)) levels |= 1 << bit;
  WriteOption(p, kReferenceLevels, levels);
}

INT_PTR CALLBACK HalvekProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Opening(dialog, message, lParam)) {
    Guarded([&] {
      const OptionDialogParams& p = *ParamsOf(dialog);
      FillWordOut(dialog, p);
      const int32_t levels = ReadOption(p, kReferenceLevels);
      for (int bit = 0; bit < 3; ++bit) CheckRadioPair(dialog, 1000 + bit, 1003 + bit, (levels >> bit) & 1);
    });
    return TRUE;
  }
  return message == WM_COMMAND ? Commands(dialog, wParam, &ApplyHalvek) : FALSE;
}

INT_PTR CALLBACK NoOptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Opening(dialog, message, lParam)) return TRUE;
  return message == WM_COMMAND ? Commands(dialog, wParam, nullptr) : FALSE;
}

INT_PTR Run(WORD resource, DLGPROC proc, OptionDialogParams* params, HWND owner, HINSTANCE instance) {
  RegisterOptionDialogs();
  return DialogBoxParamA(instance, MAKEINTRESOURCEA(resource), owner, proc, reinterpret_cast<LPARAM>(params));
}

}  // namespace

void RegisterOptionDialogs() {
  static std::once_flag once;
  std::call_once(once, Register);
}

WORD OptionDialogFor(uint32_t code) {
  switch (code) {
    case 0x5472736B: return kTroskOptions;     // "Trsk"
    case 0x54726B33: return kTroskmk3Options;  // "Trk3"
    case 0x50797272:                           // "Pyrr"
    case 0x4D727668: return kPyrrinOptions;    // "Mrvh"
    case 0x486C766B: return kHalvekOptions;    // "Hlvk"
    default: return kNoOptions;
  }
}

INT_PTR RunTroskOptions(OptionDialogParams* params, bool mk3, HWND owner, HINSTANCE instance) {
  return mk3 ? Run(kTroskmk3Options, &Troskmk3Proc, params, owner, instance)
             : Run(kTroskOptions, &TroskProc, params, owner, instance);
}
INT_PTR RunPyrrinOptions(OptionDialogParams* params, HWND owner, HINSTANCE instance) {
  return Run(kPyrrinOptions, &PyrrinProc, params, owner, instance);
}
INT_PTR RunHalvekOptions(OptionDialogParams* params, HWND owner, HINSTANCE instance) {
  return Run(kHalvekOptions, &HalvekProc, params, owner, instance);
}
INT_PTR RunNoOptions(OptionDialogParams* params, HWND owner, HINSTANCE instance) {
  return Run(kNoOptions, &NoOptionsProc, params, owner, instance);
}

int PyrrinMirrorToIndex(int value) {
  if (value >= 0 && value <= 5) return value;
  if (value >= 8 && value <= 13) return value - 2;
  return 0;
}
int PyrrinIndexToMirror(int index) { return index < 6 ? index : index + 2; }
int PyrrinClockToIndex(int value, bool* fixed) {
  *fixed = true;
  if (value == 1 || value == 2) return value;
  if (value >= 3 && value <= 6) return value;
  if (value >= 7 && value <= 10) {
    *fixed = false;
    return value - 4;
  }
  return 0;
}
int PyrrinIndexToClock(int index, bool fixed) {
  if (index == 1 || index == 2) return index;
  if (index >= 3 && index <= 6) return fixed ? index : index + 4;
  return 0;
}

}  // namespace pci_console

using pci_console::Checked;
using pci_console::Narrow;

void SLConsole::OpenInterfaceOptions() {
  if (fShownSlot < 0) return;
  const uint64_t id = InterfaceIdOf(fShownSlot);
  if (id == 0) return;
  pci_console::OptionDialogParams params{};
  params.interfaceId = id;
  params.console = this;
  WCHAR version[256] = {};
  Checked(zarn::GetInterfaceVersionText, id, version, 255u);
  std::snprintf(params.versionText, sizeof params.versionText, "%s", Narrow(version).c_str());
  const HWND owner = fAdapter->GetWindowHandle();
  const HINSTANCE instance = fAdapter->GetInstanceHandle();
  const uint32_t code = Checked(zarn::GetInterfaceModelNumber, id);
  switch (pci_console::OptionDialogFor(code)) {
    case pci_console::kTroskOptions: pci_console::RunTroskOptions(&params, false, owner, instance); break;
    case pci_console::kTroskmk3Options: pci_console::RunTroskOptions(&params, true, owner, instance); break;
    case pci_console::kPyrrinOptions: pci_console::RunPyrrinOptions(&params, owner, instance); break;
    case pci_console::kHalvekOptions: pci_console::RunHalvekOptions(&params, owner, instance); break;
    default: pci_console::RunNoOptions(&params, owner, instance); break;
  }
  UpdateStatusLine();
}
