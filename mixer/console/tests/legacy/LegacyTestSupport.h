// Shared pieces of the legacy console's tests: a model of the older
// interfaces whose parameters a test chooses (each input parameter can be
// taken away, features and the instrument trim switched), laid out on the
// bench's core device, and a recording window-manager client.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/app/tests/AppTestSupport.h"
#include "mixer/console/WindowManagerClient.h"
#include "mixer/console/tests/ConsoleTestSupport.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/tests/ModelTestSupport.h"
#include "mixer/model/values/ValueString.h"
#include "platform/ui/testing/WindowPixels.h"

namespace legacy_test {

inline std::u16string U(const UString& s) { return std::u16string(s.CStr()); }

inline UString Text(const std::string& s) { return UString(std::u16string(s.begin(), s.end())); }

// Eight inputs, four mixes, ten outputs and four channels to the computer,
// with every parameter the legacy console binds.
class LegacyTestDevice : public model_test::TestDevice {
 public:
  static constexpr uint32_t kInputs = 8;
  static constexpr uint32_t kMixes = 4;
  static constexpr uint32_t kOutputs = 10;
  static constexpr uint32_t kHostInputs = 4;

  explicit LegacyTestDevice(int type = 2, uint32_t outputs = kOutputs) : TestDevice(type, kInputs, kMixes, outputs, kHostInputs) {
    fDeviceInfo.fUniqueID = UString(console_test::FreshUID());
    fDeviceInfo.fName = UString(u"Legacy bench");
    for (uint32_t c = 0; c < kInputs; ++c) {
      for (uint32_t p : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 21u, 23u, 29u}) AddValue(BuildParamID(kInputProperty, c, 0, p));
      String(BuildParamID(kInputProperty, c, 0, kInputLongName), "In " + std::to_string(c + 1));
    }
    for (uint32_t m = 0; m < kMixes; ++m) {
      for (uint32_t p : {1u, 2u, 3u, 4u, 5u}) AddValue(BuildParamID(kBusProperty, m, 0, p));
      String(BuildParamID(kBusProperty, m, 0, kBusName), "Mix " + std::to_string(m + 1));
      String(BuildParamID(kBusProperty, m, 0, kBusOutputName), "Mix out " + std::to_string(m + 1));
      for (uint32_t c = 0; c < kInputs; ++c)
        for (uint32_t p : {1u, 2u, 7u, 8u, 9u, 10u, 12u}) AddValue(BuildParamID(kBusInputProperty, m, c, p));
    }
    for (uint32_t o = 0; o < outputs; ++o) {
      String(BuildParamID(kOutputProperty, o, 0, kOutputName), "Out " + std::to_string(o + 1));
      AddValue(BuildParamID(kOutputProperty, o, 0, kOutputAssignID));
      AddValue(BuildParamID(kOutputProperty, o, 0, kOutputLevel));
      AddValue(BuildParamID(kOutputProperty, o, 13, kTalkbackOutput));
      AddValue(BuildParamID(kOutputProperty, o, 13, kListenbackOutput));
    }
    for (uint32_t h = 0; h < kHostInputs; ++h)
      String(BuildParamID(kHostInputProperty, h, 0, 2), "Host " + std::to_string(h + 1));
    for (uint32_t p : {1u, 3u, 4u, 10u, 13u, 14u, 15u, 16u, 17u, 22u, 23u, 24u, 25u, 26u, 27u, 28u})
      AddValue(BuildParamID(kDeviceProperty, 0, 0, p));
  }

  Value* String(ParamID id, const std::string& text) {
    auto* v = Add(new ValueString(this, id, -1, -1, -1, -1));
    v->SetStringSilently(Text(text));
    return v;
  }

  Value* GetInputStripValue(uint32_t strip, uint32_t section, uint32_t parameter, uint32_t side) override {
    if (section == kInput && fMissing.count(parameter)) return nullptr;
    return TestDevice::GetInputStripValue(strip, section, parameter, side);
  }
  void SetHostInputCount(uint32_t n) { fHostInputCount = n; }
  // The stream driver's channels the computer has, as the interface reports them.
  uint32_t HostInputStripCount() override { return fHostInputCount; }
  bool Supports(int code) override { return fSupported.count(code) != 0; }
  uint32_t FeatureMask() override { return fFeatureMask; }

  // The input parameters the model lacks.
  std::set<uint32_t> fMissing;
  std::set<int> fSupported{8, 16};
  uint32_t fFeatureMask = 0;
};

// The device laid out on a bench core device of its own.
struct LaidOut {
  explicit LaidOut(int type = 2, uint32_t outputs = LegacyTestDevice::kOutputs) : fDevice(type, outputs) {
    fCore.EnableInputs(0, LegacyTestDevice::kInputs);
    fCore.EnableOutputs(0, outputs);
    fDevice.SetCoreDevice(&fCore);
    fDevice.ForAllValues(Device::kAttachCoreDevice);
  }
  BenchCoreDevice fCore;
  LegacyTestDevice fDevice;
};

inline void SetFromHardware(Value* v, float x) {
  ASSERT_NE(v, nullptr);
  v->SetFromHardware(x);
  v->NotifyAll();
}

class RecordingManager : public WindowManagerClient {
 public:
  void WindowClosedNotification(Orvanta::View*) override {}
  void ContentSizeChanged(Orvanta::View*, float, float) override {}
  void ConsoleWidthChanged(ConsoleUI*, int width) override { fWidths.push_back(width); }
  void EndExclusiveWindow() override {}
  std::vector<int> fWidths;
};

// A pixel's channels.
inline int Red(uint32_t p) { return (p >> 16) & 0xFF; }
inline int Green(uint32_t p) { return (p >> 8) & 0xFF; }
inline int Blue(uint32_t p) { return p & 0xFF; }

// Pixels of the text colour (cyan) and of the over-use colour (red) in a
// rectangle of the screenshot.
inline void CountColours(const platform::ui::testing::WindowPixels& shot, int x, int y, int w, int h, int* cyan,
                         int* red) {
  *cyan = *red = 0;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) {
      const uint32_t p = shot.At(i, j);
      const int r = Red(p), g = Green(p), b = Blue(p);
      if (b - r > 90 && g - r > 60) ++*cyan;
      if (r - b > 70 && r - g > 50) ++*red;
    }
}

}  // namespace legacy_test
