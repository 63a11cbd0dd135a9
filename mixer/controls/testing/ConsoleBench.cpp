#include "mixer/controls/testing/ConsoleBench.h"

#include <cstdio>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "mixer/controls/testing/ConsoleResources.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/models/CreateDeviceFX.h"
#include "mixer/model/models/CreateDeviceLegacy.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/usb/DevicePennaplex.h"
#include "mixer/model/usb/DevicePennaplexII.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"

using Orvanta::Point;
using Orvanta::Rect;

// ------------------------------------------------------------ core device

BenchCoreDevice::BenchCoreDevice() : FakeCoreDevice(kCoreStickyFireWire, 64, 64) {}

void BenchCoreDevice::LayOut(Device& device) {
  uint32_t inputs = 0;
  while (inputs < 64 && device.GetBusInputValue(0, inputs, kInputMute)) ++inputs;
  uint32_t outputs = 0;
  while (outputs < 64 && (device.GetOutputValue(outputs, 0, kOutputName) || device.GetOutputValue(outputs, 0, kOutputFader)))
    ++outputs;
  EnableInputs(0, inputs);
  EnableOutputs(0, outputs);
}

void BenchCoreDevice::SetInputChannelCount(uint32_t count) {
  fEnabledInputs.clear();
  fInputs.ResetToMono();
  EnableInputs(0, count);
}

void BenchCoreDevice::SetOutputChannelCount(uint32_t count) {
  fEnabledOutputs.clear();
  fOutputs.ResetToMono();
  EnableOutputs(0, count);
}

void BenchCoreDevice::PairInputs(Device& device, uint32_t k, bool stereo) {
  const uint32_t strip = fInputs.StripOfChannel(2 * k);
  if (strip != ChannelStripMap::kNone && fInputs.IsStereoStrip(2 * k) != stereo) {
    if (stereo) fInputs.JoinPair(strip);
    else fInputs.SplitPair(strip);
    fInputs.Refresh();
  }
  for (uint32_t channel : {2 * k, 2 * k + 1}) {
    if (Value* v = device.GetInputValue(channel, kInput, kInputIsStereoPair)) {
      fStore[v->GetParamID()] = stereo ? 1.0f : 0.0f;
      v->SetFromHardwareAndNotify(stereo ? 1.0f : 0.0f);
    }
  }
}

void BenchCoreDevice::SetParamValue(ParamID id, float value, uint32_t flags) {
  fStore[id] = value;
  fSets.push_back(Set{id, value, flags});
  fTraffic.push_back("set " + std::to_string(id));
}

void BenchCoreDevice::GetParamValue(ParamID id, float& value) {
  auto it = fStore.find(id);
  if (it != fStore.end()) value = it->second;
}

void BenchCoreDevice::CommitEdit(bool) {
  ++fCommits;
  fTraffic.push_back("commit");
}

void BenchCoreDevice::SetParamText(ParamID id, const UString& text) { fTexts[id] = text; }

void BenchCoreDevice::GetParamText(ParamID id, UString& text) {
  auto it = fTexts.find(id);
  if (it != fTexts.end()) text = it->second;
}

std::vector<BenchCoreDevice::Set> BenchCoreDevice::SetsOf(ParamID id) const {
  std::vector<Set> sets;
  for (const Set& s : fSets)
    if (s.id == id) sets.push_back(s);
  return sets;
}

void BenchCoreDevice::ClearLog() {
  fSets.clear();
  fTraffic.clear();
  fCommits = 0;
}

std::unique_ptr<Device> CreateBenchDevice(int deviceType, const char16_t* uniqueID) {
  DeviceInfo info;
  info.fDeviceType = deviceType;
  info.fName = UString(u"Bench");
  info.fUniqueID = UString(uniqueID ? uniqueID : u"bench-0001");
  if (auto fx = CreateDeviceFX(info)) return fx;
  if (auto legacy = CreateDeviceLegacy(info)) return legacy;
  if (deviceType == 17) return std::make_unique<DevicePennaplex>(info);
  if (deviceType == 23) return std::make_unique<DevicePennaplexII>(info);
  return nullptr;
}

