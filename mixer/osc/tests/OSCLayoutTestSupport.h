// Shared pieces of the layout tests: reading a fixture layout and a client
// on a device with a few strips whose sent packets land in an inbox.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "framework/items/Preference.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSC_NetworkManager.h"
#include "mixer/osc/OSCText.h"
#include "mixer/osc/tests/OSCTestSupport.h"
#include "platform/win32/testing/TestSupport.h"

namespace layouttest {

inline UString U(const char* text) { return UString(text, UString::kASCII); }
inline std::string B(const UString& text) { return OSCTo7Bit(text); }

inline std::string FixturePath(const char* name) {
  return platform::testing::SourceDir() + "/mixer/osc/tests/fixtures/" + name;
}

inline std::shared_ptr<Orvanta::ContainerItem> ReadFixture(const char* name) {
  std::ifstream stream(FixturePath(name), std::ios::binary);
  return Orvanta::ReadItemStream(&stream);
}

// A console device of 16 input and 8 output strips served by one server.
class LayoutFixture : public ::testing::Test {
 protected:
  LayoutFixture() : fCore(&fLog), fDevice(u"uid-layout", 16, 4, 8) {
    Orvanta::Preference::ForgetTree();
    fCore.Lay(16, 8);
    fDevice.SetCoreDevice(&fCore);
    fDevice.ForAllValues(Device::kAttachCoreDevice);
    fServer.SetDevice(&fDevice);
    fServer.GetNetwork()->Start(&fServer, &fDevice);
    fDevice.SetOSCServer(&fServer);
  }
  ~LayoutFixture() override {
    fDevice.SetOSCServer(nullptr);
    Orvanta::Preference::ForgetTree();
  }

  // Everything sent to the inbox, as the addresses and messages it got.
  std::vector<osctest::Message> Drain() {
    std::vector<osctest::Message> out;
    std::string packet;
    while (fInbox.Receive(packet, 50))
      for (const auto& m : osctest::Parse(packet).messages) out.push_back(m);
    return out;
  }
  static const osctest::Message* Find(const std::vector<osctest::Message>& messages, const char* address) {
    for (const auto& m : messages)
      if (m.address == address) return &m;
    return nullptr;
  }

  platform::testing::ScopedMachineRoot fRoot;
  platform::testing::ScopedManualClock fClock;
  osctest::TestRegistrar fRegistrar;
  osctest::LoopbackReceiver fInbox;
  model_test::CallLog fLog;
  model_test::RecordingCoreDevice fCore;
  osctest::OSCTestDevice fDevice;
  OSCServer fServer;
};

}  // namespace layouttest
