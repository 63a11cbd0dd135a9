#include "mixer/pages/popups/ConfigurationPopups.h"

#include "framework/items/LocalizedString.h"
#include "framework/text/OSTextEdit.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/model/usb/DevicePennaplexBase.h"
#include "mixer/pages/UIImageNames.h"

namespace {
constexpr char kEnter = 13;
constexpr char kEscape = 27;
constexpr char kLeft = 28;
constexpr char kRight = 29;
constexpr char kUp = 30;
constexpr char kDown = 31;

constexpr int kPopupCreateNewImage = 97;
constexpr int kPopupDeleteImage = 98;
constexpr int kPopupSaveHWPresetImage = 102;
constexpr int kPopupSaveToImage = 104;

// The interface keeps this many characters of a preset name.
constexpr size_t kPresetNameLimit = 12;

// The index under which the USB family stores the current mixer state.
constexpr uint32_t kStateInHardwarePreset = 2;

template <class Button>
std::unique_ptr<Button> MakeButton(Orvanta::View& popup, OSButtonClient* client, float x, float y, bool visible) {
  auto button = std::make_unique<Button>();
  popup.AddSubView(*button, x, y);
  button->SetVisible(visible);
  button->SetClient(client);
  return button;
}

std::unique_ptr<Orvanta::OSTextEdit> MakeField(Orvanta::View& popup, Orvanta::OSTextEditViewClient* client,
                                               float x, float y) {
  std::unique_ptr<Orvanta::OSTextEdit> field = Orvanta::OSTextEdit::Create(client);
  popup.AddSubView(*field, x, y);
  field->SetFrameSize(305, 15);
  field->SetVisible(true);
  field->SetFont(1, 11);
  field->SetAlignment(1);
  field->SetBackgroundColor(Orvanta::Color{0, 0, 0, 0});
  field->SetTextColor(Orvanta::Color{0.54f, 0.86f, 0.96f, 1});
  return field;
}

void DrawLeft(Orvanta::DrawingContext& context, const char* key, const Orvanta::Rect& rect) {
  if (rect.width <= 0 || rect.height <= 0) return;
  context.DrawText(Orvanta::GetLocalizedString(key), 1, rect);
}

bool IsNull(const Orvanta::UniqueID& id) { return id == Orvanta::UniqueID(); }
}  // namespace

// ---------------------------------------------------------------------------
// CreateNewPopup

CreateNewPopup::CreateNewPopup(Orvanta::View* parent, PopupWindowClient* client)
    : PopupWindowFader(parent, 381, 184), fClient(client) {
  fField = MakeField(*this, this, 38, 91);
  fOK = MakeButton<OSButtonPopupOK>(*this, this, 285, 127, true);
  fCancel = MakeButton<OSButtonPopupCancel>(*this, this, 222, 127, true);
}

CreateNewPopup::~CreateNewPopup() {
  fCancel.reset();
  fOK.reset();
  fField.reset();
}

void CreateNewPopup::Show(DeviceControllerClient* controller) {
  PopupWindowFader::Show();
  SetFocus(true);
  fController = controller;
  fDone = false;
  fField->SetText(UString());
  fField->BeginEditing();
}

void CreateNewPopup::ButtonClicked(OSButton* button, int) {
  if (fDone) return;
  if (button == fOK.get()) {
    if (!fController || !fClient) return;
    const UString name = fField->GetText();
    if (name.IsEmpty()) return;
    fDone = true;
    fController->CreateConfiguration(name);
    fClient->PopupClosed(this, false);
  } else if (button == fCancel.get()) {
    fDone = true;
    if (fClient) fClient->PopupClosed(this, true);
  }
}

bool CreateNewPopup::AcceptInput(Orvanta::OSTextEdit*, const UString&, int, char keyCode) {
  if (keyCode == kEnter) {
    if (fController && fClient) {
      const UString name = fField->GetText();
      if (name.IsEmpty()) {
        fField->BeginEditing();
        SetFocus(true);
      } else {
        fController->CreateConfiguration(name);
        fClient->PopupClosed(this, false);
      }
    }
  } else if (keyCode == kEscape) {
    if (fClient) fClient->PopupClosed(this, true);
  }
  return true;
}

