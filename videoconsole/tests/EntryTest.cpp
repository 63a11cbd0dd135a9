// The program's entry: the run-once rule, the command line and the
// "No Device Error" alert.
#include <gtest/gtest.h>

#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "platform/ui/window_system.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "videoconsole/app/ConsoleWindow.h"
#include "videoconsole/messages/MsgListener.h"
#include "videoconsole/tests/VideoConsoleTestSupport.h"

namespace videoconsole_test {
namespace {

class Recorder : public InterAppMsgApi::MsgListener {
 public:
  Recorder() : MsgListener(InterAppMsgApi::kVideoConsoleName) {}
  void MessageReceived(uint32_t type, int32_t value) override { fGot.push_back({type, value}); }
  std::vector<std::pair<uint32_t, int32_t>> fGot;
};

// The entry's services: the test's table.
std::shared_ptr<FakeServices::Shared>& Table() {
  static std::shared_ptr<FakeServices::Shared> table;
  return table;
}
std::unique_ptr<Orvanta::VideoServiceSource> TableServices() { return std::make_unique<FakeServices>(Table()); }

class EntryTest : public ConsoleTest {
 protected:
  EntryTest() { Table() = std::make_shared<FakeServices::Shared>(); }
  ~EntryTest() override {
    platform::ui::SetMessageBoxHandler(nullptr);
    Orvanta::SetPanelFactory(nullptr);
    Table().reset();
  }
};

TEST_F(EntryTest, ASecondStartSendsItsShowValueToTheRunningConsoleAndEnds) {
  HANDLE running = CreateMutexW(nullptr, FALSE, Orvanta::kRunOnceMutexName);
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  Recorder console;
  EXPECT_EQ(Orvanta::ZarnVideoMain(nullptr, nullptr, u"5", 1, &TableServices), 0);
  EXPECT_EQ(Orvanta::ZarnVideoMain(nullptr, nullptr, u"", 1, &TableServices), 0);
  EXPECT_EQ(Orvanta::ZarnVideoMain(nullptr, nullptr, u"setup", 1, &TableServices), 0);
  EXPECT_EQ(Table()->scans, 0) << "the second console looks for no device";
  Run(750);
  EXPECT_EQ(console.fGot, (std::vector<std::pair<uint32_t, int32_t>>{{3, 5}, {3, 3}, {3, 0}}))
      << "the default is 3, text that is no number 0";
  CloseHandle(running);
}

TEST_F(EntryTest, NoDeviceOffersRetryAndCancel) {
  std::vector<std::u16string> captions;
  std::vector<UINT> styles;
  platform::ui::SetMessageBoxHandler([&](HWND, const char16_t* text, const char16_t* caption, UINT style) {
    captions.push_back(caption);
    styles.push_back(style);
    EXPECT_NE(std::u16string(text).find(u"Retry"), std::u16string::npos);
    return IDCANCEL;
  });
  EXPECT_EQ(Orvanta::ZarnVideoMain(nullptr, nullptr, u"", 1, &TableServices), 0);
  EXPECT_EQ(captions, std::vector<std::u16string>{u"No Video Device"});
  EXPECT_EQ(styles, std::vector<UINT>{MB_RETRYCANCEL | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND});
  Step(0);
  EXPECT_TRUE(fQuit) << "Cancel posts the quit message";
}

TEST_F(EntryTest, RetryAfterConnectingAUnitOpensItsWindow) {
  std::vector<std::string> opened;
  Orvanta::SetPanelFactory([&](Orvanta::Window& window, Orvanta::PanelKind kind,
                               const Orvanta::ConsoleVideoConfigPtr& config,
                               const Orvanta::ConsoleVideoService&) -> std::unique_ptr<Orvanta::Console> {
    opened.push_back(Narrow(config->GetName()));
    // The user closes the console again once it is up.
    PostQuitMessage(0);
    return std::make_unique<Orvanta::ConsolePanel>(window, kind, config);
  });
  int boxes = 0;
  platform::ui::SetMessageBoxHandler([&](HWND, const char16_t*, const char16_t*, UINT) {
    ++boxes;
    auto unit = std::make_shared<FakeDevice>();
    unit->softwareID = 36;
    unit->name = u"Quiven4";
    Table()->devices.push_back(unit);
    return IDRETRY;
  });
  EXPECT_EQ(Orvanta::ZarnVideoMain(nullptr, nullptr, u"1", 1, &TableServices), 0);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(opened, std::vector<std::string>{"Quiven4"}) << "show value 1: the FireWire window only";
  // The run-once mutex went with the console.
  HANDLE again = CreateMutexW(nullptr, FALSE, Orvanta::kRunOnceMutexName);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(again);
}

}  // namespace
}  // namespace videoconsole_test
