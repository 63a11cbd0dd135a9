// The console's meters on the booted machine: a simulated Tavrikmk3 with its
// effects mixer and signal sources on the 1394 bus, the interface driver on
// Plug and Play, and the console as the program builds it (the device list,
// its controller with the real core device and window manager, the 30 Hz
// tick), all on the manual clock. What the window shows is read back from
// its screenshots: the meter bridge and a mix strip's meter light the
// sine's level and nothing for a silent input, a fader dragged with the
// mouse changes the unit's captured output (numpy on the capture WAV) and
// the strip's meter follows within a few ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "clientapi/fw/InterfaceApi.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/firewire/CallbackQueue.h"
#include "drivers/interface/transports/firewire/IOManagerFireWire.h"
#include "framework/app/UsesGdiPlus.h"
#include "framework/app/tests/AppTestSupport.h"
#include "framework/items/Preference.h"
#include "framework/items/WarningMessage.h"
#include "framework/ui/SubView.h"
#include "framework/ui/Window.h"
#include "hardware/effectsmixer/EffectsMixerUnit.h"
#include "mixer/app/ConfigManager.h"
#include "mixer/app/ControllerParts.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/PlugInHost.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/app/tests/unit/MachineStepping.h"
#include "mixer/console/ConsoleUITavrikmk3.h"
#include "mixer/console/WindowManagerWithAnalysisWindows.h"
#include "mixer/controls/UndoListManager.h"
#include "mixer/controls/testing/ConsoleResources.h"
#include "mixer/controls/views/FaderView.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/controls/views/MeterDisplay.h"
#include "mixer/model/device/Device.h"
#include "mixer/pages/channel/ChannelPageUI.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/strips/MixUITavrikmk3.h"
#include "mixer/strips/MixesUITavrikmk3.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/Numpy.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using platform::ui::testing::WindowPixels;

// Input 1 a -12 dBFS sine, input 2 silent, input 3 a 1 kHz tone rising
// from 0.05 by 0.09 of full scale a second (a WAV file).
constexpr float kSineLevel = 0.251188643f;

std::string RampPath() { return ::testing::TempDir() + "/meters-ramp.wav"; }

