// The console bench: a framework window on the Qt window system hosting
// console controls bound to a real Device of the parameter model, with
// input and screenshot helpers. Tests and zarn-console-bench build their
// controls on it; each console engineer adds the views of their issue.
//
//   ConsoleBench bench(12);                 // a Tavrikmk3 model on a simulated core device
//   auto& fader = bench.Add(std::make_unique<FaderView>(nullptr), 20, 40);
//   fader.SetValue(bench.GetDevice().GetBusInputValue(0, 0, kInputFader));
//   bench.Show();
//   bench.Input().Drag(...);                // real Qt events at content coordinates
//   auto shot = bench.Capture("fader");     // pixels read back from the screenshot
//   bench.Core().fSets                      // what reached the core device
//
// The simulated core device (BenchCoreDevice) has the model's channels as
// mono strips, answers GetParamValue from a parameter store that every
// SetParamValue writes, and logs SetParamValue and CommitEdit in order.
// The console resources are installed into the machine root on first use.
// UI thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/UsesGdiPlus.h"
#include "framework/ui/View.h"
#include "framework/ui/Window.h"
#include "mixer/Source/Device/tests/FakeCoreDevice.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/testing/WindowPixels.h"

class Device;

class BenchCoreDevice : public FakeCoreDevice {
 public:
  struct Set {
    ParamID id;
    float value;
    uint32_t flags;
  };

  BenchCoreDevice();
  // Makes the model's input and output channels exist as mono strips.
  void LayOut(Device& device);
  // Leaves only the first `count` input (output) channels existing, as
  // mono strips.
  void SetInputChannelCount(uint32_t count);
  void SetOutputChannelCount(uint32_t count);
  // Joins inputs 2k and 2k + 1 into one stereo strip (or splits them) and
  // stores both channels' kInputIsStereoPair, as the interface's pairing
  // report does; the listeners are told.
  void PairInputs(Device& device, uint32_t k, bool stereo);

  void SetParamValue(ParamID id, float value, uint32_t flags) override;
  void GetParamValue(ParamID id, float& value) override;
  void CommitEdit(bool ended) override;
  void SetParamText(ParamID id, const UString& text) override;
  void GetParamText(ParamID id, UString& text) override;

  // The sets of one parameter, in order.
  std::vector<Set> SetsOf(ParamID id) const;
  void ClearLog();

  std::map<ParamID, float> fStore;
  std::map<ParamID, UString> fTexts;
  std::vector<Set> fSets;
  // "set <id>" and "commit" in the order they came.
  std::vector<std::string> fTraffic;
  int fCommits = 0;
};

// The model of a device type: the effects-mixer models, the legacy models
// and the USB models; null for an unknown type. The unique ID names the
// device's preferences ("bench-0001" unless given).
std::unique_ptr<Device> CreateBenchDevice(int deviceType, const char16_t* uniqueID = nullptr);

// A view that tiles a console picture over its bounds (the bench's panel).
class TiledPanel : public Orvanta::View {
 public:
  explicit TiledPanel(int imageNumber);
  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;
  int fImageNumber;
};

// A dark recessed well (a readout's or a name plate's ground) where a page
// background would have one drawn in.
class WellView : public Orvanta::View {
 public:
  WellView(float width, float height);
  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;
};

class ConsoleBench : public Orvanta::Window::WindowEventClient {
 public:
  // A window of the content size with a panel filling it, and the model of
  // the type on the simulated core device (none for type -1).
  explicit ConsoleBench(int deviceType, unsigned width = 400, unsigned height = 300,
                        const char16_t* title = u"Console bench", const char16_t* uniqueID = nullptr);
  // The same for a Device made elsewhere with its own core device (the
  // real effects-mixer core device over the interface driver, for one); it
  // is not owned and must outlive the bench.
  ConsoleBench(Device* device, unsigned width, unsigned height, const char16_t* title = u"Console bench");
  ~ConsoleBench() override;
  ConsoleBench(const ConsoleBench&) = delete;
  ConsoleBench& operator=(const ConsoleBench&) = delete;

  Device& GetDevice() { return fExternal ? *fExternal : *fDevice; }
  bool HasDevice() const { return fExternal || fDevice; }
  BenchCoreDevice& Core() { return fCore; }
  Orvanta::Window& GetWindow() { return *fWindow; }
  HWND GetNativeWindow() const;
  // The panel the controls are added to (content coordinates).
  Orvanta::View& Content() { return *fPanel; }

  // Adds a control to the panel at (x, y), visible; the bench owns it and
  // destroys it before the device.
  template <class V>
  V& Add(std::unique_ptr<V> view, float x, float y) {
    V& ref = *view;
    Place(ref, x, y);
    fOwned.push_back(std::move(view));
    return ref;
  }
  // Takes a view that is already placed (a fader places itself and its readout).
  template <class V>
  V& Keep(std::unique_ptr<V> view) {
    V& ref = *view;
    fOwned.push_back(std::move(view));
    return ref;
  }
  void Place(Orvanta::View& view, float x, float y);

  void Show();
  void Pump() { platform::ui::testing::WindowInput::Pump(); }
  platform::ui::testing::WindowInput& Input() { return *fInput; }
  platform::ui::testing::WindowPixels Capture(const std::string& name = "bench");
  // A view's origin in content coordinates.
  Orvanta::Point Origin(Orvanta::View& view);

  // A program's bench ends its message loop when the window is closed.
  void CloseRequested(Orvanta::Window*) override;
  bool fQuitOnClose = false;

 private:
  void OpenWindow(unsigned width, unsigned height, const char16_t* title);

  Orvanta::UsesGdiPlus fGdiPlus;
  std::unique_ptr<Device> fDevice;
  Device* fExternal = nullptr;
  BenchCoreDevice fCore;
  std::unique_ptr<Orvanta::Window> fWindow;
  std::unique_ptr<TiledPanel> fPanel;
  std::vector<std::unique_ptr<Orvanta::View>> fOwned;
  std::unique_ptr<platform::ui::testing::WindowInput> fInput;
};
