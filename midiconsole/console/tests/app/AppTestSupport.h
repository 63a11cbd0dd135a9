// What the console program's tests share: a fresh machine root with the
// skin installed, the manual clock, simulated interfaces and synchronisers
// on the machine's MIDI ports, the application built as the entry point
// builds it (its WillRun run by hand, the loop stepped by the test), and
// steps that let the ports deliver and the timers fire.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/app/ChainOfCommand.h"
#include "framework/app/UsesGdiPlus.h"
#include "framework/core/FileSpecification.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/SInt32Item.h"
#include "framework/items/Preference.h"
#include "framework/text/TextLayoutWin.h"
#include "hardware/midiinterface/MultiportInterface.h"
#include "hardware/synchroniser/Synchroniser.h"
#include "midiconsole/console/BrennafordApp.h"
#include "midiconsole/console/DeviceDlg.h"
#include "midiconsole/console/SkinResources.h"
#include "midiconsole/model/MIDIMediatorAV.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/ScriptedDialogs.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/ui/window.h"
#include "platform/win32/testing/TestSupport.h"
#include "platform/winmm/virtual_ports.h"

namespace app_test {

using hardware::midiinterface::MultiportIdentity;
using hardware::midiinterface::MultiportInterface;
using hardware::midiinterface::MultiportProtocol;
using Bytes = std::vector<uint8_t>;

inline std::string Narrow(const UString& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

class AppTest : public ::testing::Test {
 protected:
  AppTest() {
    platform::ui::EnsureQtWindowSystem();
    Orvanta::Preference::ForgetTree();
    Orvanta::ForgetLocalizableStrings();
    std::string error;
    EXPECT_TRUE(brennaford_skin::Install(&error)) << error;
    Orvanta::InstallTextLayouts();
    MIDIMediatorAV::SetMessageLoop([this](unsigned ms) {
      fLoopCalls.push_back(ms);
      for (unsigned t = 0; t < ms; t += 10) Step(10);
    });
  }
  ~AppTest() override {
    fApp.reset();
    Step(0);
    MIDIMediatorAV::SetMessageLoop(nullptr);
    Orvanta::Preference::ForgetTree();
  }

  // A simulated interface of the model; the n-th of one model gets the
  // port prefix Windows gives it.
  MultiportInterface& Plug(uint32_t model, uint8_t major = 1, const std::string& prefix = "") {
    MultiportIdentity identity;
    identity.model = model;
    identity.version[0] = major;
    identity.box = static_cast<uint8_t>(fInterfaces.size() + 1);
    fInterfaces.push_back(std::make_unique<MultiportInterface>(identity, prefix));
    return *fInterfaces.back();
  }
  hardware::synchroniser::Synchroniser& PlugSynchroniser(
      const hardware::synchroniser::SynchroniserIdentity& identity = {},
      const std::string& name = hardware::synchroniser::Synchroniser::kDefaultPortName) {
    fSynchronisers.push_back(std::make_unique<hardware::synchroniser::Synchroniser>(identity, name));
    return *fSynchronisers.back();
  }

  // The application as the entry point makes it, then its start.
  void Start() {
    Orvanta::Application::StartRecord start;
    start.name = UString(Orvanta::kBrennafordName);
    fApp = std::make_unique<Orvanta::BrennafordApp>(start);
    fApp->WillRun();
    Step();
  }
  // Lets every queued port delivery finish, moves the clock on and
  // dispatches what is due; a quit message is noted.
  void Step(int64_t ms = 10) {
    platform::winmm::WaitForDelivery();
    platform::Clock::AdvanceMs(ms);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        fQuit = true;
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    platform::winmm::WaitForDelivery();
  }
  void Run(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 10) Step(10);
  }
  Orvanta::DeviceDlg& Device(size_t i) { return fApp->GetDevice(i); }
  Orvanta::OSMenuHandle& Menu() { return fApp->GetFileMenu(); }
  // Every host message since the last call.
  std::vector<Bytes> Sent(size_t interface = 0) {
    platform::winmm::WaitForDelivery();
    return fInterfaces[interface]->With([](MultiportProtocol& p) {
      std::vector<Bytes> copy = p.Received();
      p.ClearReceived();
      return copy;
    });
  }
  // The MMC commands among them, as hex text after F0 7F.
  std::vector<std::string> Mmc(size_t interface = 0) {
    std::vector<std::string> out;
    for (const Bytes& m : Sent(interface)) {
      if (m.size() < 4 || m[1] != 0x7F) continue;
      std::string text;
      for (size_t k = 2; k + 1 < m.size(); ++k) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02X", text.empty() ? "" : " ", m[k]);
        text += hex;
      }
      out.push_back(text);
    }
    return out;
  }
  // The interface's global parameters with bytes changed, reported as the
  // interface reports them.
  void ReportGlobals(size_t interface, std::initializer_list<std::pair<size_t, uint8_t>> changes) {
    MultiportInterface& box = *fInterfaces[interface];
    Bytes global = box.With([](MultiportProtocol& p) { return p.Stored(0, 0x02, 0x0C); });
    ASSERT_FALSE(global.empty());
    for (const auto& [position, value] : changes) global[position] = value;
    box.With([&](MultiportProtocol& p) { return p.Take(global.data(), global.size()).size(); });
    box.SendToHost(global);
    Step();
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The host path of a Windows file.
  static std::string Host(const Orvanta::FileSpecification& file) { return platform::HostPathUtf8(file.GetNarrowPath()); }
  static std::string PreferencesPath() {
    return Host(Orvanta::FileSpecification(Orvanta::FileSpecification::LocalAppDataFolder().GetChildFolder(u"ZARN")
                                          .GetChildFolder(u"Brennaford"),
                                      u"Preferences.xml"));
  }
  static bool Xmllint(const std::string& path) {
    return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
  }
  static Orvanta::FileSpecification PreferencesFile() {
    return Orvanta::FileSpecification(
        Orvanta::FileSpecification::LocalAppDataFolder().GetChildFolder(u"ZARN").GetChildFolder(u"Brennaford"),
        u"Preferences.xml");
  }
  // A preference of the group as the file holds it, or `fallback`.
  static int32_t Stored(const char16_t* group, const char16_t* key, int32_t fallback = -99999) {
    auto tree = Orvanta::ReadItemFile(PreferencesFile());
    auto section = tree ? tree->FindContainer(UString(group)) : nullptr;
    auto item = section ? section->FindSInt32(UString(key)) : nullptr;
    return item ? item->GetValue() : fallback;
  }

  platform::testing::ScopedMachineRoot fRoot;
  platform::testing::ScopedManualClock fClock;
  Orvanta::UsesGdiPlus fGdiPlus;
  platform::ui::testing::ScriptedMessageBoxes fBoxes;
  platform::ui::testing::ScriptedFileDialogs fDialogs;
  std::vector<std::unique_ptr<MultiportInterface>> fInterfaces;
  std::vector<std::unique_ptr<hardware::synchroniser::Synchroniser>> fSynchronisers;
  std::unique_ptr<Orvanta::BrennafordApp> fApp;
  std::vector<unsigned> fLoopCalls;
  bool fQuit = false;
};

}  // namespace app_test
