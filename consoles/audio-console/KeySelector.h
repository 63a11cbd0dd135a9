// The small modal dialog that captures a foot-pedal key combination from the
// keyboard: every key, Enter, Escape and Tab included, is taken as the key;
// OK, Cancel and Clear are reached with the mouse.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mfc/afxwin.h"

namespace audioconsole {

// The display text of a pedal key: "None" without a key, else the
// modifier prefixes ("CTRL - ", "ALT - ", "SHIFT - ") and the key's name
// ("Unknown" for a key without one).
std::u16string PedalKeyText(uint32_t keyLParam, uint32_t modifiers);

class KeySelector : public CDialog {
 public:
  static constexpr UINT kTemplate = 132;
  static constexpr int kKeyText = 1029;
  static constexpr int kClear = 1030;
  static constexpr int kPrompt = 1031;

  static void RegisterTemplate();

  explicit KeySelector(CWnd* parent = nullptr);
  // direction 1: the key played when the pedal is pressed, 0: released.
  // The dialog's result, IDOK or IDCANCEL.
  virtual INT_PTR Run(uint32_t direction, const std::u16string& text);
  void GetResult(std::u16string* text, uint32_t* keyLParamOut, uint32_t* packedKeyOut) const;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override;

 private:
  std::u16string keyText;
  std::u16string prompt;
  bool cleared = false;
  uint32_t modifiers = 0;
  bool pending = false;
  uint32_t packedKey = 0;
  uint32_t keyLParam = 0;
};

}  // namespace audioconsole
