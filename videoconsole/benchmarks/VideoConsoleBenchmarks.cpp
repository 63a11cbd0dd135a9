// The video console's own costs, each read as a ratio to the time it must
// fit in (the "budget" counter: 1.0 fills it):
//   BM_FullRedraw/<kind>   a whole window of each kind painted again through
//                          the window system (invalidate, paint, present),
//                          against one 60 Hz frame (16.7 ms)
//   BM_ConvertPageRedraw   the FireWire window with the Convert page's knob
//                          and menu on it, against the same frame
//   BM_MailslotPoll        one tick of the console's mailslot with a message
//                          waiting (info, read, decode, hand on), against
//                          the 0.25 s period of the poll
//   BM_CDLGraphRebuild     one colour-correction curve computed anew (62
//                          points of (s x + o)^p) and its plot rebuilt, as
//                          a changed slope, offset or power costs it,
//                          against one 60 Hz frame
//   BM_PreviewTick         one tick of the FireWire console's preview on the
//                          booted machine with a 'dvh5' frame ready (a
//                          Quiven4 streaming DVCPRO HD through the FireWire
//                          video driver): the frame taken from the capture
//                          into the preview's buffer, then decoded by the
//                          renderer and drawn into the preview rectangle,
//                          against the preview's 31.25 ms tick
//   BM_PCIPreviewTick      one tick of the PCI console's SD preview with a
//                          frame ready: the card's 486-line '2vuy' frame
//                          copied into the preview's buffer, then drawn by
//                          the renderer into the 492 x 369 rectangle of the
//                          PCI window, against the 29.97 Hz frame period
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "framework/app/AutoVMBuffer.h"
#include "framework/app/UsesGdiPlus.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "framework/text/TextLayoutWin.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/window_system.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/machine_root.h"
#include "video/lib/FireWireVideoFormat.h"
#include "video/lib/PCIVideoFormat.h"
#include "video/codec/Renderer.h"
#include "video/lib/VideoFormat.h"
#include "drivers/bus/BusDriver.h"
#include "drivers/video/fwvideo/FWVideoDriver.h"
#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "hardware/fwvideo/FwVideoNode.h"
#include "hardware/fwvideo/FwVideoUnit.h"
#include "platform/bus/Buses.h"
#include "platform/ui/messages.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/clock.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "videoconsole/app/ConsoleWindow.h"
#include "videoconsole/app/FireWireConsole.h"
#include "videoconsole/app/SkinResources.h"
#include "videoconsole/controls/MultiView.h"
#include "videoconsole/pages/FireWirePages.h"
#include "videoconsole/preview/PreviewView.h"
#include "videoconsole/preview/Screen.h"
#include "videoconsole/services/LibraryVideoServices.h"
#include "mixer/controls/graph/GraphPlotStyles.h"
#include "videoconsole/controls/ASCCDLControl.h"
#include "videoconsole/controls/ConvertPage.h"
#include "videoconsole/messages/ConsoleMessage.h"
#include "videoconsole/messages/MsgListener.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60;