// ------------------------------------------------------------ panel

TiledPanel::TiledPanel(int imageNumber) : fImageNumber(imageNumber) {}

bool TiledPanel::SupportsFeature(int feature) { return feature == Orvanta::kFeatureNewBuffer; }

void TiledPanel::Draw(Orvanta::DrawingContext& context) {
  Orvanta::PngImage* tile = GetUIImage(fImageNumber);
  Rect bounds = GetBounds();
  if (!tile || tile->GetWidth() <= 0 || tile->GetHeight() <= 0) {
    context.FillRect(bounds, Orvanta::Color{0.2f, 0.21f, 0.23f, 1});
    return;
  }
  for (float y = 0; y < bounds.height; y += tile->GetHeight())
    for (float x = 0; x < bounds.width; x += tile->GetWidth()) context.DrawImage(*tile, Point{x, y});
}

WellView::WellView(float width, float height) { SetFrameSize(width, height); }

bool WellView::SupportsFeature(int feature) { return feature == Orvanta::kFeatureNewBuffer; }

void WellView::Draw(Orvanta::DrawingContext& context) {
  Rect b = GetBounds();
  context.FillRect(b, Orvanta::Color{0.05f, 0.055f, 0.07f, 1});
  context.FillRect(Rect{b.x, b.y + b.height - 1, b.width, 1}, Orvanta::Color{1, 1, 1, 0.45f});
  context.FillRect(Rect{b.x, b.y, b.width, 1}, Orvanta::Color{0, 0, 0, 1});
}

// ------------------------------------------------------------ bench

ConsoleBench::ConsoleBench(int deviceType, unsigned width, unsigned height, const char16_t* title,
                           const char16_t* uniqueID) {
  if (deviceType >= 0) {
    fDevice = CreateBenchDevice(deviceType, uniqueID);
    if (fDevice) {
      fCore.LayOut(*fDevice);
      fDevice->SetCoreDevice(&fCore);
      fDevice->ForAllValues(Device::kAttachCoreDevice);
    }
  }
  OpenWindow(width, height, title);
}

ConsoleBench::ConsoleBench(Device* device, unsigned width, unsigned height, const char16_t* title)
    : fExternal(device) {
  OpenWindow(width, height, title);
}

void ConsoleBench::OpenWindow(unsigned width, unsigned height, const char16_t* title) {
  platform::ui::EnsureQtWindowSystem();
  std::string error;
  if (!console_resources::Install(&error)) std::fprintf(stderr, "console bench: %s\n", error.c_str());
  fWindow = std::make_unique<Orvanta::Window>(this, UString(title), width, height, 0, nullptr);
  fPanel = std::make_unique<TiledPanel>(20);  // "BackgroundTexture"
  fWindow->GetRootView().AddSubView(*fPanel, 0, 0);
  fPanel->SetFrameSize(static_cast<float>(width), static_cast<float>(height));
  fPanel->SetVisible(true);
  fInput = std::make_unique<platform::ui::testing::WindowInput>(fWindow->GetNativeWindow());
}

ConsoleBench::~ConsoleBench() {
  // Controls leave their Values before the device goes.
  while (!fOwned.empty()) fOwned.pop_back();
  fPanel.reset();
  fWindow.reset();
  fDevice.reset();
}

void ConsoleBench::CloseRequested(Orvanta::Window*) {
  if (fQuitOnClose) PostQuitMessage(0);
}

HWND ConsoleBench::GetNativeWindow() const { return fWindow->GetNativeWindow(); }

void ConsoleBench::Place(Orvanta::View& view, float x, float y) {
  fPanel->AddSubView(view, x, y);
  view.SetVisible(true);
}

void ConsoleBench::Show() {
  fWindow->Show();
  Pump();
}

platform::ui::testing::WindowPixels ConsoleBench::Capture(const std::string& name) {
  return platform::ui::testing::WindowPixels::Capture(GetNativeWindow(), name);
}

Point ConsoleBench::Origin(Orvanta::View& view) { return view.ConvertToWindow(Point{0, 0}); }
