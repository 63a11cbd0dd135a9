#include "tools/console-bench/BenchViews.h"

// The live-analysis view (AnalysisBenchViews.cpp).
void BuildAnalysis(ConsoleBench& bench);
void BuildOSCConfiguration(ConsoleBench& bench);
void BuildTuner(ConsoleBench& bench);
void BuildChannelPage(ConsoleBench& bench);
void BuildDynamicsPage(ConsoleBench& bench);
void BuildEQPage(ConsoleBench& bench);
void BuildMeterPage(ConsoleBench& bench);
void BuildReverbPage(ConsoleBench& bench);

#include <algorithm>

#include "framework/app/PopUpOwner.h"
#include "framework/core/UString.h"
#include "framework/ui/DrawingContext.h"
#include "mixer/controls/graph/DynamicsSmallUI.h"
#include "mixer/controls/graph/EQSmallUI.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/ChannelNameViews.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/controls/views/ListView.h"
#include "mixer/controls/views/PanView.h"
#include "mixer/pages/DSPMonitor.h"
#include "mixer/controls/views/FaderView.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/PictureView.h"
#include "mixer/controls/views/PopupMenus.h"
#include "mixer/controls/views/RadioButtons.h"
#include "mixer/controls/views/ScrollBars.h"
#include "mixer/controls/views/ScrollView.h"
#include "mixer/controls/views/SoloLight.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/console/WindowManager.h"
#include "mixer/console/WindowManagerFactory.h"
#include "platform/ui/messages.h"
#include "mixer/strips/ChannelStripScrollUIFX.h"
#include "mixer/strips/MixesUITavrikmk3.h"

