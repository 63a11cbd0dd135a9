// The window of one MIDI interface: the transport area on top, the MMC
// panel (hidden until machines are reported) and the tab control with the
// model's pages, under a busy overlay while a configuration is loaded,
// saved or reset. It answers the File menu's device commands while it is
// the active window and keeps its position, its tab and the locate points
// in the preference group of its model.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/app/RequestHandler.h"
#include "framework/core/UString.h"
#include "framework/ui/Window.h"
#include "midiconsole/console/MappingsView.h"
#include "midiconsole/console/MutingsView.h"
#include "midiconsole/console/PresetsView.h"
#include "midiconsole/console/MMCDevicesPg.h"
#include "midiconsole/console/Pedal2View.h"
#include "midiconsole/console/PedalAndKnobsView.h"
#include "midiconsole/console/ProgressView.h"
#include "midiconsole/console/RoutingsView.h"
#include "midiconsole/console/SimpleMessageProvider.h"
#include "midiconsole/console/SyncView.h"
#include "midiconsole/console/TabControl.h"
#include "midiconsole/console/TransportPg.h"
#include "midiconsole/console/VideoView.h"
#include "midiconsole/model/BaseSetupProvider.h"
#include "midiconsole/model/MidiInterfaceProvider.h"

class MidiPort;

namespace Orvanta {

class DeviceDlg : public RequestHandler,
                  public Window::WindowEventClient,
                  public MidiInterfaceProvider::Listener,
                  public BaseSetupProvider::Listener,
                  public SimpleMessageListener {
 public:
  // The File menu's command words.
  static constexpr uint16_t kFileMenu = 2;
  static constexpr uint16_t kLoad = 1;
  static constexpr uint16_t kClose = 2;
  static constexpr uint16_t kSave = 3;
  static constexpr uint16_t kDeviceMenu = 5;
  static constexpr uint16_t kRefresh = 253;
  static constexpr uint16_t kReset = 254;
  static constexpr uint16_t kRescan = 255;
  // The time the interface takes to restart after a factory reset.
  static constexpr unsigned kResetRestartMs = 3000;

  DeviceDlg();
  ~DeviceDlg() override;

  // Binds the window to the interface and shows it; false after an error
  // (shown already).
  bool SetInterface(MidiInterfaceProvider* interface, RequestHandler* application);
  // true: builds and shows the window, or brings it to the front; false:
  // stores the preferences and destroys the window.
  void Show(bool show);
  UString GetTitle() const { return fTitle; }
  const UString& GetPreferenceGroup() const { return fPreferenceGroup; }
  Window* GetWindow() const { return fWindow.get(); }
  bool IsActive() const { return fActive; }
  MidiInterfaceProvider* GetInterface() const { return fInterface; }

  TransportPg& Transport() { return fTransport; }
  MMCDevicesPg& MMCPanel() { return fMMCDevices; }
  TabControl& Tabs() { return fTabs; }
  PedalAndKnobsView& PedalsAndKnobs() { return fPedalsAndKnobsView; }
  Pedal2View& PedalPage() { return fPedalView; }
  ProgressView& Progress() { return fProgress; }
  MappingsView& Mappings() { return fMappings; }
  MutingsView& Mutings() { return fMutings; }
  RoutingsView& Routings() { return fRoutings; }
  SyncView& Sync() { return fSync; }
  PresetsView& Presets() { return fPresets; }
  VideoView& Video() { return fVideo; }
  uint32_t GetMMCPanelHeight() const { return fMMCPanelHeight; }

  void LoadConfiguration();
  void SaveConfiguration();
  void ResetToFactorySettings();

  // RequestHandler
  bool CanHandle(const CommandRecord& command) override;
  bool HandleCommand(const CommandRecord& command) override;
  void BecomeTarget() override;
  bool ResignTarget() override { return true; }
  // Window::WindowEventClient
  void CloseRequested(Window* window) override;
  void KeyDown(const UString& text, int modifiers, char keyCode) override;
  void Activated(Window* window, bool active) override;
  // MidiInterfaceProvider::Listener
  void ConfigurationSaved(CStream* stream) override;
  void ConfigurationFailed(CStream* stream) override;
  void DataIsCurrent(unsigned long) override {}
  void MemoryRemainingChanged(uint16_t) override {}
  void RemoteControlPanicChanged(bool) override {}
  // BaseSetupProvider::Listener
  void CurrentBaseSetupChanged(uint8_t setup) override;
  void BaseSetupNameChanged(uint8_t) override {}
  void PresetTriggersChanged() override {}
  // SimpleMessageListener
  void MessageReceived(const void* sender, uint32_t message) override;

 private:
  void HideProgress();
  void Unbind();

  ProgressView fProgress;
  std::unique_ptr<Window> fWindow;
  MidiInterfaceProvider* fInterface = nullptr;
  MidiPort* fPort = nullptr;
  TransportPg fTransport;
  PedalAndKnobsView fPedalsAndKnobsView;
  Pedal2View fPedalView;
  PresetsView fPresets;
  SyncView fSync;
  RoutingsView fRoutings;
  MappingsView fMappings;
  MutingsView fMutings;
  MMCDevicesPg fMMCDevices;
  VideoView fVideo;
  TabControl fTabs;
  BaseSetupProvider* fBaseSetups = nullptr;
  UString fPreferenceGroup;
  UString fTitle;
  uint32_t fMMCPanelHeight = 0;
  uint8_t fLastBaseSetup = 0;
  bool fActive = false;
};

}  // namespace Orvanta