std::string Narrowed(const UString& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// A device that answers with fixed values.
class StillConfig : public Orvanta::ConsoleVideoConfig {
 public:
  explicit StillConfig(uint32_t softwareID) : fSoftwareID(softwareID) {}
  bool IsFireWire() const override { return fSoftwareID == Orvanta::kSoftwareIDQuiven4; }
  bool IsPCI() const override { return !IsFireWire(); }
  uint32_t GetSoftwareID() override { return fSoftwareID; }
  UString GetName() override { return UString(u"Bench"); }
  uint32_t GetStatus() override { return 0; }
  bool IsPlaybackOnly() override { return false; }
  void SetPlaybackOnly(bool) override {}
  uint32_t GetPlaybackClockSource() override { return 0; }
  void SetPlaybackClockSource(uint32_t, int) override {}
  uint32_t GetUpConvertSharpness() override { return 20; }
  void SetUpConvertSharpness(uint32_t, int) override {}
  uint32_t GetSDDeinterlacing() override { return Orvanta::kDeinterlace30p; }
  void SetSDDeinterlacing(uint32_t, int) override {}

 private:
  uint32_t fSoftwareID;
};

// A machine root of the run's own with the skin installed.
bool Ready(benchmark::State& state) {
  static std::string error;
  static const bool ready = [] {
    std::string folder = (std::filesystem::temp_directory_path() / "zarn-video-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
      error = "no temporary machine root";
      return false;
    }
    platform::SetMachineRoot(folder);
    platform::ui::EnsureQtWindowSystem();
    if (!video_console_skin::Install(&error)) return false;
    Orvanta::InstallTextLayouts();
    return true;
  }();
  if (!ready) state.SkipWithError(error.c_str());
  return ready;
}

// The measured seconds of one iteration over the time it must fit in.
void Budget(benchmark::State& state, std::chrono::steady_clock::duration spent, double seconds) {
  if (state.iterations() == 0) return;
  const double each = std::chrono::duration<double>(spent).count() / static_cast<double>(state.iterations());
  state.counters["budget"] = each / seconds;
}

struct Kind {
  const char* name;
  uint32_t softwareID;
  bool avid;
  bool firmware;
};
constexpr Kind kKinds[] = {
    {"AvidAudioSetup", Orvanta::kSoftwareIDQuiven4, true, false},
    {"FirmwareUpdate", Orvanta::kSoftwareIDGantrelSDI, false, true},
    {"FireWire", Orvanta::kSoftwareIDQuiven4, false, false},
    {"PCI", Orvanta::kSoftwareIDSarvex, false, false},
};

std::unique_ptr<Orvanta::ConsoleWindow> OpenWindow(const Kind& kind) {
  Orvanta::ConsoleVideoService service;
  service.id = 1;
  service.name = UString(u"Bench");
  service.softwareID = kind.softwareID;
  service.firmwareUpdateMode = kind.firmware;
  const uint32_t softwareID = kind.softwareID;
  service.createConfig = [softwareID] { return std::make_shared<StillConfig>(softwareID); };
  auto window = std::make_unique<Orvanta::ConsoleWindow>(service, UString(u"ZARN Video - Bench"), kind.avid, 0);
  window->Show(15);
  platform::ui::testing::WindowInput::Pump();
  return window;
}

// The whole content marked for drawing, as the framework marks what changed,
// then painted at once.
void Redraw(Orvanta::ConsoleWindow& window) {
  Orvanta::View& root = window.GetWindow()->GetRootView();
  root.Invalidate();
  root.Update();
}

void BM_FullRedraw(benchmark::State& state) {
  if (!Ready(state)) return;
  Orvanta::UsesGdiPlus gdiPlus;
  const Kind& kind = kKinds[state.range(0)];
  state.SetLabel(kind.name);
  auto window = OpenWindow(kind);
  if (!window->GetWindow()) {
    state.SkipWithError("the window did not open");
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) Redraw(*window);
  Budget(state, std::chrono::steady_clock::now() - start, kFrameSeconds);
  window.reset();
  Orvanta::Preference::ForgetTree();
}
BENCHMARK(BM_FullRedraw)->DenseRange(0, 3);

void BM_ConvertPageRedraw(benchmark::State& state) {
  if (!Ready(state)) return;
  Orvanta::UsesGdiPlus gdiPlus;
  auto window = OpenWindow(kKinds[2]);
  auto* panel = window->GetPanel() ? dynamic_cast<Orvanta::View*>(window->GetPanel()) : nullptr;
  if (!panel) {
    state.SkipWithError("the FireWire window has no panel");
    return;
  }
  {
    Orvanta::ConvertPage page(*panel, window->GetPanel()->GetVideoConfig());
    page.SetVisible(true);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) Redraw(*window);
    Budget(state, std::chrono::steady_clock::now() - start, kFrameSeconds);
  }
  window.reset();
  Orvanta::Preference::ForgetTree();
}
BENCHMARK(BM_ConvertPageRedraw);

class Counting : public InterAppMsgApi::MsgListener {
 public:
  Counting() : MsgListener(InterAppMsgApi::kVideoConsoleName) {}
  void MessageReceived(uint32_t type, int32_t value) override { fSum += type + static_cast<uint32_t>(value); }
  uint64_t fSum = 0;
};

