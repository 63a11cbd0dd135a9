#include "midiconsole/console/PresetsView.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "framework/items/LocalizedString.h"
#include "framework/items/WarningMessage.h"
#include "midiconsole/console/ModelReference.h"
#include "midiconsole/console/SkinImageNames.h"
#include "midiconsole/model/MidiInterfaceProvider.h"
#include "midiconsole/model/MidiPort.h"

namespace Orvanta {

namespace {

constexpr UINT kWarningIcon = 48;
constexpr const char* kFactoryNames[PresetsView::kRows] = {
    "Sequencer 30 fps", "Sequencer 25 fps", "Live keyboards", "Merge all",
    "Merge some",       "Dual split",       "MIDI machine",   "Direct",
};

float Row(int r, float y) { return y + 28.0f * static_cast<float>(r); }

}  // namespace

PresetsView::~PresetsView() {
  if (fSetups) {
    fSetups->RemoveDependent(this);
    RemoveProvider(fSetups);
    ReleaseModel(fSetups);
    fSetups = nullptr;
  }
}

void PresetsView::SetInterface(MidiInterfaceProvider* interface) {
  const InterfaceModelInfo info = interface->GetModelId();
  fModel3 = info.modelId == kModelChronvaleAV;
  fSetups = interface->GetBaseSetupProvider();
  if (!fSetups) return;
  fSetups->AddReference();
  fSetups->AddDependent(this);

  fTriggerLabel.Setup(*this, GetLocalizedString("Trigger via"), 0, Rect{20, 16, 75, 18});
  AddSubView(fSourceMenu, 80, 15);
  fSourceMenu.SetFrameSize(100, 19);
  fSourceMenu.AddItem(GetLocalizedString("None"), kNone);
  fSourceMenu.AddItem(GetLocalizedString("Computer"), kComputer);
  fSourceMenu.AddItem(GetLocalizedString("Pedal"), kPedal);
  fSourceMenu.AddItem(GetLocalizedString("Any MIDI In"), kAnyInput);
  const uint32_t inputs = info.inputCables < 8 ? info.inputCables : 8;
  for (uint32_t i = 1; i <= inputs; ++i) {
    const std::string text = GetLocalizedString("MIDI In").ToUTF8() + " " + std::to_string(i);
    fSourceMenu.AddItem(UString(text.c_str(), UString::kUTF8), static_cast<long>(i));
  }
  fSourceMenu.SetVisible(true);
  fOnLabel.Setup(*this, GetLocalizedString("on"), 0, Rect{185, 16, 15, 18});
  AddSubView(fChannelMenu, 205, 15);
  fChannelMenu.SetFrameSize(125, 19);
  fChannelMenu.AddItem(GetLocalizedString("Any Channel"), kAnyChannel);
  for (long c = 0; c < 16; ++c) {
    const std::string text = GetLocalizedString("Channel").ToUTF8() + " " + std::to_string(c + 1);
    fChannelMenu.AddItem(UString(text.c_str(), UString::kUTF8), c);
  }
  fChannelMenu.SetVisible(true);
  fSourceMenu.SelectValue(kNone);
  fChannelMenu.SelectValue(kAnyChannel);
  fChannelMenu.SetEnabled(false);

  const UString patchTip = GetLocalizedString("Patch change to trigger preset");
  fUserHeading.Setup(*this, GetLocalizedString("User Presets"), 0, Rect{20, 40, 130, 26});
  fUserPatchLabel.Setup(*this, GetLocalizedString("Patch"), 0, Rect{210, 40, 40, 26});
  for (int r = 0; r < kRows; ++r) {
    fUserBoxes[r].Setup(*this, Point{20, Row(r, 68)}, skin::kCheckOn, skin::kCheckOff, skin::kCheckOn, UString());
    fUserNames[r].Setup(*this, Point{34, Row(r, 66)}, false, 116);
    fSaveButtons[r].Setup(50, *this, Point{155, Row(r, 64)}, GetLocalizedString("Save"));
    fUserPatches[r].Setup(*this, Point{210, Row(r, 66)}, 1, 128, 40, false);
    fUserPatches[r].SetToolTip(patchTip);
    fUserPatches[r].SetEnabled(false);
  }
  if (!fModel3) {
    fFactoryHeading.Setup(*this, GetLocalizedString("Factory Presets"), 0, Rect{275, 40, 125, 26});
    fFactoryPatchLabel.Setup(*this, GetLocalizedString("Patch"), 0, Rect{405, 40, 40, 26});
    for (int r = 0; r < kRows; ++r) {
      fFactoryBoxes[r].Setup(*this, Point{275, Row(r, 68)}, skin::kCheckOn, skin::kCheckOff, skin::kCheckOn,
                             UString());
      fFactoryNames[r].Setup(*this, Point{289, Row(r, 66)}, false, 111);
      fFactoryNames[r].SetText(GetLocalizedString(kFactoryNames[r]));
      fFactoryNames[r].SetEnabled(false);
      fFactoryPatches[r].Setup(*this, Point{405, Row(r, 66)}, 1, 128, 40, false);
      fFactoryPatches[r].SetToolTip(patchTip);
      fFactoryPatches[r].SetEnabled(false);
    }
  }
  ShowTriggerControls(false);

  fSourceMenu.AddDependent(this);
  fChannelMenu.AddDependent(this);
  for (int r = 0; r < kRows; ++r) {
    fUserBoxes[r].AddDependent(this);
    fUserNames[r].AddDependent(this);
    fSaveButtons[r].AddDependent(this);
    fUserPatches[r].AddDependent(this);
    if (!fModel3) {
      fFactoryBoxes[r].AddDependent(this);
      fFactoryPatches[r].AddDependent(this);
    }
  }
  CurrentBaseSetupChanged(fSetups->GetCurrentBaseSetup());
  for (uint8_t n = 1; n <= kRows; ++n) BaseSetupNameChanged(n);
  fSetups->RequestPresetTriggers();
}

void PresetsView::ShowTriggerControls(bool show) {
  fTriggerLabel.SetVisible(show);
  fOnLabel.SetVisible(show);
  fSourceMenu.SetVisible(show);
  fChannelMenu.SetVisible(show);
  fUserPatchLabel.SetVisible(show);
  for (NumericEditBox& box : fUserPatches) box.SetVisible(show);
  const bool factory = show && !fModel3;
  fFactoryPatchLabel.SetVisible(factory);
  for (NumericEditBox& box : fFactoryPatches) box.SetVisible(factory);
}

void PresetsView::BaseSetupNameChanged(uint8_t setup) {
  if (setup < 1 || setup > kRows || !fSetups) return;
  char name[13] = {};
  fSetups->GetBaseSetupName(setup, name);
  name[12] = 0;
  // The interface pads names with spaces: they are not part of the name.
  for (int k = 11; k >= 0; --k) {
    if (name[k] == ' ')
      name[k] = 0;
    else if (name[k] != 0)
      break;
  }
  fUserNames[setup - 1].SetText(UString(name, UString::kASCII));
}

void PresetsView::CurrentBaseSetupChanged(uint8_t setup) {
  if (setup < 1 || setup > 16) return;
  if (fModel3 && setup > kRows) return;
  if (fLitBox && fLitBox->IsOn()) fLitBox->SetOn(false);
  fLitBox = setup <= kRows ? &fUserBoxes[setup - 1] : &fFactoryBoxes[setup - 9];
  if (!fLitBox->IsOn()) fLitBox->SetOn(true);
}

void PresetsView::PresetTriggersChanged() {
  if (!fSetups) return;
  ShowTriggerControls(true);
  for (int p = 1; p <= kRows; ++p) {
    fSetups->GetPresetTrigger(static_cast<uint8_t>(p), fTriggers[p - 1]);
    fUserPatches[p - 1].SetValue(fTriggers[p - 1][2] + 1);
    if (!fModel3) {
      fSetups->GetPresetTrigger(static_cast<uint8_t>(p + 8), fTriggers[p + 7]);
      fFactoryPatches[p - 1].SetValue(fTriggers[p + 7][2] + 1);
    }
  }
  const uint8_t source = fTriggers[0][0];
  long sourceValue = kNone;
  if (source & 0x10) {
    sourceValue = kComputer;
  } else if (source & 0x40) {
    sourceValue = kPedal;
  } else if ((source & 0x0F) > 9) {
    std::printf("Unknown channel value.\n");
  } else {
    sourceValue = source & 0x0F;
  }
  // A MIDI input the menu does not list falls back to None as well.
  const std::vector<long>& sources = fSourceMenu.GetValues();
  if (std::find(sources.begin(), sources.end(), sourceValue) == sources.end()) sourceValue = kNone;
  fSourceMenu.SelectValue(sourceValue);
  long channel = fTriggers[0][1] & 0x1F;
  if (channel > 16) {
    std::printf("Unknown channel value.\n");
    channel = kAnyChannel;
  }
  fChannelMenu.SelectValue(channel);
  const bool on = fSourceMenu.GetSelectedValue() != kNone;
  fChannelMenu.SetEnabled(on);
  for (NumericEditBox& box : fUserPatches) box.SetEnabled(on);
  if (!fModel3)
    for (NumericEditBox& box : fFactoryPatches) box.SetEnabled(on);
}

void PresetsView::ApplyTriggers() {
  const long v = fSourceMenu.GetSelectedValue();
  const long c = fChannelMenu.GetSelectedValue();
  for (int p = 1; p <= kRows; ++p) {
    uint8_t* record = fTriggers[p - 1];
    uint8_t byte0 = static_cast<uint8_t>(record[0] & 0x80);
    if (v <= 9) byte0 = static_cast<uint8_t>(byte0 | (v & 0x0F));
    if (v == kComputer) byte0 |= 0x30;
    if (v == kPedal) byte0 |= 0x40;
    record[0] = byte0;
    record[1] = static_cast<uint8_t>((record[1] & 0xE0) | (c & 0x1F));
    record[2] = static_cast<uint8_t>(fUserPatches[p - 1].GetStoredValue() - 1);
    fSetups->SetPresetTrigger(static_cast<uint8_t>(p), record);
    if (!fModel3) {
      uint8_t* factory = fTriggers[p + 7];
      factory[0] = static_cast<uint8_t>((factory[0] & 0x80) | (record[0] & 0x7F));
      factory[1] = static_cast<uint8_t>((factory[1] & 0xE0) | (record[1] & 0x1F));
      factory[2] = static_cast<uint8_t>(fFactoryPatches[p - 1].GetStoredValue() - 1);
      fSetups->SetPresetTrigger(static_cast<uint8_t>(p + 8), factory);
    }
  }
  fSetups->SendPresetTriggers();
}

void PresetsView::MessageReceived(const void* sender, uint32_t) {
  if (!fSetups) return;
  if (sender == static_cast<const View*>(&fSourceMenu) || sender == static_cast<const View*>(&fChannelMenu)) {
    ApplyTriggers();
    return;
  }
  for (int r = 0; r < kRows; ++r) {
    const uint8_t p = static_cast<uint8_t>(r + 1);
    if (sender == static_cast<const View*>(&fUserPatches[r]) ||
        (!fModel3 && sender == static_cast<const View*>(&fFactoryPatches[r]))) {
      ApplyTriggers();
      return;
    }
    if (sender == static_cast<const View*>(&fUserBoxes[r])) {
      fSetups->ActivateSetup(p);
      return;
    }
    if (sender == static_cast<const View*>(&fUserNames[r])) {
      // The interface stores one-byte characters.
      std::string narrow;
      for (char16_t ch : fUserNames[r].GetText()) narrow += ch < 0x80 ? static_cast<char>(ch) : '?';
      fSetups->SetBaseSetupName(p, narrow.c_str());
      if (fModel3) fSetups->ActivateSetup(p);
      return;
    }
    if (!fModel3 && sender == static_cast<const View*>(&fFactoryBoxes[r])) {
      if (r < kRows - 1)
        fSetups->ActivateSetup(static_cast<uint8_t>(p + 8));
      else
        ShowWarningMessage(GetLocalizedString("preseterrmsg"), GetLocalizedString("Warning"), kWarningIcon);
      return;
    }
    if (sender == static_cast<const View*>(&fSaveButtons[r])) {
      fSetups->SendBaseSetupName(p);
      fSetups->ActivateSetup(p);
      return;
    }
  }
}

}  // namespace Orvanta
