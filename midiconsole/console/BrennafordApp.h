// The MIDI and sync console's application: it owns the interface list,
// opens one device window per interface found, keeps the File menu with
// the command words of the device windows, the synchroniser setup and the
// rescan, and ends the program half a second after the last window was
// closed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/app/Application.h"
#include "framework/app/OSMenuHandle.h"
#include "framework/app/RequestHandler.h"
#include "framework/app/Timer.h"
#include "midiconsole/console/DQVSetupDlg.h"
#include "midiconsole/model/MidiInterfaceList.h"

namespace Orvanta {

class DeviceDlg;

// The single-instance mutex and the program's application name.
inline constexpr char16_t kBrennafordRunOnceMutexName[] = u"ZARNBrennafordAppRunOnce";
inline constexpr char16_t kBrennafordName[] = u"Brennaford";
inline constexpr int kBrennafordLargeIcon = 107;
inline constexpr int kBrennafordSmallIcon = 108;

class BrennafordApp : public Application, public RequestHandler, public MidiMgr, public Timer {
 public:
  static constexpr double kWatchSeconds = 0.5;
  // A window that fails to build is tried once more, then left out.
  static constexpr int kBuildAttempts = 2;
  // Builds the interface list (the program's own by default).
  using ListFactory = MidiInterfaceList* (*)();
  // Makes a device window (a new DeviceDlg by default).
  using WindowFactory = std::unique_ptr<DeviceDlg> (*)();

  explicit BrennafordApp(const StartRecord& start, ListFactory listFactory = nullptr);
  ~BrennafordApp() override;

  void Quit() override;
  void WillRun() override;
  int GetMenuCount() override { return 1; }
  OSMenuHandle GetMenu(int index) override;

  bool CanHandle(const CommandRecord& command) override;
  bool HandleCommand(const CommandRecord& command) override;
  void InterfaceListChanged() override;
  void TimerFired() override { WatchWindows(); }
  void WatchWindows();
  void RemoveDevices();

  size_t GetDeviceCount() const { return fDevices.size(); }
  DeviceDlg& GetDevice(size_t index) { return *fDevices[index]; }
  DQVSetupDlg& GetSetup() { return fSetup; }
  OSMenuHandle& GetFileMenu() { return fFileMenu; }
  void SetWindowFactory(WindowFactory factory) { fWindowFactory = factory; }

 private:
  void AppendCommandItem(OSMenuHandle& menu, const char* text, uint16_t menuID, uint16_t item, char shortcut);

  ListFactory fListFactory;
  WindowFactory fWindowFactory = nullptr;
  std::vector<std::unique_ptr<DeviceDlg>> fDevices;
  OSMenuHandle fFileMenu;
  DQVSetupDlg fSetup;
};

// The program's entry: refuses a second instance, finds the resources,
// runs the application and answers 0 whatever happens.
int BrennafordMain(HINSTANCE instance, HINSTANCE previousInstance, const char16_t* commandLine, int showCommand,
                   BrennafordApp::ListFactory listFactory = nullptr);

}  // namespace Orvanta