void BM_MailslotPoll(benchmark::State& state) {
  if (!Ready(state)) return;
  Counting console;
  const std::u16string path = InterAppMsgApi::MailslotPathOf(InterAppMsgApi::kVideoConsoleName);
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (writer == INVALID_HANDLE_VALUE) {
    state.SkipWithError("the console's mailslot does not open");
    return;
  }
  uint8_t record[sizeof(ConsoleMessage)] = {3, 0, 0, 0, 5, 0, 0, 0};
  std::chrono::steady_clock::duration spent{};
  for (auto _ : state) {
    state.PauseTiming();
    DWORD written = 0;
    WriteFile(writer, record, sizeof record, &written, nullptr);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    console.GetImpl().TimerFired();
    spent += std::chrono::steady_clock::now() - start;
  }
  benchmark::DoNotOptimize(console.fSum);
  if (console.fSum != static_cast<uint64_t>(state.iterations()) * 8) state.SkipWithError("a message was lost");
  Budget(state, spent, InterAppMsgApi::MsgListener::Impl::kPollSeconds);
  CloseHandle(writer);
}
BENCHMARK(BM_MailslotPoll);

class NoSelection : public GraphPaneListener {
 public:
  void SelectionChanged(uint32_t, GraphControlPoint*) override {}
};

void BM_CDLGraphRebuild(benchmark::State& state) {
  NoSelection listener;
  GraphPane pane(&listener);
  pane.SetFrameSize(62, 62);
  pane.SetCanvasSize(Orvanta::Rect{0, 0, 62, 62});
  auto* data = new GraphData;
  pane.AddPlot(data, new LinePlotStyle(Orvanta::Color{1, 0, 0, 1}, 1.5f, true));
  double slope = 1;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // A new slope each time, as a dragged field gives.
    slope = slope > 2 ? 0.5 : slope + 0.01;
    Orvanta::PCIConsole::FillSOPCurve(*data, Orvanta::PCIConsole::SOPGraph::kPoints, slope, 0.05, 0.9);
    pane.RebuildPlots();
    benchmark::DoNotOptimize(data->y[61]);
  }
  Budget(state, std::chrono::steady_clock::now() - start, kFrameSeconds);
}
BENCHMARK(BM_CDLGraphRebuild);
// ---- the preview on the booted machine ----