// Ten seconds of the rising tone as a mono 32-bit float WAV at 48 kHz.
bool WriteRamp() {
  constexpr uint32_t kRate = 48000, kFrames = 10 * kRate;
  std::FILE* f = std::fopen(RampPath().c_str(), "wb");
  if (!f) return false;
  auto u32 = [f](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [f](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + 4 * kFrames);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(3);
  u16(1);
  u32(kRate);
  u32(4 * kRate);
  u16(4);
  u16(32);
  std::fwrite("data", 1, 4, f);
  u32(4 * kFrames);
  for (uint32_t i = 0; i < kFrames; ++i) {
    const double t = double(i) / kRate;
    const float v = float((0.05 + 0.09 * t) * std::sin(2 * M_PI * 1000 * t));
    std::fwrite(&v, 4, 1, f);
  }
  return std::fclose(f) == 0;
}

class NoQuit : public QuorlaAppClient {
 public:
  void Quit() override {}
};

// The program's own parts, without the OSC server on the network.
class MachineParts : public ControllerParts {
 public:
  bool StartsOSCNetwork() override { return false; }
};

int AcceptBox(void*, LPCWSTR, LPCWSTR, UINT) { return Orvanta::kButtonOK; }

// Runs a numpy script with the capture WAV's path as `path`; answers its
// printed numbers.
bool Numpy(const std::string& script, const std::string& wav, std::vector<double>& out) {
  return platform::testing::RunNumpy("import wave\n"
                                     "w = wave.open('" + wav + "')\n"
                                     "raw = np.frombuffer(w.readframes(w.getnframes()), dtype=np.uint8)\n"
                                     "n = w.getnchannels()\n"
                                     "b = raw.reshape(-1, 3).astype(np.int32)\n"
                                     "s = (b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16))\n"
                                     "s = np.where(s >= 1 << 23, s - (1 << 24), s).astype(float) / float(1 << 23)\n"
                                     "x = s.reshape(-1, n)\n"
                                     "rms = lambda v: np.sqrt(np.mean(v ** 2))\n" +
                                         script,
                                     &out, {}, "meters");
}

class ConsoleMetersOnMachineTest : public Orvanta::testing::ManualClockTest {
 protected:
  void SetUp() override {
    platform::ui::EnsureQtWindowSystem();
    std::string error;
    ASSERT_TRUE(console_resources::Install(&error)) << error;
    ConfigManager::ForgetTree();
    Orvanta::Preference::ForgetTree();
    Orvanta::SetMessageBoxFunction(&AcceptBox);
    ControllerParts::Install(&fParts);
    fMachine = std::make_unique<pnp_test::PnpMachine>(false, false);
    ASSERT_TRUE(WriteRamp());
    fSlot = fMachine->Plug("firewire Tavrikmk3 product=21 unique=0x5A524E0000150001 mixer=1 "
                           "sources=sine:1000:0.251188643,silence,wav:" + RampPath());
    ASSERT_NE(fSlot, 0u);
    fUnit = std::dynamic_pointer_cast<hardware::EffectsMixerUnit>(fMachine->Hardware().Find(fSlot));
    ASSERT_NE(fUnit, nullptr);
    fList = std::make_unique<DeviceListManager>(nullptr, nullptr, &fApp);
    ASSERT_EQ(fList->GetControllers().size(), 1u);
    fController = fList->GetControllers()[0].get();
    ASSERT_NE(fController->GetDevice(), nullptr);
    fManager = dynamic_cast<WindowManagerWithAnalysisWindows*>(fController->GetWindowManager());
    ASSERT_NE(fManager, nullptr);
    ASSERT_NE(fManager->ConsoleFrame(), nullptr);
    fConsole = dynamic_cast<ConsoleUITavrikmk3*>(fManager->GetConsoleUI());
    ASSERT_NE(fConsole, nullptr);
    fInput = std::make_unique<platform::ui::testing::WindowInput>(fManager->ConsoleFrame()->GetNativeWindow());
    // The stream locks and the meter stream flows.
    FunctionalDevice* fd = fMachine->FunctionalOf(fSlot);
    ASSERT_NE(fd, nullptr);
    for (int i = 0; i < 3000 && !Locked(); i += 10) Step(10);
    ASSERT_TRUE(Locked()) << "the unit streams to the host";
    Step(500);
  }
  void TearDown() override {
    if (fUnit) fUnit->StopClock();
    fInput.reset();
    fList.reset();
    zarnfw::DestroyApiSession();
    fUnit.reset();
    fMachine.reset();
    ControllerParts::Install(nullptr);
    Orvanta::SetMessageBoxFunction(nullptr);
    ConfigManager::ForgetTree();
  }

  IOManagerFireWire* Engine() { return console_on_machine::Engine(*fMachine, fSlot); }
  bool Locked() { return console_on_machine::Locked(*fMachine, fSlot); }
  void Step(int ms) { console_on_machine::Step(*fMachine, fSlot, *fUnit, ms); }
  WindowPixels Shot(const std::string& name) {
    return WindowPixels::Capture(fManager->ConsoleFrame()->GetNativeWindow(), name);
  }
  // A lit pixel: the meters' lit pictures are bright, their unlit ones
  // dark (the segments have dark gaps, so lengths are read as extents).
  static bool Lit(const WindowPixels& shot, int x, int y) {
    const uint32_t p = shot.At(x, y);
    return std::max({(p >> 16) & 0xFFu, (p >> 8) & 0xFFu, p & 0xFFu}) > 120;
  }
  // How high a vertical meter is lit, as seen in the window: from its
  // bottom to its highest lit pixel.
  static int LitHeight(const WindowPixels& shot, Orvanta::View& view) {
    const Orvanta::Point o = view.ConvertToWindow(Orvanta::Point{0, 0});
    const Orvanta::Size size = view.GetFrameSize();
    const int h = static_cast<int>(size.height);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < static_cast<int>(size.width); ++x)
        if (Lit(shot, static_cast<int>(o.x) + x, static_cast<int>(o.y) + y)) return h - y;
    return 0;
  }
  // Lit columns of the meter bridge's big meter, on its first row.
  int BridgeColumns(const WindowPixels& shot) {
    MeterBridgeBigLevel& meter = fConsole->ChannelPage()->Display()->BigMeter();
    const Orvanta::Point o = meter.ConvertToWindow(Orvanta::Point{0, 0});
    for (int x = 202; x >= 0; --x)
      if (Lit(shot, static_cast<int>(o.x) + x, static_cast<int>(o.y) + 3)) return x + 1;
    return 0;
  }
  // The bridge's scale: the whole 203 pixels, or those below the over-range
  // zone on an input that has one.
  float BridgeScale() { return fConsole->ChannelPage()->Display()->BigMeter().fMode == 0 ? 203 - 11 : 203; }
  // Drags mix 1's fader of a strip up by `pixels`.
  void DragFader(MixUITavrikmk3& column, int pixels) {
    FaderView& fader = column.Fader();
    const Orvanta::Point o = fader.ConvertToWindow(Orvanta::Point{0, 0});
    const int x = static_cast<int>(o.x) + 11;
    const int y = static_cast<int>(o.y) + FaderCapTop(fader.GetPosition()) + 20;
    fInput->Drag(x, y, x, y - pixels, 6);
    Orvanta::testing::Pump();
  }

  // Every test starts on a machine root of its own (registry, preferences).
  platform::testing::ScopedMachineRoot fRoot;
  Orvanta::UsesGdiPlus fGdiPlus;
  MachineParts fParts;
  NoQuit fApp;
  std::unique_ptr<pnp_test::PnpMachine> fMachine;
  uint32_t fSlot = 0;
  std::shared_ptr<hardware::EffectsMixerUnit> fUnit;
  std::unique_ptr<DeviceListManager> fList;
  DeviceController* fController = nullptr;
  WindowManagerWithAnalysisWindows* fManager = nullptr;
  ConsoleUITavrikmk3* fConsole = nullptr;
  std::unique_ptr<platform::ui::testing::WindowInput> fInput;
};

