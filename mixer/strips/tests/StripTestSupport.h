// Shared pieces of the strip and mix-area tests: the fixture (window
// system, resources, a fresh preference tree), a Value lookup on the bench
// device that fails the test when the model lacks it, and a hardware
// change announced to the listeners.
#pragma once

#include <gtest/gtest.h>

#include "framework/items/Preference.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"

namespace strips_test {

class StripsTest : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    controls_test::ControlsTest::SetUp();
    Orvanta::Preference::ForgetTree();
    // Every bench device has the same unique ID, and the preference file
    // outlives a test: each test starts from the first strips.
    Orvanta::Preference preference(UString(u"bench-0001"));
    preference.SetSInt32(UString(u"ConsoleWindowFirstInput"), 0);
    preference.SetSInt32(UString(u"ConsoleWindowFirstOutput"), 0);
  }
};

// A change that came from the hardware: stored and announced.
inline void FromHardware(Value* value, float v) {
  ASSERT_NE(value, nullptr);
  value->SetFromHardware(v);
  value->NotifyAll();
}

// The models of the six feature masks the strips are checked on.
struct ModelRow {
  int type;
  const char* name;
  uint32_t featureMask;
  bool reverb;
  bool talkback;
  bool monitor;
  bool sourceMenu;
};

inline constexpr ModelRow kModels[] = {
    {15, "VavaraZo3", 0x7065, true, true, true, false},
    {18, "Tavrikmk3 Hybrid", 0x70C5, true, true, true, false},
    {22, "Plenn16", 0x70C4, false, false, true, false},
    {17, "Pennaplex", 0x30C4, false, false, true, true},
    {12, "Tavrikmk3", 0x7005, true, true, true, false},
    {14, "ZudovaDu3", 0x7004, true, true, true, false},
};

}  // namespace strips_test
