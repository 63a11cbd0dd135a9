// The page views of zarn-console-bench: the channel, dynamics, EQ, meter and
// reverb pages of a model, each placed in its page zone (the display above, the
// page below) and bound to the first strip, with a few settings so that
// the pictures show something: a peaking EQ band, a compressor curve and
// meter levels.
#include <memory>

#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/channel/ChannelPageUI.h"
#include "mixer/pages/dynamics/DynamicsPageUI.h"
#include "mixer/pages/eq/EQPageUI.h"
#include "mixer/pages/meters/MeterPageUI.h"
#include "mixer/pages/reverb/ReverbPageUI.h"

namespace {

void SetDisplay(Value* v, float display) {
  if (v) v->SetFromControl(v->PositionFromValue(v->DisplayToValue(display)), 0, nullptr);
}

Device* DeviceOf(ConsoleBench& bench) { return bench.HasDevice() ? &bench.GetDevice() : nullptr; }

}  // namespace

void BuildChannelPage(ConsoleBench& bench) {
  Device* device = DeviceOf(bench);
  auto& page = bench.Keep(std::make_unique<ChannelPageUI>(device, &bench.Content()));
  page.SetFrameOrigin(Orvanta::Point{0, 0});
  page.SetChannel(0);
}

void BuildDynamicsPage(ConsoleBench& bench) {
  Device* device = DeviceOf(bench);
  if (device) {
    SetDisplay(device->GetInputStripValue(0, kComp, kCompThresh, 0), -24);
    SetDisplay(device->GetInputStripValue(0, kComp, kCompRatio, 0), 4);
  }
  auto& page = bench.Keep(std::make_unique<DynamicsPageUI>(device, &bench.Content()));
  page.SetFrameOrigin(Orvanta::Point{0, 0});
  page.SetChannel(0, false);
}

void BuildEQPage(ConsoleBench& bench) {
  Device* device = DeviceOf(bench);
  if (device) {
    auto band = [&](int b, uint32_t p) { return device->GetInputValue(0, kEQ_HPF + b, p); };
    for (int b = 0; b < 7; ++b)
      if (Value* on = band(b, kEQBandEnabled)) on->SetFromControl(b == 3 || b == 1 ? 1.0f : 0.0f, 0, nullptr);
    SetDisplay(band(3, kEQFreq), 1000);
    SetDisplay(band(3, kEQGain), 9);
    SetDisplay(band(1, kEQGain), -6);
  }
  auto& page = bench.Keep(std::make_unique<EQPageUI>(device, &bench.Content(), nullptr, nullptr));
  page.SetFrameOrigin(Orvanta::Point{0, 0});
  page.SetStrip(0, false);
}

void BuildMeterPage(ConsoleBench& bench) {
  Device* device = DeviceOf(bench);
  const int type = device ? device->DeviceType() : 12;
  auto& page = bench.Keep(MeterPageUI::Create(type, device, &bench.Content()));
  page.SetFrameOrigin(Orvanta::Point{0, 0});
  page.Bind(0, false);
  if (!device) return;
  for (uint32_t c = 0; c < 8; ++c)
    if (Value* level = device->GetInputValue(c, 0, kInputLevelPre)) {
      level->SetFromHardware(0.2f + 0.1f * c);
      level->NotifyAll();
    }
}

void BuildReverbPage(ConsoleBench& bench) {
  Device* device = DeviceOf(bench);
  if (device) {
    SetDisplay(device->GetReverbValue(0, kReverbLoFreq), 250);
    SetDisplay(device->GetReverbValue(0, kReverbHiFreq), 4000);
    SetDisplay(device->GetReverbValue(0, kReverbLoMult), 80);
    SetDisplay(device->GetReverbValue(0, kReverbMidMult), 55);
    SetDisplay(device->GetReverbValue(0, kReverbHiMult), 30);
  }
  auto& page = bench.Keep(std::make_unique<ReverbPageUI>(device, &bench.Content()));
  page.SetFrameOrigin(Orvanta::Point{0, 0});
  page.BindValues();
  page.ShowPointReadout(1);
}