TEST_F(ConsoleMetersOnMachineTest, TheMeterBridgeLightsTheSinesLevelAndNothingForASilentInput) {
  Device& device = *fController->GetDevice();
  Value* level = device.GetInputValue(0, kInput, kInputLevelPre);
  ASSERT_NE(level, nullptr);
  EXPECT_NEAR(20 * std::log10(level->GetValue()), -12.0, 0.5);
  // The bridge shows the active strip, input 1: the lit length is the
  // level's square root of the scale below the over-range zone.
  const int lit = BridgeColumns(Shot("meters-bridge-sine"));
  EXPECT_EQ(BridgeScale(), 203 - 11) << "a microphone input reads over full scale";
  EXPECT_NEAR(lit, std::sqrt(kSineLevel) * BridgeScale(), 2.0);
  // Input 2 made active: silence lights nothing.
  device.GetDeviceValue(kActiveIOID)->SetValue(float(device.InputStripChannel(1)), 0, nullptr);
  Step(200);
  EXPECT_EQ(BridgeColumns(Shot("meters-bridge-silence")), 0);
}

// Nothing but the signal moves: each second's screenshot shows the rising
// tone's meter longer than the last.
TEST_F(ConsoleMetersOnMachineTest, ConsecutiveFramesFollowARisingInput) {
  Device& device = *fController->GetDevice();
  device.GetDeviceValue(kActiveIOID)->SetValue(float(device.InputStripChannel(2)), 0, nullptr);
  Step(100);
  Value* level = device.GetInputValue(device.InputStripChannel(2), kInput, kInputLevelPre);
  ASSERT_NE(level, nullptr);
  std::vector<int> lengths;
  std::vector<float> levels;
  for (int second = 0; second < 3; ++second) {
    Step(1000);
    lengths.push_back(BridgeColumns(Shot("meters-bridge-rising-" + std::to_string(second))));
    levels.push_back(level->GetValue());
  }
  for (size_t i = 0; i < lengths.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(lengths[i], std::sqrt(levels[i]) * BridgeScale(), 2.0) << "level " << levels[i];
    if (i > 0) {
      EXPECT_NEAR(levels[i] - levels[i - 1], 0.09f, 0.01f);
      EXPECT_GE(lengths[i], lengths[i - 1] + 5);
    }
  }
}