// The FireWire video driver booted on the manual clock with a Quiven4 unit
// whose picture is a DVCPRO HD file ffmpeg made.
class VideoMachine {
 public:
  explicit VideoMachine(const std::string& picture) : fBuses(fMachine, fHardware) {
    platform::Clock::SetManual(true);
    fOk = NT_SUCCESS(AddSoftwareBus(fMachine)) && InstallFWVideoDriver(fMachine) &&
          NT_SUCCESS(fMachine.LoadDriver(kFWVideoServiceName)) && NT_SUCCESS(fBuses.Start());
    Settle();
    hardware::MachineDescription description;
    std::string error;
    fOk = fOk && hardware::MachineDescription::Parse(
                     "firewire Video product=36 video=1 unique=0x5A524E0000240001 picture=dv:" + picture + "\n",
                     &description, &error);
    if (fOk) fSlots = fHardware.Apply(description);
    Settle();
  }
  ~VideoMachine() {
    Orvanta::LibraryVideoServices::CloseDriverClients();
    for (uint32_t slot : fSlots) fHardware.Pull(slot);
    Settle();
    std::string left;
    fBuses.Stop(&left);
    platform::Clock::SetManual(false);
  }
  bool Ok() const { return fOk; }
  hardware::FwVideoNode* Node() {
    for (uint32_t slot : fSlots)
      if (auto unit = std::dynamic_pointer_cast<hardware::FwVideoUnit>(fHardware.Find(slot))) return &unit->Node();
    return nullptr;
  }
  // The kernel's work done, the clock moved to the deadlines it waits for
  // (up to a second ahead).
  void Settle() {
    const platform::Ticks limit = platform::Clock::Now() + 1000 * platform::kTicksPerMillisecond;
    for (int step = 0; step < 200; ++step) {
      fBuses.Settle1394();
      const bool idle = platform::wdm::SettleKernel(true, 20);
      const platform::Ticks next = std::min(platform::Clock::NextDeadline(), platform::wdm::NextTimerDue());
      if (next == platform::kNever || next > limit) {
        if (idle) return;
        continue;
      }
      if (next > platform::Clock::Now()) platform::Clock::Advance(next - platform::Clock::Now());
    }
  }
  // The clock moved on by `ms`, the bus and the kernel settled, the UI
  // thread's messages (timers, the configuration's poll) dispatched.
  void Run(int ms) {
    for (int t = 0; t < ms; ++t) {
      platform::Clock::AdvanceMs(1);
      fBuses.Settle1394();
      platform::wdm::SettleKernel(true, 20);
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }

 private:
  platform::wdm::Machine fMachine;
  hardware::Hardware fHardware;
  platform::bus::Buses fBuses;
  std::vector<uint32_t> fSlots;
  bool fOk = false;
};

// One tick of the FireWire console's preview with a 'dvh5' frame ready, on
// the booted machine: the tick takes the unit's frame from the library's
// capture mode and copies it into the preview's buffer, the paint that
// follows has the renderer decode it and draw it into the preview
// rectangle of the console's HD screen. Between ticks the clock moves on a
// frame of the unit's stream (not timed).
void BM_PreviewTick(benchmark::State& state) {
  if (!Ready(state)) return;
  Orvanta::UsesGdiPlus gdiPlus;
  const std::string picture = (std::filesystem::path(platform::MachineRoot()) / "dvcprohd.dif").string();
  const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=1440x1080:rate=25 -frames:v 4 "
                           "-c:v dvvideo -pix_fmt yuv422p -f dv '" + picture + "'";
  if (std::system(make.c_str()) != 0) {
    state.SkipWithError("ffmpeg made no DVCPRO HD file");
    return;
  }
  VideoMachine machine(picture);
  hardware::FwVideoNode* node = machine.Node();
  if (!machine.Ok() || !node) {
    state.SkipWithError("the machine did not boot with its unit");
    return;
  }
  // A set-up unit on HD SDI capturing 1080p 23.976 with the HD preview
  // (its 'dvh5'), its FPGA running the HD side's compressed capture
  // configuration (0x90, version 12), locked.
  node->SetRegister(VideoConfig::kShadowFirstRegister, FireWireVideoConfig::kSignature);
  node->SetRegister(hardware::FwVideoNode::kFPGAStatusLow, 0x900C);
  node->SetRegister(48, 0x40000007);
  node->SetRegister(52, 0x4000 | 0x40);
  node->SetRegister(792, 1);
  const VideoFormat dvh5(std::make_unique<FireWireVideoFormat>(0x64766835, VideoFormat::k1080Lines));
  node->SetPacketBytes(static_cast<uint32_t>(dvh5.GetFireWireVideoFormat()->GetMaxFWPacketSize(36, 23.976)));
  std::unique_ptr<Orvanta::ConsoleWindow> window;
  {
    Orvanta::LibraryVideoServices services;
    services.UpdateServiceList();
    if (services.GetNumServices() < 1) {
      state.SkipWithError("the library finds no unit");
      return;
    }
    window = std::make_unique<Orvanta::ConsoleWindow>(services.GetNthService(0), UString(u"ZARN Video - Bench"),
                                                      false, 0);
  }
  window->Show(15);
  auto* console = window->GetPanel() ? dynamic_cast<Orvanta::FireWireConsole*>(window->GetPanel()) : nullptr;
  if (!console) {
    state.SkipWithError("the unit's window has no FireWire console");
    return;
  }
  // The unit is locked to its input and says so by itself.
  console->GetTabs().SelectPage(Orvanta::kPreviewPageIndex);
  auto* page = dynamic_cast<Orvanta::PreviewPage*>(console->GetTabs().GetPages().Get(Orvanta::kPreviewPageIndex));
  Orvanta::PreviewView& preview = page->GetScreen().GetPreview();
  // The preview takes the engine and starts; the first frames come in.
  for (int ms = 0; ms < 3000 && preview.GetFramesDrawn() < 2; ms += 10) {
    machine.Run(10);
    window->GetWindow()->GetRootView().Update();
  }
  if (preview.GetFramesDrawn() < 2 || static_cast<uint32_t>(preview.GetFormat().QTFormat()) != 0x64766835) {
    char why[256];
    std::snprintf(why, sizeof why,
                  "the preview drew no 'dvh5' frame: \"%s\", format %08lx, capturing %d, unit streaming %d, "
                  "frames sent %llu, drawn %lu, register 52 %x",
                  Narrowed(preview.GetMessage()).c_str(), static_cast<unsigned long>(preview.GetFormat().QTFormat()),
                  preview.IsCapturing(), node->Capturing(), static_cast<unsigned long long>(node->FramesSent()),
                  preview.GetFramesDrawn(), node->Register(52));
    state.SkipWithError(why);
    window.reset();
    return;
  }
  const double framePeriodMs = 1000 / 23.976;
  const unsigned long before = preview.GetFramesDrawn();
  std::chrono::steady_clock::duration spent{};
  uint64_t sent = node->FramesSent();
  for (auto _ : state) {
    state.PauseTiming();
    // The stream's next frame, through the driver into the capture.
    for (int ms = 0; ms < 2 * framePeriodMs && node->FramesSent() == sent; ++ms) {
      platform::Clock::AdvanceMs(1);
      machine.Settle();
    }
    sent = node->FramesSent();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    preview.Tick();
    window->GetWindow()->GetRootView().Update();
    spent += std::chrono::steady_clock::now() - start;
  }
  const unsigned long drawn = preview.GetFramesDrawn() - before;
  state.counters["frames_drawn"] = static_cast<double>(drawn);
  if (drawn * 10 < static_cast<unsigned long>(state.iterations()) * 9)
    state.SkipWithError("most ticks found no frame");
  Budget(state, spent, Orvanta::PreviewView::kTickSeconds);
  window.reset();
  Orvanta::Preference::ForgetTree();
}
BENCHMARK(BM_PreviewTick)->Iterations(100);

// The PCI preview's picture: the renderer draws the buffer's frame into the
// view's bounds, as the preview does on the paint after a new frame.
class RenderedView : public Orvanta::View {
 public:
  RenderedView(const VideoFormat& format, const Orvanta::AutoVMBuffer& buffer) : fFormat(format), fBuffer(buffer) {
    fRenderer.SetCompressionFormat(format);
    fRenderer.SetMode(Orvanta::Renderer::FieldAlways);
  }
  void Draw(Orvanta::DrawingContext& context) override {
    const Orvanta::Size size = GetFrameSize();
    fRenderer.Draw(context, Orvanta::Rect{0, 0, size.width, size.height},
                   Orvanta::Rect{0, 0, static_cast<float>(fFormat.Width()), static_cast<float>(fFormat.Height())},
                   static_cast<const uint8_t*>(fBuffer.Get()));
  }