void CreateNewPopup::Draw(Orvanta::DrawingContext& context) {
  DrawCommon(context, kPopupCreateNewImage, "CreateConfiguration", "ConfigurationName");
}

bool CreateNewPopup::KeyDown(const UString&, int, char keyCode) {
  if (keyCode == kEscape && fClient) fClient->PopupClosed(this, true);
  return true;
}

// ---------------------------------------------------------------------------
// The configuration-choice popups

ConfigurationChoicePopup::ConfigurationChoicePopup(Orvanta::View* parent, PopupWindowClient* client,
                                                   int imageNumber, const char* titleKey, const char* promptKey)
    : PopupWindowFader(parent, 381, 184),
      fClient(client),
      fImageNumber(imageNumber),
      fTitleKey(titleKey),
      fPromptKey(promptKey) {
  fMenu = std::make_unique<ConfigListMenu>();
  AddSubView(*fMenu, 35, 88);
  fMenu->SetVisible(true);
  fMenu->fListener = this;
  fOK = MakeButton<OSButtonPopupOK>(*this, this, 285, 127, true);
  fCancel = MakeButton<OSButtonPopupCancel>(*this, this, 222, 127, true);
}

ConfigurationChoicePopup::~ConfigurationChoicePopup() {
  fCancel.reset();
  fOK.reset();
  fMenu.reset();
}

void ConfigurationChoicePopup::Show(DeviceControllerClient* controller) {
  PopupWindowFader::Show();
  SetFocus(true);
  fController = controller;
  fDone = false;
  fSelected = Orvanta::UniqueID();
  std::vector<ConfigurationEntry> list;
  if (controller) controller->GetConfigurations(list);
  fMenu->SetConfigurations(list);
}

void ConfigurationChoicePopup::ConfigurationChosen(ConfigListMenu* menu, Orvanta::UniqueID id) {
  if (menu != fMenu.get()) return;
  fSelected = id;
  SetFocus(true);
}

void ConfigurationChoicePopup::Closed(bool cancelled) {
  if (fClient) fClient->PopupClosed(this, cancelled);
}

void ConfigurationChoicePopup::ButtonClicked(OSButton* button, int) {
  if (fDone) return;
  if (button == fOK.get()) {
    fDone = true;
    if (fController && !IsNull(fSelected)) Act();
    Closed(false);
  } else if (button == fCancel.get()) {
    fDone = true;
    Closed(true);
  }
}

void ConfigurationChoicePopup::MoveSelection(bool forward) {
  const Orvanta::UniqueID id = forward ? fMenu->SelectNext() : fMenu->SelectPrevious();
  if (!IsNull(id)) fSelected = id;
}

bool ConfigurationChoicePopup::KeyDown(const UString&, int, char keyCode) {
  switch (keyCode) {
    case kEnter:
      if (fController && fClient && !IsNull(fSelected)) {
        Act();
        Closed(false);
      }
      break;
    case kEscape: Closed(true); break;
    case kLeft:
    case kUp: MoveSelection(false); break;
    case kRight:
    case kDown: MoveSelection(true); break;
    default: break;
  }
  return true;
}

void ConfigurationChoicePopup::Draw(Orvanta::DrawingContext& context) {
  DrawCommon(context, fImageNumber, fTitleKey, fPromptKey);
}

SaveToPopup::SaveToPopup(Orvanta::View* parent, PopupWindowClient* client)
    : ConfigurationChoicePopup(parent, client, kPopupSaveToImage, "SaveToConfiguration", "SaveToThisConfiguration") {}

void SaveToPopup::Act() { fController->SaveToConfiguration(fSelected); }

DeletePopup::DeletePopup(Orvanta::View* parent, PopupWindowClient* client)
    : ConfigurationChoicePopup(parent, client, kPopupDeleteImage, "DeleteConfiguration", "DeleteThisConfiguration") {}

void DeletePopup::Act() { fController->DeleteConfiguration(fSelected); }

// ---------------------------------------------------------------------------
// LoadDefaultsPopup