namespace {

Value* MixInput(ConsoleBench& bench, uint32_t input, uint32_t parameter) {
  return bench.HasDevice() ? bench.GetDevice().GetBusInputValue(0, input, parameter) : nullptr;
}

// One mix-input column: the fader in its slot with the readout, the pan
// knob and the mute and solo half buttons.
void AddColumn(ConsoleBench& bench, float x, uint32_t input) {
  bench.Add(std::make_unique<PictureView>(GetUIImage(ui_image::kKnobWell)), x + 23, 8);
  auto& pan = bench.Add(std::make_unique<GeneralKnobController>(), x + 23, 8);
  pan.fArcStyle = 6;
  pan.SetValue(MixInput(bench, input, kInputPan));
  auto& mute = bench.Add(std::make_unique<HalfButtonLeft>(), x + 1, 52);
  mute.SetValue(MixInput(bench, input, kInputMute));
  auto& solo = bench.Add(std::make_unique<HalfButtonRight>(), x + 41, 52);
  solo.SetValue(MixInput(bench, input, kInputSolo));
  // The fader section, drawn for a fader 38 px in and 8 px down, with the
  // readout's well at (32, 227).
  bench.Add(std::make_unique<PictureView>(GetUIImage(ui_image::kFaderBody)), x - 8, 72);
  auto& fader = bench.Keep(std::make_unique<FaderView>(&bench.Content()));
  bench.Place(fader, x + 30, 80);
  bench.Place(fader.Readout(), x + 24, 299);
  fader.SetValue(MixInput(bench, input, kInputFader));
}

void BuildStrips(ConsoleBench& bench) {
  for (uint32_t i = 0; i < 4; ++i) AddColumn(bench, 82.0f * i, i);
}

void BuildControls(ConsoleBench& bench) {
  AddColumn(bench, 0, 0);
  AddColumn(bench, 82, 1);
  // Knobs of every arc style and colour.
  for (int style = 0; style <= 6; ++style) {
    auto& knob = bench.Add(std::make_unique<GeneralKnob>(), 180.0f + 40 * (style % 4), 10.0f + 44 * (style / 4));
    knob.fArcStyle = style;
    knob.fColour = style;
    knob.SetPosition(0.15f + 0.12f * style);
  }
  for (uint32_t colour = 0; colour < 8; ++colour) {
    auto& small = bench.Add(std::make_unique<SmallKnob>(colour), 180.0f + 34 * colour, 100);
    small.SetPosition(colour / 7.0f);
  }
  // Colour buttons, the phase button, text buttons.
  auto& green = bench.Add(std::make_unique<GreenButton>(), 180, 145);
  green.SetOn(true);
  bench.Add(std::make_unique<RedButton>(), 210, 145);
  auto& yellow = bench.Add(std::make_unique<YellowButton>(), 240, 145);
  yellow.SetOn(true);
  auto& phase = bench.Add(std::make_unique<FourStatePhaseButton>(), 275, 143);
  if (bench.HasDevice())
    phase.SetValues(bench.GetDevice().GetInputValue(0, kInput, kInputPhaseInv),
                    bench.GetDevice().GetInputValue(1, kInput, kInputPhaseInv));
  auto& focus = bench.Add(std::make_unique<TextButtonNumericController>(), 310, 143);
  focus.SetText(UString(u"FOCUS"));
  if (bench.HasDevice()) focus.SetValue(bench.GetDevice().GetDeviceValue(kActiveIOID), 0);
  auto& talk = bench.Add(std::make_unique<TextButtonController>(1), 400, 143);
  talk.SetText(UString(u"TALKBACK"));
  talk.SetOn(true);
  // A radio row (pre / post), the solo light and a progress bar.
  auto& row = bench.Add(std::make_unique<RadioButtons>(GetUIImage(105), 44, 17), 180, 175);
  row.AddButton(RadioButtons::Button{{0, 0, 22, 17}, {0, 0, 22, 17}, {0, 0, 22, 17}, {22, 0, 22, 17}, {44, 0, 22, 17}});
  row.AddButton(RadioButtons::Button{{22, 0, 22, 17}, {22, 0, 22, 17}, {0, 0, 22, 17}, {22, 0, 22, 17}, {44, 0, 22, 17}});
  auto& solo = bench.Add(std::make_unique<SoloLightFX>(), 240, 173);
  if (bench.HasDevice()) solo.AttachDevice(&bench.GetDevice());
  auto& progress = bench.Add(std::make_unique<ProgressBar>(), 300, 177);
  progress.SetFrameSize(160, 12);
  progress.fProgress = 0.62f;
  // Knobs with their value texts: the input trim, a large send, the stereo trim.
  auto& trim = bench.Add(std::make_unique<GeneralKnobWithStringController>(false), 180, 205);
  trim.SetLabel(UString(u"TRIM"));
  trim.fDrawWell = 1;
  auto& send = bench.Add(std::make_unique<GeneralKnobWithStringController>(true), 270, 205);
  send.SetLabel(UString(u"GAIN"));
  send.fDrawWell = 1;
  send.Knob().fColour = 1;
  auto& dual = bench.Add(std::make_unique<DualTrimController>(), 385, 215);
  dual.SetLabel(UString(u"TRIM"));
  dual.fDrawWell = 1;
  if (bench.HasDevice()) {
    Device& d = bench.GetDevice();
    trim.SetValue(d.GetInputValue(0, kInput, kInputTrim));
    send.SetValue(d.GetBusInputValue(0, 1, kInputFader));
    dual.SetValues(d.GetInputValue(2, kInput, kInputTrim), d.GetInputValue(3, kInput, kInputTrim));
  }
}

// Meters with levels, peaks and RMS as a running console shows them, name
// plates, pan views, the DSP monitor and the LCD glare with a message.
void BuildMeters(ConsoleBench& bench) {
  bench.Add(std::make_unique<WellView>(250, 160), 6, 6);
  for (int i = 0; i < 8; ++i) {
    auto& meter = bench.Add(std::make_unique<MeterBridgeLevel>(), 14.0f + i * 22, 14);
    meter.fWidth = 18;
    meter.SetFrameSize(18, 67);
    meter.fCount = 1;
    const float level = 0.04f + 0.12f * i;
    meter.fLevel[0] = level;
    meter.fPeak[0] = std::min(level * 1.4f, 1.0f);
    meter.fSecondary[0] = level * 0.4f;
    meter.fClip[0] = i == 7 ? 1.0f : 0.0f;
  }
  auto& big = bench.Add(std::make_unique<MeterBridgeBigLevel>(), 14, 96);
  big.fMode = 0;
  big.BindStereo(nullptr, nullptr);
  big.fLevel[0] = 0.5f;
  big.fLevel[1] = 1.6f;
  big.fPeak[0] = 0.7f;
  big.fPeak[1] = 2.0f;
  big.fSecondary[0] = 0.2f;
  big.fSecondary[1] = 0.5f;
  big.fClip[1] = 1.0f;
  auto& dots = bench.Add(std::make_unique<MeterBridgeBusDots>(), 14, 120);
  dots.fCount = 8;
  for (int i = 0; i < 8; ++i) dots.fLevel[i] = i % 3 ? 0.1f * i : 0.0f;
  auto& dyn = bench.Add(std::make_unique<DynamicsLevels>(), 90, 112);
  dyn.BindThree(nullptr, nullptr, nullptr);
  dyn.fLevel[0] = 0.6f;
  dyn.fLevel[1] = 0.4f;
  dyn.fLevel[2] = 0.3f;
  dyn.fSecondary[0] = 0.3f;
  dyn.fSecondary[1] = 0.2f;
  auto& bus = bench.Add(std::make_unique<BusInputLevel>(), 270, 10);
  bus.BindStereo(nullptr, nullptr);
  bus.fLevel[0] = 0.8f;
  bus.fLevel[1] = 2.5f;
  bus.fPeak[0] = 0.9f;
  bus.fSecondary[0] = 0.3f;
  bus.fSecondary[1] = 0.6f;
  auto& out = bench.Add(std::make_unique<OutputLevelStereo>(), 290, 10);
  out.BindStereo(nullptr, nullptr);
  out.fLevel[0] = 0.5f;
  out.fLevel[1] = 0.7f;
  out.fSecondary[0] = 0.2f;
  out.fSecondary[1] = 0.3f;
  auto& plate = bench.Add(std::make_unique<ChannelNameStaticView>(), 310, 10);
  (void)plate;
  auto& pan = bench.Add(std::make_unique<PanView>(), 300, 40);
  pan.fModeWord = PanView::kModeBalance;
  pan.fPosition = 0.7f;
  auto& width = bench.Add(std::make_unique<PanView>(true), 300, 100);
  width.fModeWord = PanView::kModeWidth;
  width.fPosition = 0.9f;
  auto& dsp = bench.Add(std::make_unique<DSPMonitor>(), 270, 200);
  dsp.fReading = 62;
  auto& lcd = bench.Add(std::make_unique<LCDGlareOverlay>(), 6, 176);
  lcd.fMessageMode = 4;
  if (bench.HasDevice()) {
    Device& d = bench.GetDevice();
    plate.SetValue(d.GetBusValue(0, 0, kBusName));
    pan.SetValues(d.GetBusInputValue(0, 0, kInputPan), nullptr, nullptr);
    pan.fModeWord = PanView::kModeBalance;
    pan.fPosition = 0.7f;
  }
}

// The popup menus as the pages lay them out, closed: mix select and assign,
// monitor layout, reverb room, talkback input, a simple menu and the
// configuration list.
void BuildMenus(ConsoleBench& bench) {
  Orvanta::SetPopUpOwnerWindow(bench.GetNativeWindow());
  Device* d = bench.HasDevice() ? &bench.GetDevice() : nullptr;
  auto& select = bench.Add(std::make_unique<MixSelectMenu>(d), 10, 10);
  (void)select;
  auto& assign = bench.Add(std::make_unique<MixAssignMenu>(d), 40, 10);
  assign.SetMix(0);
  auto& monitor = bench.Add(std::make_unique<MonitorMenu>(), 140, 10);
  monitor.AttachDevice(d);
  auto& rooms = bench.Add(std::make_unique<EarlyReflectionsMenu>(), 10, 44);
  if (d) rooms.SetValue(d->GetReverbValue(0, kReverbRefsSet));
  auto& talkback = bench.Add(std::make_unique<TBLBInputMenu>(0), 110, 44);
  talkback.AttachDevice(d);
  auto& simple = bench.Add(std::make_unique<SimpleMenu>(), 10, 78);
  simple.SetFrameSize(140, 21);
  std::vector<MenuItemRecord> items(3);
  const char16_t* texts[3] = {u"Port 8000", u"Port 9000, a long one", u"None"};
  for (int i = 0; i < 3; ++i) {
    items[static_cast<size_t>(i)].fText = UString(texts[i]);
    items[static_cast<size_t>(i)].fTag = i;
    items[static_cast<size_t>(i)].fKind = MenuItemRecord::kSelectable;
  }
  simple.SetMenuItemList(items);
  simple.SetSelectionByName(UString(u"Port 9000, a long one"));
  auto& configs = bench.Add(std::make_unique<ConfigListMenu>(), 10, 112);
  configs.SetConfigurations({ConfigurationEntry{UString(u"Tracking"), Orvanta::UniqueID(), 12},
                             ConfigurationEntry::Separator(),
                             ConfigurationEntry{UString(u"Mixdown"), Orvanta::UniqueID(), 12}});
  configs.SelectConfiguration(ConfigurationEntry{UString(u"Mixdown"), Orvanta::UniqueID(), 12});
}

// A list row: its number and a name on the band.
class BenchListRow : public ListView::Item {
 public:
  explicit BenchListRow(int n) : fText(UString(u"Client ") + UString(std::to_string(n + 1).c_str(), UString::kASCII)) {}
  Orvanta::Size PreferredSize() override { return Orvanta::Size{120, 16}; }
  void Draw(Orvanta::DrawingContext& context) override {
    context.SetFont(1, 10, Orvanta::Color{0.85f, 0.85f, 0.85f, 1});
    context.DrawText(fText, 1, Orvanta::Rect{4, 1, GetFrameSize().width - 8, 14});
  }
  UString fText;
};

// The list in its scroll view; the list outlives the view that shows it.
class BenchScrollingList : public Orvanta::View {
 public:
  BenchScrollingList() {
    AddSubView(fView, 0, 0);
    fView.SetVisible(true);
    for (uint32_t r = 0; r < 24; ++r) fList.SetCell(r, std::make_shared<BenchListRow>(static_cast<int>(r)), Orvanta::Rect{1, 1, 0, 0});
    fList.ComputeColumnWidths();
    fList.ComputeRowHeights();
    fView.SetScrollable(&fList);
    fList.Layout();
    fView.Resize(200, 150);
    SetFrameSize(200, 150);
  }
  ListView fList;
  ScrollView fView;
};

// A list of 24 rows in a scroll view, the older horizontal bar and the
// talkback panel's white bar.
void BuildScrolling(ConsoleBench& bench) {
  bench.Add(std::make_unique<BenchScrollingList>(), 10, 10);
  auto& old = bench.Add(std::make_unique<ScrollBarOld>(nullptr), 10, 176);
  old.SetLength(200);
  old.fMaximum = 10;
  old.fValue = 4;
  old.ShowValue(4);
  auto& white = bench.Add(std::make_unique<WhiteScrollBarOld>(nullptr), 230, 10);
  white.SetLength(150);
  white.fMaximum = 10;
}

// The strips' thumbnails: the EQ of input 1 with two bands shown whole, the
// same strip with only its HPF and LPF, and its compressor.
void BuildGraphs(ConsoleBench& bench) {
  Device* device = bench.HasDevice() ? &bench.GetDevice() : nullptr;
  if (device) {
    auto set = [&](uint32_t section, uint32_t parameter, float display) {
      if (Value* v = device->GetInputValue(0, section, parameter)) v->SetFromDisplay(display, 0);
    };
    set(kEQ_LMF, kEQFreq, 300);
    set(kEQ_LMF, kEQGain, 9);
    set(kEQ_HMF, kEQFreq, 5000);
    set(kEQ_HMF, kEQGain, -9);
    set(kEQ_HPF, kEQFreq, 80);
    set(kEQ_LPF, kEQFreq, 12000);
    for (uint32_t section : {kEQ_HPF, kEQ_LMF, kEQ_HMF, kEQ_LPF})
      if (Value* on = device->GetInputValue(0, section, kEQBandEnabled)) on->SetFromControl(1.0f, 0, nullptr);
    if (Value* t = device->GetInputStripValue(0, kComp, kCompThresh, 0)) t->SetFromDisplay(-24, 0);
    if (Value* r = device->GetInputStripValue(0, kComp, kCompRatio, 0)) r->SetFromDisplay(4, 0);
  }
  auto& all = bench.Add(std::make_unique<EQSmallUI>(device), 8, 8);
  all.SetBand(0, 2, false, true);
  auto& filters = bench.Add(std::make_unique<EQSmallUI>(device), 98, 8);
  filters.SetBand(0, 0, false, false);
  auto& dynamics = bench.Add(std::make_unique<DynamicsSmallUI>(device), 188, 8);
  if (device) dynamics.SetChannel();
}

// The effects-mixer console's strip areas as the console lays them out:
// the inputs (or outputs) area of eight strips, or the mix area of eight
// widths (seven columns and the master).
void BuildInputStrips(ConsoleBench& bench) {
  Device* device = bench.HasDevice() ? &bench.GetDevice() : nullptr;
  bench.Add(std::make_unique<ChannelStripScrollUIFX>(nullptr, device, 8, false), 0, 0).Rebind();
}

void BuildOutputStrips(ConsoleBench& bench) {
  Device* device = bench.HasDevice() ? &bench.GetDevice() : nullptr;
  bench.Add(std::make_unique<ChannelStripScrollUIFX>(nullptr, device, 8, true), 0, 0).Rebind();
}

void BuildMixes(ConsoleBench& bench) {
  Device* device = bench.HasDevice() ? &bench.GetDevice() : nullptr;
  bench.Add(std::make_unique<MixesUITavrikmk3>(nullptr, device, 8), 0, 0).Refresh();
}

// The console as a user opens it: the device's window manager opens the
// console window (its own window beside the bench) with the stored strip
// count, position, area and page. The bench owns it, so it goes before the
// device.
class BenchConsole : public Orvanta::View, public DeviceControllerClient {
 public:
  explicit BenchConsole(Device* device) : fDevice(device) {
    fManager = MakeWindowManager(this, nullptr, device);
    if (fManager) fManager->OpenWindows();
  }
  ~BenchConsole() override { fManager.reset(); }
  Device* GetDevice() override { return fDevice; }
  void WindowsChanged() override {
    if (fManager && !fManager->HasOpenWindow()) PostQuitMessage(0);
  }
  void RefreshFromDevice() override {
    if (fManager) fManager->AttachConsole();
  }
  Device* fDevice;
  std::unique_ptr<WindowManager> fManager;
};

void BuildConsole(ConsoleBench& bench) {
  if (!bench.HasDevice()) return;
  bench.Add(std::make_unique<BenchConsole>(&bench.GetDevice()), 0, 0);
}

const BenchView kViews[] = {
    {"controls", "a sampler of every control: columns, knob styles, small knobs, buttons, radio row, solo light",
     500, 330, &BuildControls},
    {"strips", "four mix-input columns (pan, mute, solo, fader) of mix 1", 328, 330, &BuildStrips},
    {"meters", "meter bridge, big meter, bus dots, dynamics, bus and output meters, pan views, DSP monitor, LCD glare",
     440, 290, &BuildMeters},
    {"menus", "the popup menus, closed: mix select and assign, monitor, reverb room, talkback input, simple, configurations",
     330, 150, &BuildMenus},
    {"scrolling", "a list of rows in a scroll view, the older bar and the talkback panel's white bar", 260, 200,
     &BuildScrolling},
    {"graphs", "the strips' EQ thumbnails (all bands; HPF and LPF) and the compressor thumbnail", 280, 105,
     &BuildGraphs},
    {"inputs", "the inputs area: eight input strips over their scroll bar", 656, 363, &BuildInputStrips},
    {"outputs", "the outputs area: eight output strips over their scroll bar", 656, 363, &BuildOutputStrips},
    {"mixes", "the mix area: seven columns of the shown mix and its master over the scroll bar", 656, 363,
     &BuildMixes},
    {"console", "the console window as its window manager opens it (every interface family)", 120, 40,
     &BuildConsole},
    {"analysis", "the EQ graph's live spectrum and spectrogram, a polar phase plot, a zoom field, the tuner's slider",
     690, 290, &BuildAnalysis},
    {"channelpage", "the channel page of the model over its meter display, bound to the first input strip", 290, 490,
     &BuildChannelPage},
    {"dynamicspage", "the dynamics page with its display panel (meters, transfer curve), first input strip", 290, 490,
     &BuildDynamicsPage},
    {"eqpage", "the EQ page: the EQ graph with a peaking band and a low shelf, its text line and six sections", 290,
     490, &BuildEQPage},
    {"meterpage", "the model's meter page: inputs, mixes and outputs over the strip's meter display", 290, 490,
     &BuildMeterPage},
    {"reverbpage", "the reverb page: knobs, early reflections, split point and the reverb-time graph with its readout",
     290, 490, &BuildReverbPage},
    {"osc", "the OSC configuration window: the interface's clients, typed and browsed, one of them linked", 120, 40,
     &BuildOSCConfiguration},
    {"tuner", "the tuner window's view with a 446 Hz tone through the analysis controller: A, +23.4 cents", 490, 150,
     &BuildTuner},
};

}  // namespace

const BenchView* BenchViews(int* count) {
  *count = static_cast<int>(sizeof(kViews) / sizeof(kViews[0]));
  return kViews;
}
