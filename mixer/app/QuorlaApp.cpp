#include "mixer/app/QuorlaApp.h"

#include "framework/app/OSMenuHandle.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/PlugInHost.h"
#include "platform/ui/messages.h"

QuorlaApp::QuorlaApp(const Orvanta::Application::StartRecord& start)
    : Orvanta::Application(start), OrvantaMenuAdder(nullptr) {
  // The first window may activate the application while the device list is
  // still being built; until it is assigned the activation reaches nobody.
  fDeviceList = std::make_unique<DeviceListManager>(this, this, this);
}

QuorlaApp::~QuorlaApp() { fDeviceList.reset(); }

void QuorlaApp::WillRun() {
  fDeviceList->RebuildMenus();
  UpdateMenuBar();
}

int QuorlaApp::GetMenuCount() { return fDeviceList ? fDeviceList->GetMenuCount() : 0; }

Orvanta::OSMenuHandle QuorlaApp::GetMenu(int index) {
  return fDeviceList ? fDeviceList->GetMenu(index) : Orvanta::OSMenuHandle();
}

void QuorlaApp::OnActivate(bool active) {
  if (!fDeviceList) return;
  for (const auto& controller : fDeviceList->GetControllers())
    if (PlugInHost* host = controller->GetPlugInHost()) host->SetActive(active);
}

void QuorlaApp::Quit() { PostQuitMessage(0); }