 private:
  VideoFormat fFormat;
  const Orvanta::AutoVMBuffer& fBuffer;
  Orvanta::Renderer fRenderer;
};

void BM_PCIPreviewTick(benchmark::State& state) {
  if (!Ready(state)) return;
  Orvanta::UsesGdiPlus gdiPlus;
  // The SD preview's format of the 486-line raster: 8-bit 4:2:2.
  const VideoFormat format(std::make_unique<PCIVideoFormat>(0x32767579, 0x24));
  const size_t width = static_cast<size_t>(format.Width()), height = static_cast<size_t>(format.Height());
  std::vector<uint8_t> frame(format.BytesPerFrame());
  if (frame.size() < width * height * 2) {
    state.SkipWithError("no SD '2vuy' format");
    return;
  }
  // A smooth picture: luma in the odd bytes, chroma in the even ones.
  for (size_t y = 0; y < height; ++y)
    for (size_t x = 0; x < width * 2; ++x)
      frame[y * width * 2 + x] = static_cast<uint8_t>(x % 2 ? 64 + (x / 2 + y) % 160 : 128 + (y % 32) - 16);
  Orvanta::AutoVMBuffer buffer(frame.size());
  auto window = OpenWindow(kKinds[3]);
  auto* panel = window->GetPanel() ? dynamic_cast<Orvanta::View*>(window->GetPanel()) : nullptr;
  if (!panel || !buffer.Get()) {
    state.SkipWithError("no PCI window or no buffer");
    return;
  }
  {
    RenderedView preview(format, buffer);
    panel->AddSubView(preview, 104, 13);
    preview.SetFrameSize(492, 369);
    preview.SetVisible(true);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
      std::memcpy(buffer.Get(), frame.data(), frame.size());
      preview.Invalidate();
      preview.Update();
    }
    Budget(state, std::chrono::steady_clock::now() - start, 1001.0 / 30000);
  }
  window.reset();
  Orvanta::Preference::ForgetTree();
}
BENCHMARK(BM_PCIPreviewTick);

}  // namespace
