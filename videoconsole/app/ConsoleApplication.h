// The video console's application: one window per video service (and an
// audio-setup window for the unit with software ID 36), the DevicesMenu
// that opens them, the once-a-second service check, and what other
// programs ask of the console through its mailslot.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/app/Application.h"
#include "framework/app/OSMenuHandle.h"
#include "framework/app/RequestHandler.h"
#include "framework/app/Timer.h"
#include "videoconsole/messages/MsgListener.h"
#include "videoconsole/services/ConsoleVideoService.h"

namespace Orvanta {

class ConsoleWindow;

inline constexpr char16_t kProductName[] = u"ZARN Video";
inline constexpr char16_t kRunOnceMutexName[] = u"ZARNVideoSetupRunOnce";
inline constexpr int kLargeIconID = 107;
inline constexpr int kSmallIconID = 108;
inline constexpr uint16_t kDevicesMenuID = 5;
inline constexpr uint16_t kLaunchAudioSetupItem = 255;
inline constexpr uint16_t kCloseMenuID = 2;
inline constexpr uint16_t kCloseItem = 2;

class ConsoleApplication : public Application,
                           public RequestHandler,
                           public Timer,
                           public InterAppMsgApi::ZARNConsoleMsgListener {
 public:
  static constexpr double kCheckSeconds = 1.0;

  // `services` lists the machine's video services (the machine's drivers
  // when none is given).
  explicit ConsoleApplication(const StartRecord& start, std::unique_ptr<VideoServiceSource> services = nullptr);
  ~ConsoleApplication() override;

  void RebuildWindows(int showValue);
  // False (nothing closed) while a panel refuses to close.
  bool CloseAllWindows();
  void CheckServices();
  void TimerFired() override { CheckServices(); }

  bool CanHandle(const CommandRecord& command) override;
  bool HandleCommand(const CommandRecord& command) override;
  void MessageReceived(uint32_t type, int32_t value) override;

  int Run() override;
  void Quit() override;
  int GetMenuCount() override { return 1; }
  OSMenuHandle GetMenu(int index) override;

  bool IsRunning() const { return fRunning; }
  void SetRunning(bool running) { fRunning = running; }
  size_t GetWindowCount() const { return fAllWindows.size(); }
  ConsoleWindow& GetWindow(size_t index) const { return *fAllWindows[index]; }
  size_t GetServiceWindowCount() const { return fServiceWindows.size(); }
  ConsoleWindow& GetServiceWindow(size_t index) const { return *fServiceWindows[index]; }
  OSMenuHandle& GetDevicesMenu() { return fDevicesMenu; }
  VideoServiceSource& GetServices() { return *fServices; }

 private:
  void DeleteWindow(size_t index);
  void DeviceNoticeAlert(int32_t notice);

  std::vector<std::unique_ptr<ConsoleWindow>> fAllWindows;
  std::vector<ConsoleWindow*> fServiceWindows;
  OSMenuHandle fDevicesMenu;
  bool fRunning = false;
  // A rebuild that a refusing panel put off.
  bool fRebuildPending = false;
  std::unique_ptr<VideoServiceSource> fServices;
};

// The program's entry: refuses a second instance (its show value goes to
// the running console), finds the resources, runs the console while it has
// devices and answers 0. `services` as for the application.
int ZarnVideoMain(HINSTANCE instance, HINSTANCE previousInstance, const char16_t* commandLine, int showCommand,
                  std::unique_ptr<VideoServiceSource> (*services)() = nullptr);

}  // namespace Orvanta
