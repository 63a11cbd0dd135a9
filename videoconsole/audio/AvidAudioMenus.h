// The audio-setup panel's controls: the bank menus (what kind of audio each
// input and output bank of the video device carries), the phones menu (the
// output pair the audio driver sends to the phones), the driver's option
// menus and the plain labels. Bank types go to the device's audio register
// through the library's FireWire configuration; phones and options go to
// the audio driver.
#pragma once

#include <cstdint>

#include "framework/ui/View.h"
#include "video/lib/VideoConfig.h"
#include "videoconsole/audio/Quiven4AudioAPI.h"
#include "videoconsole/controls/PagePopupMenuView.h"

class FireWireVideoConfig;

namespace Orvanta {

// The localized name of a bank type ("Unknown" for a type without one).
UString BankName(uint32_t type, bool input);

// The panel's own copy of the four bank types, read once from the device
// and afterwards changed by the bank menus only.
class AudioBankState {
 public:
  // Bank mode 0 stands for Analog in bank 1 and nothing in bank 2.
  explicit AudioBankState(FireWireVideoConfig* config);
  FireWireVideoConfig* GetConfig() const { return fConfig; }
  uint32_t& Entry(int bank, bool input);
  // Every bank type stored, then the mode written with them in one write.
  void Apply(uint32_t mode);

 private:
  void Load();

  FireWireVideoConfig* fConfig;
  uint32_t fOutput1 = 0;
  uint32_t fOutput2 = kBankNone;
  uint32_t fInput1 = 0;
  uint32_t fInput2 = kBankNone;
};

class BankMenu : public PagePopupMenuView, public VideoConfig::Listener {
 public:
  static constexpr float kSkinWidth = 120;
  BankMenu(View& parent, float x, float y, const UString& label, AudioBankState& state, int bank, bool input);

  void Refresh();
  void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) override;
  void ConfigChanged() override { Refresh(); }

 private:
  AudioBankState& fState;
  int fBank;
  bool fInput;
};

class PhonesMenu : public PagePopupMenuView, public VideoConfig::Listener, public Quiven4AudioAPI::Listener {
 public:
  static constexpr float kSkinWidth = 140;
  // The bank mode that freezes the phones items.
  static constexpr uint32_t kFrozenMode = 0x2000;
  PhonesMenu(View& parent, float x, float y, const UString& label, AudioBankState& state, Quiven4AudioAPI* api);

  void Refresh();
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) override;
  void ConfigChanged() override { Refresh(); }
  void SettingsChanged() override { Refresh(); }

 private:
  AudioBankState& fState;
  Quiven4AudioAPI* fAPI;
};

class OptionMenu : public PagePopupMenuView, public VideoConfig::Listener, public Quiven4AudioAPI::Listener {
 public:
  static constexpr float kSkinWidth = 140;
  // More items than any option list has; the list ends there.
  static constexpr uint32_t kMaxItems = 256;
  OptionMenu(View& parent, float x, float y, const UString& label, FireWireVideoConfig* config, uint32_t option,
             Quiven4AudioAPI* api);

  void Refresh();
  void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) override;
  void ConfigChanged() override { Refresh(); }
  void SettingsChanged() override { Refresh(); }

 private:
  uint32_t fOption;
  Quiven4AudioAPI* fAPI;
};

// The audio-setup panel's label (a line of text, as wide as it measures
// and 20 high), in a namespace of its own: the PCI audio page has a
// LabelView of another look (controls/AudioPage.h).
namespace avid {

class LabelView : public View {
 public:
  LabelView(View& parent, float x, float y, const UString& text);
  const UString& GetText() const { return fText; }
  void Draw(DrawingContext& context) override;

 private:
  UString fText;
};

}  // namespace avid

}  // namespace Orvanta