LoadDefaultsPopup::LoadDefaultsPopup(Orvanta::View* parent, PopupWindowClient* client)
    : ConfigurationChoicePopup(parent, client, kPopupDeleteImage, "LoadConfiguration", "LoadThisConfiguration") {}

void LoadDefaultsPopup::Show(DeviceControllerClient* controller) {
  PopupWindowFader::Show();
  SetFocus(true);
  fController = controller;
  fDone = false;
  std::vector<ConfigurationEntry> list, stored;
  if (controller) {
    controller->GetBuiltInConfigurations(list);
    controller->GetConfigurations(stored);
  }
  list.push_back(ConfigurationEntry::Separator());
  list.insert(list.end(), stored.begin(), stored.end());
  fMenu->SetConfigurations(list);
  fSelected = list.front().fID;
  fMenu->SelectConfiguration(list.front());
}

void StoreStateInHardware(DeviceControllerClient& controller) {
  if (dynamic_cast<DevicePennaplexBase*>(controller.GetDevice()))
    controller.SaveHardwarePreset(kStateInHardwarePreset, UString());
}

void LoadDefaultsPopup::Act() {
  // The separator's null ID names no configuration; and the interface's
  // stored state is overwritten only by a state that was loaded.
  if (IsNull(fSelected)) return;
  if (fController->LoadConfiguration(fSelected)) StoreStateInHardware(*fController);
}

bool LoadDefaultsPopup::KeyDown(const UString& text, int modifiers, char keyCode) {
  if (keyCode == kEnter) {
    if (fController && !IsNull(fSelected)) Act();
    Closed(false);
    return true;
  }
  return ConfigurationChoicePopup::KeyDown(text, modifiers, keyCode);
}

// ---------------------------------------------------------------------------
// The hardware-preset popups

HardwarePresetPopupBase::HardwarePresetPopupBase(Orvanta::View* parent, PopupWindowClient* client, float height,
                                                 float menuY, float buttonY)
    : PopupWindowFader(parent, 381, height), fClient(client) {
  fMenu = std::make_unique<HardwarePresetNamesMenu>();
  AddSubView(*fMenu, 35, menuY);
  fMenu->SetVisible(true);
  fMenu->fListener = this;
  fOK = MakeButton<OSButtonPopupOK>(*this, this, 285, buttonY, true);
  fCancel = MakeButton<OSButtonPopupCancel>(*this, this, 222, buttonY, true);
}

HardwarePresetPopupBase::~HardwarePresetPopupBase() {
  fCancel.reset();
  fOK.reset();
  fMenu.reset();
}

void HardwarePresetPopupBase::FillNames() {
  fNames.clear();
  fSelected = 0;
  if (fController) fController->GetHardwarePresetNames(fNames);
  fMenu->SetPresetNames(fNames);
}

void HardwarePresetPopupBase::PresetChosen(HardwarePresetNamesMenu* menu, int32_t index) {
  if (menu != fMenu.get() || index < 0 || static_cast<size_t>(index) >= fNames.size()) return;
  fSelected = static_cast<uint32_t>(index);
  SetFocus(true);
}

void HardwarePresetPopupBase::Closed(bool cancelled) {
  if (fClient) fClient->PopupClosed(this, cancelled);
}

LoadHardwarePresetPopup::LoadHardwarePresetPopup(Orvanta::View* parent, PopupWindowClient* client)
    : HardwarePresetPopupBase(parent, client, 184, 88, 127) {}

void LoadHardwarePresetPopup::Show(DeviceControllerClient* controller) {
  PopupWindowFader::Show();
  SetFocus(true);
  fController = controller;
  fDone = false;
  FillNames();
}

void LoadHardwarePresetPopup::ButtonClicked(OSButton* button, int) {
  if (fDone) return;
  fDone = true;
  if (button == fOK.get()) {
    if (fController && ValidIndex()) fController->LoadHardwarePreset(fSelected);
    Closed(false);
  } else if (button == fCancel.get()) {
    Closed(true);
  }
}

void LoadHardwarePresetPopup::Draw(Orvanta::DrawingContext& context) {
  DrawCommon(context, kPopupSaveToImage, "LoadHardwarePreset", "LoadPreset");
}

