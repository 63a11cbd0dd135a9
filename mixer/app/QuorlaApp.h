// The mixer console's application object: it owns the device list, ends
// the chain of command, feeds the menu bar with the menus of the device list
// and the active device, and lets the device list end the program.
#pragma once

#include <memory>

#include "framework/app/Application.h"
#include "framework/app/OrvantaMenuAdder.h"
#include "framework/app/RequestHandler.h"
#include "mixer/app/QuorlaAppClient.h"

class DeviceListManager;

class QuorlaApp : public Orvanta::Application,
                  public Orvanta::RequestHandler,
                  public OrvantaMenuAdder,
                  public QuorlaAppClient {
 public:
  // Finds the attached interfaces, builds their controllers and starts the
  // tick, all before the message loop runs.
  explicit QuorlaApp(const Orvanta::Application::StartRecord& start);
  // The device list goes first (it saves its preferences), then the
  // framework part.
  ~QuorlaApp() override;

  // Orvanta::Application.
  void WillRun() override;
  int GetMenuCount() override;
  Orvanta::OSMenuHandle GetMenu(int index) override;
  void OnActivate(bool active) override;
  void Quit() override;

  // OrvantaMenuAdder: the application's adder rebuilds the menu bar.
  void UpdateMenuBar() override { RebuildMenuBar(); }
  void RebuildMenus() override {}

  DeviceListManager* GetDeviceList() const { return fDeviceList.get(); }

 private:
  std::unique_ptr<DeviceListManager> fDeviceList;
};
