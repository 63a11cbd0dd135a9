#include "midiconsole/console/DeviceDlg.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "framework/app/Application.h"
#include "framework/app/ChainOfCommand.h"
#include "framework/app/PopUpOwner.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "framework/items/WarningMessage.h"
#include "framework/text/FileDialogs.h"
#include "midiconsole/console/BrennafordError.h"
#include "midiconsole/console/ModelReference.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/SkinImageNames.h"
#include "midiconsole/model/CFileStream.h"
#include "midiconsole/model/MIDIMediatorAV.h"
#include "midiconsole/model/MidiPort.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"
#include "platform/win32/files.h"

namespace Orvanta {

namespace {

constexpr const char* kSource = "..\\Source\\DeviceDlg";
constexpr UINT kYesNoWarning = 52;
constexpr int kAnswerYes = 6;
// The stored vertical position is the content origin less the menu bar
// above it, the point SetPosition places the window by.
constexpr float kTitleBarCorrection = 20;

UString Hexadecimal(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return UString(text, 0);
}

const FileType kConfigurationType{0, UString(u"bfc")};

// The setup file streams take the file's place on the machine's disk.
std::u16string HostPath(const FileSpecification& file) {
  const std::string host = platform::HostPathUtf8(file.GetNarrowPath());
  const UString wide(host.c_str(), UString::kUTF8);
  return std::u16string(wide.c_str(), wide.Length());
}

}  // namespace

DeviceDlg::DeviceDlg() = default;

DeviceDlg::~DeviceDlg() {
  std::printf("DeviceDlg::~DeviceDlg \n");
  try {
    Show(false);
  } catch (...) {
    // A preference that cannot be written is no reason to stay.
  }
  Unbind();
  fTransport.RemoveFromSuperView();
}

void DeviceDlg::Unbind() {
  if (fBaseSetups) {
    fBaseSetups->RemoveDependent(this);
    RemoveProvider(fBaseSetups);
    fBaseSetups = nullptr;
  }
  if (fInterface) {
    fInterface->RemoveDependent(this);
    RemoveProvider(fInterface);
    ReleaseModel(fInterface);
    fInterface = nullptr;
  }
}

bool DeviceDlg::SetInterface(MidiInterfaceProvider* interface, RequestHandler* application) {
  try {
    SetNextHandler(application);
    fInterface = interface;
    fPreferenceGroup = Hexadecimal(interface->GetModelId().modelIdAgain);
    fInterface->AddReference();
    fInterface->AddDependent(this);
    fPort = interface->GetMediator();
    if (!fPort) throw BrennafordError{kSource, 183, 3};
    fPort->Open();
    fTransport.SetInterface(interface, fPreferenceGroup);

    fTabs.Init();
    const uint32_t model = interface->GetModelId().modelId;
    auto add = [this](View& page, const char* title) { fTabs.AddTab(&page, GetLocalizedString(title)); };
    if (model == kModelDigitalChronvale) {
      add(fVideo, "Video");
      fVideo.SetInterface(interface);
      add(fSync, "Sync");
    } else {
      add(fRoutings, "Routings");
      fRoutings.SetInterface(interface);
      add(fPresets, "Presets");
      fPresets.SetInterface(interface);
      add(fMutings, "Mutings");
      fMutings.SetInterface(interface);
      add(fMappings, "Mappings");
      fMappings.SetInterface(interface);
      add(fSync, "Sync");
      if (model == kModelChronvaleAV) {
        add(fPedalsAndKnobsView, "Pedals/Knobs");
        fPedalsAndKnobsView.SetInterface(interface);
      } else if (model == kModelFerrowXT || model == kModelMicroFerrow) {
        add(fPedalView, "Pedal");
        fPedalView.SetInterface(interface);
      }
    }
    fSync.SetInterface(interface);
    if (model == kModelChronvaleAV || model == kModelFerrowXT || model == kModelMicroFerrow) {
      fBaseSetups = interface->GetBaseSetupProvider();
      if (fBaseSetups) fBaseSetups->AddDependent(this);
    }
    fMMCDevices.SetTransport(interface->GetTransportProvider());
    fMMCDevices.SetVisible(false);
    fMMCDevices.AddDependent(this);

    int32_t tab = 0;
    {
      Preference preferences(fPreferenceGroup);
      preferences.GetSInt32(u"ActiveTab", tab);
    }
    fTabs.SelectTab(tab);
    Show(true);
    return true;
  } catch (const BrennafordError& error) {
    error.Show();
  } catch (...) {
    BrennafordError{kSource, 240, 6}.Show();
  }
  return false;
}

void DeviceDlg::Show(bool show) {
  if (show) {
    if (fWindow) {
      fWindow->BringToFront();
      return;
    }
    const float width = SkinWidth(skin::kPanel);
    const float height =
        SkinHeight(skin::kPanel) + static_cast<float>(fMMCPanelHeight) + SkinHeight(skin::kTabWindowBackground);
    auto window = std::make_unique<Window>(this, UString(), static_cast<unsigned>(width),
                                           static_cast<unsigned>(height), kWindowMinimizable, nullptr);
    if (!window->GetNativeWindow()) throw BrennafordError{kSource, 275, 3};
    fWindow = std::move(window);
    char name[128] = {};
    fInterface->GetModelName(name, sizeof name);
    fTitle = UString(name, UString::kUTF8);
    fWindow->SetTitle(fTitle);

    View& root = fWindow->GetRootView();
    const float transportHeight = fTransport.GetFrameSize().height;
    root.AddSubView(fTransport, 0, 0);
    root.AddSubView(fTabs, 0, transportHeight + static_cast<float>(fMMCPanelHeight));
    root.AddSubView(fMMCDevices, 0, transportHeight);
    root.AddSubView(fProgress, 0, 0);
    fProgress.SetFrameSize(width, height);
    HideProgress();

    {
      Preference preferences(fPreferenceGroup);
      int32_t x = 0, y = 0;
      if (preferences.GetSInt32(u"WindowPosX", x) && preferences.GetSInt32(u"WindowPosY", y))
        fWindow->SetPosition(Point{static_cast<float>(x), static_cast<float>(y)});
    }
    ChainOfCommand::Instance().SetTarget(this);
    if (Application* app = Application::GetApplication()) app->RebuildMenuBar();
    // The pages' menu fields pop up over the window they are in.
    SetPopUpOwnerWindow(fWindow->GetNativeWindow());
    fWindow->Show();
    fInterface->RefreshData();
    if (fWindow) fWindow->BringToFront();
    return;
  }
  if (!fWindow) return;
  if (!fPreferenceGroup.IsEmpty()) {
    const Point origin = fWindow->GetRootView().ConvertToScreen(Point{0, 0});
    Preference preferences(fPreferenceGroup);
    preferences.SetSInt32(u"WindowPosX", static_cast<int32_t>(origin.x));
    preferences.SetSInt32(u"WindowPosY", static_cast<int32_t>(origin.y - kTitleBarCorrection));
    preferences.SetSInt32(u"ActiveTab", fTabs.GetSelectedIndex());
    fTransport.StoreLocatePoints(fPreferenceGroup);
  }
  fTransport.RemoveFromSuperView();
  fTabs.RemoveFromSuperView();
  fMMCDevices.RemoveFromSuperView();
  fProgress.RemoveFromSuperView();
  std::unique_ptr<Window> window = std::move(fWindow);
  if (GetPopUpOwnerWindow() == window->GetNativeWindow()) SetPopUpOwnerWindow(nullptr);
  fActive = false;
  window.reset();
}

void DeviceDlg::HideProgress() {
  fProgress.SetVisible(false);
  fProgress.Stop();
}

bool DeviceDlg::CanHandle(const CommandRecord& command) {
  if (!fActive) return false;
  if (command.menuID == kDeviceMenu)
    return command.item == kRefresh || command.item == kReset || command.item == kRescan;
  if (command.menuID == kFileMenu) return command.item >= kLoad && command.item <= kSave;
  return false;
}

bool DeviceDlg::HandleCommand(const CommandRecord& command) {
  if (command.menuID == kFileMenu) {
    switch (command.item) {
      case kLoad:
        LoadConfiguration();
        return true;
      case kClose:
        Show(false);
        return true;
      case kSave:
        SaveConfiguration();
        return true;
      default:
        return false;
    }
  }
  if (command.menuID == kDeviceMenu) {
    if (command.item == kRefresh && fInterface) fInterface->RefreshData();
    if (command.item == kReset) ResetToFactorySettings();
  }
  return false;
}

void DeviceDlg::BecomeTarget() {
  if (Application* app = Application::GetApplication()) app->RebuildMenuBar();
}

void DeviceDlg::CloseRequested(Window* window) {
  if (window == fWindow.get()) Show(false);
}

void DeviceDlg::KeyDown(const UString& text, int, char) {
  if (text != UString(u" ")) return;
  TransportProvider* transport = fTransport.GetTransport();
  if (!transport) return;
  const int state = transport->GetTransportState();
  transport->SetTransportState(state == kTransportStopped ? kTransportPlaying : kTransportStopped);
  fTransport.TransportStateChanged(transport->GetTransportState());
}

void DeviceDlg::Activated(Window* window, bool active) {
  if (window != fWindow.get()) return;
  fActive = active;
  if (active) ChainOfCommand::Instance().SetTarget(this);
  if (active) SetPopUpOwnerWindow(window->GetNativeWindow());
  if (Application* app = Application::GetApplication()) app->RebuildMenuBar();
}

void DeviceDlg::ConfigurationSaved(CStream* stream) {
  HideProgress();
  delete stream;
}

void DeviceDlg::ConfigurationFailed(CStream* stream) {
  HideProgress();
  delete stream;
}

void DeviceDlg::CurrentBaseSetupChanged(uint8_t setup) {
  if (setup == fLastBaseSetup) return;
  fLastBaseSetup = setup;
  if (fWindow && IsWindowVisible(fWindow->GetNativeWindow()) && fInterface) fInterface->RefreshData();
}

void DeviceDlg::MessageReceived(const void* sender, uint32_t message) {
  if (sender != &fMMCDevices) return;
  fMMCDevices.SetVisible(message > 0);
  const Size transport = fTransport.GetFrameSize();
  const Size tabs = fTabs.GetFrameSize();
  fMMCPanelHeight = static_cast<uint32_t>(fMMCDevices.GetFrameSize().height);
  const float height = tabs.height + transport.height + static_cast<float>(fMMCPanelHeight);
  if (fWindow) fWindow->SetContentSize(static_cast<unsigned>(transport.width), static_cast<unsigned>(height));
  fTabs.SetFrameOrigin(0, static_cast<float>(fMMCPanelHeight) + transport.height);
  fTabs.Invalidate();
  fProgress.SetFrameSize(transport.width, height);
}

void DeviceDlg::LoadConfiguration() {
  std::unique_ptr<CFileStream> stream;
  try {
    FileSpecification chosen;
    std::unique_ptr<std::ifstream> dialog = ShowOpenFileDialog({kConfigurationType}, chosen);
    if (!dialog) return;
    dialog.reset();
    stream = std::make_unique<CFileStream>(HostPath(chosen));
    fProgress.Start(GetLocalizedString("Loading configuration"));
    fInterface->LoadConfiguration(stream.get());
  } catch (const BrennafordError& error) {
    error.Show();
  } catch (...) {
    BrennafordError{kSource, 362, 9}.Show();
  }
  if (stream && stream->IsOpen()) stream->Close();
  HideProgress();
}

void DeviceDlg::SaveConfiguration() {
  try {
    FileSpecification chosen;
    std::unique_ptr<std::ofstream> dialog = ShowSaveFileDialog(FileSpecification(), kConfigurationType, chosen);
    if (!dialog) return;
    dialog.reset();
    // The stream writes over the empty file the dialog leaves in place,
    // which a failed save takes away again.
    auto* stream = new CFileStream(HostPath(chosen));
    fProgress.Start(GetLocalizedString("Saving configuration"));
    // The interface gathers its setups first and tells ConfigurationSaved
    // with this stream, which then goes.
    fInterface->SaveConfiguration(stream);
  } catch (const BrennafordError& error) {
    HideProgress();
    error.Show();
  } catch (...) {
    HideProgress();
    BrennafordError{kSource, 399, 9}.Show();
  }
}

void DeviceDlg::ResetToFactorySettings() {
  if (ShowWarningMessage(GetLocalizedString("factoryresetmsg"), GetLocalizedString("Warning"), kYesNoWarning) !=
      kAnswerYes)
    return;
  fProgress.Start(GetLocalizedString("Restoring factory defaults"));
  // The model's message loop (the application's): the overlay is drawn,
  // then the interface gets the time to restart.
  MIDIMediatorAV::RunMessageLoop(10);
  fInterface->ResetToFactorySettings();
  MIDIMediatorAV::RunMessageLoop(kResetRestartMs);
  fInterface->RefreshData();
  HideProgress();
}

}  // namespace Orvanta