TEST_F(ConsoleMetersOnMachineTest, AFaderDragChangesTheUnitsOutputAndTheStripMeterFollows) {
  MixesUITavrikmk3& mixes = *fConsole->MixArea();
  MixUITavrikmk3& sine = mixes.Column(0);
  MixUITavrikmk3& silent = mixes.Column(1);
  Device& device = *fController->GetDevice();
  Value* fader = device.GetBusInputStripValue(0, sine.GetStrip(), kInputFader, 0);
  ASSERT_NE(fader, nullptr);
  ASSERT_EQ(fader->GetValue(), 0.0f) << "a fresh unit's mix starts closed";

  const WindowPixels closed = Shot("meters-strip-closed");
  EXPECT_EQ(LitHeight(closed, sine.Meter()), 0) << "a closed fader, no post-fader level";
  const size_t before = fUnit->Capture(0).size();

  DragFader(sine, 80);
  DragFader(silent, 80);
  // Within a few ticks the fader is at the unit and the meter follows.
  Step(5 * 34);
  const float g = fader->GetValue();
  ASSERT_GT(g, 0.05f);
  EXPECT_EQ(fUnit->Mixer().FloatAt(hardware::EffectsMixer::MixInput(0, 0, 3)), g);
  const WindowPixels open = Shot("meters-strip-open");
  // The strip meter's scale: the square root of the level over the height
  // below its over-range zone.
  const float scale = sine.Meter().GetFrameSize().height == 183 ? 171 : sine.Meter().GetFrameSize().height;
  const float expected = std::sqrt(kSineLevel * g) * scale;
  EXPECT_NEAR(LitHeight(open, sine.Meter()), expected, 4.0) << "post-fader level " << kSineLevel * g;
  EXPECT_GT(LitHeight(open, sine.Meter()), 10);
  EXPECT_EQ(LitHeight(open, silent.Meter()), 0) << "silence lights nothing";

  // Moving on: consecutive frames differ where the meter moved.
  const size_t middle = fUnit->Capture(0).size();
  DragFader(sine, 40);
  Step(5 * 34);
  const float g2 = fader->GetValue();
  ASSERT_GT(g2, g);
  const WindowPixels higher = Shot("meters-strip-higher");
  EXPECT_GT(LitHeight(higher, sine.Meter()), LitHeight(open, sine.Meter()));
  Step(300);
  const size_t after = fUnit->Capture(0).size();

  // The unit's capture: silent before the drag, then input 1's sine at
  // the fader's gain on both sides of the first pair (centre pan, equal
  // power).
  const std::string wav = ::testing::TempDir() + "/meters-capture.wav";
  std::string error;
  ASSERT_TRUE(fUnit->WriteCaptureWav(wav, &error)) << error;
  std::vector<double> out;
  std::ostringstream script;
  script << "a, b, c, d = " << (before > 4800 ? before - 4800 : 0) << ", " << before << ", " << middle + 2400 << ", "
         << after << "\n"
         << "print(rms(x[a:b, 0]))\n"
         << "print(20 * np.log10(rms(x[c:d, 0]) * np.sqrt(2)))\n"
         << "print(20 * np.log10(rms(x[c:d, 1]) * np.sqrt(2)))\n";
  if (Numpy(script.str(), wav, out)) {
    ASSERT_EQ(out.size(), 3u);
    EXPECT_LT(out[0], 1e-6) << "a closed mix plays nothing";
    const double want = 20 * std::log10(double(kSineLevel) * g2 * std::sqrt(0.5));
    EXPECT_NEAR(out[1], want, 0.5);
    EXPECT_NEAR(out[2], want, 0.5);
  }
}

// A control surface moving a fader: the host's Set is a user edit that the
// unit receives within a few ticks, and the console's meter follows as for a
// mouse drag.
TEST_F(ConsoleMetersOnMachineTest, ASurfaceFaderSetReachesTheUnit) {
  PlugInHost* host = fController->GetPlugInHost();
  ASSERT_NE(host, nullptr);
  Device& device = *fController->GetDevice();
  Value* fader = device.GetBusInputStripValueForBus(0, 0, kChannelDisplayedFader, 0);
  ASSERT_NE(fader, nullptr);
  ASSERT_EQ(fader->GetValue(), 0.0f) << "a fresh unit's mix starts closed";
  QuorlaPlugInApi::PlugInValueRequest set{};
  set.kind = QuorlaPlugInApi::kStrip;
  set.parameter = 128;
  set.value = 16384;  // the surface's number of half the square-law travel: a quarter of unity gain
  ASSERT_TRUE(host->Set(&set));
  const float g = fader->GetValue();
  EXPECT_FLOAT_EQ(g, 0.25f);
  Step(5 * 34);
  EXPECT_EQ(fUnit->Mixer().FloatAt(hardware::EffectsMixer::MixInput(0, 0, 3)), g);
  MixUITavrikmk3& sine = fConsole->MixArea()->Column(0);
  EXPECT_GT(LitHeight(Shot("meters-strip-surface"), sine.Meter()), 10) << "the strip meter follows";
  // A user edit: undoing it closes the fader again, at the unit too.
  ASSERT_NE(fController->GetUndoList(), nullptr);
  fController->GetUndoList()->EndGroupedAction();
  ASSERT_TRUE(fController->CanHandle(Orvanta::CommandRecord{kMenuEdit, 1}));
  fController->HandleCommand(Orvanta::CommandRecord{kMenuEdit, 1});
  EXPECT_EQ(fader->GetValue(), 0.0f);
  Step(5 * 34);
  EXPECT_EQ(fUnit->Mixer().FloatAt(hardware::EffectsMixer::MixInput(0, 0, 3)), 0.0f);
}

}  // namespace
