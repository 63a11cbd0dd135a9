// The console's pages on the real interface driver: the control device,
// selector switch and driver host are loaded and test units of the wanted
// model codes are added behind them. The device page lives in a shown
// top-level host window that records its footer line.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "consoles/audio-console/DeviceTab.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/testing/InterfaceDriverMachine.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "platform/mfc/afxwin.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/ScriptedDialogs.h"
#include "platform/ui/window_system.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace audioconsole_testing {

using interface_testing::TestAudioUnit;

constexpr WORD kHostTemplate = 951;

// The console's main dialog as far as the page needs it.
class TestHost : public CDialog, public audioconsole::DeviceTabHost {
 public:
  TestHost() : CDialog(kHostTemplate) {}
  void ShowDriverVersion(const char16_t* text) override {
    fFooters.push_back(text ? text : u"");
  }
  void OnOK() override { ++fOKs; }
  std::vector<std::u16string> fFooters;
  int fOKs = 0;
};

// The real switch, counting the operations that reach it; one operation
// can be made to fail with a driver error code.
class CountingSwitch : public SelectorSwitch {
 public:
  uint32_t CallMethod(ApiSession& session, uint32_t selector, uint64_t paramBlock) override {
    ++fCalls;
    fSelectors.push_back(selector);
    if (selector == fFailSelector && fFailCode != 0) {
      // The frame's first field is the caller's status record.
      auto* status = reinterpret_cast<StatusBlock*>(*reinterpret_cast<uint64_t*>(paramBlock));
      status->code = fFailCode;
      std::snprintf(status->text, sizeof status->text, "Error %u test %d\n", fFailCode, 0);
      return 0;
    }
    return SelectorSwitch::CallMethod(session, selector, paramBlock);
  }
  size_t CallCount() const { return fCalls; }
  bool Saw(uint32_t selector, size_t from) const {
    for (size_t i = from; i < fSelectors.size(); ++i)
      if (fSelectors[i] == selector) return true;
    return false;
  }

  std::vector<uint32_t> fSelectors;
  uint32_t fFailSelector = 0;
  uint32_t fFailCode = 0;

 private:
  size_t fCalls = 0;
};

class PageOnDriver : public ::testing::Test {
 protected:
  static constexpr uint64_t kUnique = 0x1234;  // low word 4660
  static constexpr uint64_t kDevice = kUnique + 0x100;
  static constexpr uint64_t kOtherUnique = 0x77;
  static constexpr uint64_t kOtherDevice = kOtherUnique + 0x100;

  void SetUp() override {
    platform::ui::EnsureQtWindowSystem();
    platform::mfc::RegisterDialogTemplate(DialogTemplate{
        kHostTemplate, u"Host", DS_SETFONT | WS_POPUP | WS_CAPTION, 220, 300, u"MS Sans Serif", 8, {}});
    TestAudioUnit::sNextOptions = TestAudioUnit::Options{};
    DriverHoster::SetAudioDeviceCreator(TestAudioUnit::Create);
    fMachine = std::make_unique<interface_testing::InterfaceDriverMachine>(&fSwitch);
    ASSERT_TRUE(fMachine->Loaded());
    audioconsole::DeviceTab::ForgetBandwidthMessage();
  }

  // Safe to call twice (a case table starts every case afresh).
  void TearDown() override {
    if (!fMachine) return;
    fTab.reset();
    fHost.reset();
    zarnfw::DestroyApiSession();
    DriverHoster::DestroyInstance();
    fMachine.reset();
    DriverHoster::SetAudioDeviceCreator(nullptr);
  }

  // A unit of the model, in use, with short lists of every setting so that
  // each menu's list ends.
  TestAudioUnit* AddUnit(uint32_t model, uint64_t unique = kUnique) {
    StatusBlock status{};
    DriverHoster* host = DriverHoster::Instance(&status);
    host->AddDevice(reinterpret_cast<Driver*>(&fModelToken), unique, model);
    auto* unit = static_cast<TestAudioUnit*>(host->FindDevice(unique + 0x100));
    if (!unit) return nullptr;
    unit->SetConnected(true);
    unit->listedOptions = true;
    unit->settingListLength = 2;
    unit->phonesNames = {u"Out 1-2", u"Out 3-4"};
    unit->genericAnswers = {11, 11};
    return unit;
  }

  // A change of the rate multiple waits for the interface on the machine
  // clock: the clock is moved on to each deadline until the change is done.
  void SetRate(uint32_t rate) {
    StatusBlock status{};
    // The process's driver session is opened here, on the test's thread.
    if (zarnfw::GetSampleRate(&status) == rate) return;
    ASSERT_EQ(status.code, 0u);
    std::atomic<bool> done{false};
    std::thread runner([&] {
      zarnfw::SetSampleRate(&status, rate, 0);
      done = true;
    });
    while (!done) {
      const platform::Ticks next = platform::Clock::NextDeadline();
      const platform::Ticks now = platform::Clock::Now();
      if (next != platform::kNever && next > now) platform::Clock::Advance(next - now);
      else std::this_thread::yield();
    }
    runner.join();
    ASSERT_EQ(status.code, 0u) << rate;
    ASSERT_EQ(zarnfw::GetSampleRate(&status), rate);
  }

  // The host window shown with the page in it, loaded with `device` and
  // not yet shown (ShowPage shows and so refreshes it).
  void MakePage(uint64_t device = kDevice) {
    fHost = std::make_unique<TestHost>();
    ASSERT_TRUE(fHost->Create(kHostTemplate));
    fHost->ShowWindow(SW_SHOW);
    fTab = std::make_unique<audioconsole::DeviceTab>(fHost.get(), nullptr, &fToken, fHost.get());
    ASSERT_TRUE(fTab->Create(audioconsole::DeviceTab::kTemplate, fHost.get()));
    fTab->SetDevice(static_cast<uint32_t>(device), static_cast<uint32_t>(device >> 32));
  }
  void ShowPage() {
    fTab->EnableWindow(TRUE);
    fTab->ShowWindow(SW_SHOW);
    fTab->active = 1;
  }

  // The labels of the shown rows, in row order.
  std::vector<std::u16string> ShownLabels() {
    std::vector<std::u16string> labels;
    for (int r = 0; r < audioconsole::DeviceTab::kRows; ++r)
      if (fTab->Label(r).IsWindowVisible()) labels.push_back(fTab->Label(r).GetWindowText());
    return labels;
  }
  static std::vector<std::u16string> Entries(CComboBox& combo) {
    std::vector<std::u16string> entries;
    for (int i = 0; i < combo.GetCount(); ++i) entries.push_back(combo.GetLBText(i));
    return entries;
  }
  static bool Called(TestAudioUnit& unit, const std::string& call) {
    for (const std::string& c : unit.Calls())
      if (c == call) return true;
    return false;
  }
  static bool CalledStarting(TestAudioUnit& unit, const std::string& prefix) {
    for (const std::string& c : unit.Calls())
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }

  platform::testing::ScopedMachineRoot fRoot;
  platform::testing::ScopedManualClock fClock;
  CountingSwitch fSwitch;
  std::unique_ptr<interface_testing::InterfaceDriverMachine> fMachine;
  char fModelToken = 0;
  uint32_t fToken = 1;
  std::unique_ptr<TestHost> fHost;
  std::unique_ptr<audioconsole::DeviceTab> fTab;
};

}  // namespace audioconsole_testing
