// The popups that manage mixer configurations (named snapshots the
// application keeps) and the presets kept inside the interface: create a
// configuration, save into one, delete one, load a built-in or stored one,
// recall a hardware preset, store the mixer as a named hardware preset. Each
// is reused for every opening: Show resets its lists, selection and name
// field from the controller. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/UString.h"
#include "framework/core/UniqueID.h"
#include "framework/text/OSTextEditViewClient.h"
#include "mixer/app/ConfigurationEntry.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/PopupMenus.h"
#include "mixer/pages/popups/PopupWindow.h"

namespace Orvanta {
class OSTextEdit;
}

class CreateNewPopup : public PopupWindow,
                       public PopupWindowFader,
                       public OSButtonClient,
                       public Orvanta::OSTextEditViewClient {
 public:
  CreateNewPopup(Orvanta::View* parent, PopupWindowClient* client);
  ~CreateNewPopup() override;
  void Show(DeviceControllerClient* controller);
  void ButtonClicked(OSButton* button, int modifiers) override;
  bool AcceptInput(Orvanta::OSTextEdit* field, const UString& text, int modifiers, char keyCode) override;
  void Draw(Orvanta::DrawingContext& context) override;
  bool KeyDown(const UString& text, int modifiers, char keyCode) override;

  Orvanta::OSTextEdit& Field() { return *fField; }
  OSButton& OK() { return *fOK; }
  OSButton& Cancel() { return *fCancel; }

 private:
  PopupWindowClient* fClient;
  DeviceControllerClient* fController = nullptr;
  std::unique_ptr<Orvanta::OSTextEdit> fField;
  std::unique_ptr<OSButtonPopupOK> fOK;
  std::unique_ptr<OSButtonPopupCancel> fCancel;
  bool fDone = false;
};

// SaveToPopup, DeletePopup and LoadDefaultsPopup: a configuration menu, OK
// and Cancel; they differ in the list and the action.
class ConfigurationChoicePopup : public PopupWindow,
                                 public PopupWindowFader,
                                 public ConfigListMenuListener,
                                 public OSButtonClient {
 public:
  ~ConfigurationChoicePopup() override;
  virtual void Show(DeviceControllerClient* controller);
  void ConfigurationChosen(ConfigListMenu* menu, Orvanta::UniqueID id) override;
  void ButtonClicked(OSButton* button, int modifiers) override;
  void Draw(Orvanta::DrawingContext& context) override;
  bool KeyDown(const UString& text, int modifiers, char keyCode) override;

  const Orvanta::UniqueID& Selected() const { return fSelected; }
  ConfigListMenu& Menu() { return *fMenu; }
  OSButton& OK() { return *fOK; }
  OSButton& Cancel() { return *fCancel; }

 protected:
  ConfigurationChoicePopup(Orvanta::View* parent, PopupWindowClient* client, int imageNumber,
                           const char* titleKey, const char* promptKey);
  // The action on the selected ID; answers whether the popup may close.
  virtual void Act() = 0;
  void Closed(bool cancelled);
  void MoveSelection(bool forward);

  Orvanta::UniqueID fSelected;
  PopupWindowClient* fClient;
  DeviceControllerClient* fController = nullptr;
  std::unique_ptr<ConfigListMenu> fMenu;
  std::unique_ptr<OSButtonPopupOK> fOK;
  std::unique_ptr<OSButtonPopupCancel> fCancel;
  bool fDone = false;
  int fImageNumber;
  const char* fTitleKey;
  const char* fPromptKey;
};

class SaveToPopup : public ConfigurationChoicePopup {
 public:
  SaveToPopup(Orvanta::View* parent, PopupWindowClient* client);

 protected:
  void Act() override;
};

class DeletePopup : public ConfigurationChoicePopup {
 public:
  DeletePopup(Orvanta::View* parent, PopupWindowClient* client);

 protected:
  void Act() override;
};

// Lists the model's built-in configurations, a separator, then the stored
// ones, with the first entry selected. It can be cancelled (Cancel, Escape),
// never loads the null ID, and stores the loaded state into the interface
// only after a load that succeeded.
class LoadDefaultsPopup : public ConfigurationChoicePopup {
 public:
  LoadDefaultsPopup(Orvanta::View* parent, PopupWindowClient* client);
  void Show(DeviceControllerClient* controller) override;
  bool KeyDown(const UString& text, int modifiers, char keyCode) override;

 protected:
  void Act() override;
};

// Stores the device state into the interface: the USB family keeps it as
// hardware preset 2 with an empty name (through the controller, which
// forwards to the core device); other interfaces keep nothing.
void StoreStateInHardware(DeviceControllerClient& controller);

class HardwarePresetPopupBase : public PopupWindow,
                                public PopupWindowFader,
                                public HardwarePresetNamesMenuListener,
                                public OSButtonClient {
 public:
  ~HardwarePresetPopupBase() override;
  void PresetChosen(HardwarePresetNamesMenu* menu, int32_t index) override;

  uint32_t Selected() const { return fSelected; }
  const std::vector<UString>& Names() const { return fNames; }
  HardwarePresetNamesMenu& Menu() { return *fMenu; }
  OSButton& OK() { return *fOK; }
  OSButton& Cancel() { return *fCancel; }

 protected:
  HardwarePresetPopupBase(Orvanta::View* parent, PopupWindowClient* client, float height, float menuY,
                          float buttonY);
  void FillNames();
  bool ValidIndex() const { return fSelected < fNames.size(); }
  void Closed(bool cancelled);

  uint32_t fSelected = 0;
  std::vector<UString> fNames;
  PopupWindowClient* fClient;
  DeviceControllerClient* fController = nullptr;
  std::unique_ptr<HardwarePresetNamesMenu> fMenu;
  std::unique_ptr<OSButtonPopupOK> fOK;
  std::unique_ptr<OSButtonPopupCancel> fCancel;
  bool fDone = false;
};

class LoadHardwarePresetPopup : public HardwarePresetPopupBase {
 public:
  LoadHardwarePresetPopup(Orvanta::View* parent, PopupWindowClient* client);
  void Show(DeviceControllerClient* controller);
  void ButtonClicked(OSButton* button, int modifiers) override;
  void Draw(Orvanta::DrawingContext& context) override;
  bool KeyDown(const UString& text, int modifiers, char keyCode) override;
};

class SaveHardwarePresetPopup : public HardwarePresetPopupBase, public Orvanta::OSTextEditViewClient {
 public:
  SaveHardwarePresetPopup(Orvanta::View* parent, PopupWindowClient* client);
  ~SaveHardwarePresetPopup() override;
  void Show(DeviceControllerClient* controller);
  void PresetChosen(HardwarePresetNamesMenu* menu, int32_t index) override;
  void ButtonClicked(OSButton* button, int modifiers) override;
  bool AcceptInput(Orvanta::OSTextEdit* field, const UString& text, int modifiers, char keyCode) override;
  void Draw(Orvanta::DrawingContext& context) override;
  bool KeyDown(const UString& text, int modifiers, char keyCode) override;
  // The red warning: the name is longer than the interface keeps.
  bool ShowsNameTooLong();

  Orvanta::OSTextEdit& Field() { return *fField; }

 private:
  void Save();
  std::unique_ptr<Orvanta::OSTextEdit> fField;
};
