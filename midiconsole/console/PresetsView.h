// The Presets page: the interface's user presets (base setups 1 to 8) to
// recall, name and save, its factory presets (9 to 16, not on model 3) to
// recall, and the program changes that trigger presets from MIDI: one
// source and one channel for all, a patch number per preset. Every change
// goes to the interface at once; the boxes show the current preset as the
// interface reports it.
#pragma once

#include <cstdint>

#include "midiconsole/console/ComboMenu.h"
#include "midiconsole/console/Label.h"
#include "midiconsole/console/NumericEditBox.h"
#include "midiconsole/console/SimpleUIButton.h"
#include "midiconsole/console/TextEditBox.h"
#include "midiconsole/console/ThreeStateButton.h"
#include "midiconsole/model/BaseSetupProvider.h"

class MidiInterfaceProvider;

namespace Orvanta {

class PresetsView : public View, public BaseSetupProvider::Listener, public SimpleMessageListener {
 public:
  static constexpr int kRows = 8;
  // The source menu's values beyond the MIDI inputs (1 to 8, 9 any).
  static constexpr long kNone = 0;
  static constexpr long kAnyInput = 9;
  static constexpr long kComputer = 10;
  static constexpr long kPedal = 11;
  static constexpr long kAnyChannel = 16;

  ~PresetsView() override;
  void SetInterface(MidiInterfaceProvider* interface);

  CheckBox& UserBox(int row) { return fUserBoxes[row]; }
  CheckBox& FactoryBox(int row) { return fFactoryBoxes[row]; }
  TextEditBox& UserName(int row) { return fUserNames[row]; }
  TextEditBox& FactoryName(int row) { return fFactoryNames[row]; }
  SimpleUIButton& SaveButton(int row) { return fSaveButtons[row]; }
  NumericEditBox& UserPatch(int row) { return fUserPatches[row]; }
  NumericEditBox& FactoryPatch(int row) { return fFactoryPatches[row]; }
  ComboMenu<long>& SourceMenu() { return fSourceMenu; }
  ComboMenu<long>& ChannelMenu() { return fChannelMenu; }
  Label& FactoryHeading() { return fFactoryHeading; }
  Label& TriggerLabel() { return fTriggerLabel; }
  CheckBox* LitBox() const { return fLitBox; }

  // BaseSetupProvider::Listener
  void CurrentBaseSetupChanged(uint8_t setup) override;
  void BaseSetupNameChanged(uint8_t setup) override;
  void PresetTriggersChanged() override;
  // SimpleMessageListener
  void MessageReceived(const void* sender, uint32_t message) override;

 private:
  void ShowTriggerControls(bool show);
  void ApplyTriggers();

  BaseSetupProvider* fSetups = nullptr;
  bool fModel3 = false;
  Label fUserHeading, fFactoryHeading, fUserPatchLabel, fFactoryPatchLabel, fTriggerLabel, fOnLabel;
  CheckBox fUserBoxes[kRows];
  CheckBox fFactoryBoxes[kRows];
  SimpleUIButton fSaveButtons[kRows];
  TextEditBox fUserNames[kRows];
  TextEditBox fFactoryNames[kRows];
  NumericEditBox fUserPatches[kRows];
  NumericEditBox fFactoryPatches[kRows];
  uint8_t fTriggers[16][3] = {};
  ComboMenu<long> fSourceMenu;
  ComboMenu<long> fChannelMenu;
  CheckBox* fLitBox = nullptr;
};

}  // namespace Orvanta
