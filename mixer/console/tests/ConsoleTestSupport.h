// Shared pieces of the console window tests: the fixture (window system,
// resources, a fresh preference tree), a recording device controller, and
// the preferences of the bench device.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "framework/items/Preference.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"

namespace console_test {

class RecordingController : public DeviceControllerClient {
 public:
  explicit RecordingController(Device* device = nullptr) : fDevice(device) {}
  Device* GetDevice() override { return fDevice; }
  void WindowsChanged() override { ++fWindowsChanged; }
  void WindowActivationChanged(bool active) override { fActivations.push_back(active); }
  void RefreshFromDevice() override { ++fRefreshes; }

  Device* fDevice;
  int fWindowsChanged = 0;
  std::vector<bool> fActivations;
  int fRefreshes = 0;
};

// A unique ID of its own for each test's device, so no test sees the
// preferences an earlier one left.
inline const char16_t* FreshUID() {
  static int n = 0;
  static std::u16string text;
  text = u"console-test-";
  for (char c : std::to_string(++n)) text += static_cast<char16_t>(c);
  return text.c_str();
}

inline void Store(Device& device, const char16_t* key, int32_t value) {
  Orvanta::Preference preference{device.GetUID()};
  preference.SetSInt32(UString(key), value);
}

inline bool Read(Device& device, const char16_t* key, int32_t* value) {
  Orvanta::Preference preference{device.GetUID()};
  return preference.GetSInt32(UString(key), *value);
}

class ConsoleTest : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    controls_test::ControlsTest::SetUp();
    Orvanta::Preference::ForgetTree();
  }
};

inline void FromHardware(Value* value, float v) {
  ASSERT_NE(value, nullptr);
  value->SetFromHardware(v);
  value->NotifyAll();
}

}  // namespace console_test