bool LoadHardwarePresetPopup::KeyDown(const UString&, int, char keyCode) {
  switch (keyCode) {
    case kEnter:
      if (fController && fClient && ValidIndex()) {
        fController->LoadHardwarePreset(fSelected);
        Closed(false);
      }
      break;
    case kEscape: Closed(true); break;
    case kLeft:
    case kUp: fSelected = static_cast<uint32_t>(fMenu->SelectPrevious()); break;
    case kRight:
    case kDown: fSelected = static_cast<uint32_t>(fMenu->SelectNext()); break;
    default: break;
  }
  return true;
}

SaveHardwarePresetPopup::SaveHardwarePresetPopup(Orvanta::View* parent, PopupWindowClient* client)
    : HardwarePresetPopupBase(parent, client, 235, 142, 177) {
  fField = MakeField(*this, this, 38, 85);
}

SaveHardwarePresetPopup::~SaveHardwarePresetPopup() { fField.reset(); }

void SaveHardwarePresetPopup::Show(DeviceControllerClient* controller) {
  PopupWindowFader::Show();
  SetFocus(true);
  fController = controller;
  fDone = false;
  fField->SetText(UString());
  fField->BeginEditing();
  FillNames();
}

void SaveHardwarePresetPopup::PresetChosen(HardwarePresetNamesMenu* menu, int32_t index) {
  if (menu != fMenu.get() || index < 0 || static_cast<size_t>(index) >= fNames.size()) return;
  fSelected = static_cast<uint32_t>(index);
  if (fField->GetText().IsEmpty()) fField->SetText(fNames[fSelected]);
  SetFocus(true);
}

void SaveHardwarePresetPopup::Save() { fController->SaveHardwarePreset(fSelected, fField->GetText()); }

void SaveHardwarePresetPopup::ButtonClicked(OSButton* button, int) {
  if (fDone) return;
  fDone = true;
  if (button == fOK.get()) {
    if (fController && ValidIndex()) Save();
    Closed(false);
  } else if (button == fCancel.get()) {
    Closed(true);
  }
}

bool SaveHardwarePresetPopup::AcceptInput(Orvanta::OSTextEdit*, const UString&, int, char keyCode) {
  // The warning follows the typing.
  Invalidate();
  switch (keyCode) {
    case kEnter:
      if (fController && ValidIndex()) Save();
      Closed(false);
      return true;
    case kEscape: Closed(true); return true;
    case kUp: fSelected = static_cast<uint32_t>(fMenu->SelectPrevious()); return false;
    case kDown: fSelected = static_cast<uint32_t>(fMenu->SelectNext()); return false;
    default: return true;
  }
}

bool SaveHardwarePresetPopup::KeyDown(const UString&, int, char keyCode) {
  switch (keyCode) {
    case kEscape: Closed(true); return true;
    case kEnter:
      if (fController && fClient && ValidIndex()) {
        Save();
        Closed(false);
      }
      return true;
    case kUp: fSelected = static_cast<uint32_t>(fMenu->SelectPrevious()); return false;
    case kDown: fSelected = static_cast<uint32_t>(fMenu->SelectNext()); return false;
    default: return true;
  }
}

bool SaveHardwarePresetPopup::ShowsNameTooLong() { return fField->GetText().Length() > kPresetNameLimit; }

void SaveHardwarePresetPopup::Draw(Orvanta::DrawingContext& context) {
  if (Orvanta::PngImage* image = GetUIImage(kPopupSaveHWPresetImage)) context.DrawImage(*image, Orvanta::Point{0, 0});
  SetPopupTitleStyle(context);
  DrawLeft(context, "SaveHardwarePreset", Orvanta::Rect{33, 29, 324, 18});
  SetPopupPromptStyle(context, 12);
  DrawLeft(context, "PresetName", Orvanta::Rect{33, 61, 84, 11});
  DrawLeft(context, "OverwritePreset", Orvanta::Rect{33, 123, 324, 11});
  if (ShowsNameTooLong()) {
    context.SetFont(1, 12, Orvanta::Color{1, 0.42f, 0.42f, 1});
    DrawLeft(context, "PresetNameTooLongError", Orvanta::Rect{118, 61, 239, 11});
  }
}
