#include "videoconsole/controls/ASCCDLControl.h"

#include <cmath>

#include "framework/items/LocalizedString.h"
#include "framework/text/OSTextEdit.h"
#include "framework/ui/DrawingContext.h"
#include "mixer/controls/graph/GraphPlotStyles.h"
#include "video/lib/pci/PCIVideoConfig.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"

namespace Orvanta::PCIConsole {

namespace {

constexpr int kWriteMode = VideoConfig::kWriteWhenChanged;
constexpr char kTabKey = 9;
constexpr int kShiftKey = 0x200;
const Color kLabelColour{0.8f, 0.8f, 0.8f, 1.0f};

struct Range {
  float minimum, maximum, defaultValue;
};
// Slope, offset, power; saturation.
constexpr Range kSOPRanges[3] = {{0.1f, 10, 1}, {-1, 1, 0}, {0.1f, 10, 1}};
constexpr Range kSaturationRange{0, 10, 1};

const char* Help(bool playback, const char* playbackKey, const char* captureKey) {
  return playback ? playbackKey : captureKey;
}

// The curve of one channel, from the graph's stored values.
class SOPFunc : public GraphDataFunc {
 public:
  SOPFunc(double slope, double offset, double power) : fSlope(slope), fOffset(offset), fPower(power) {}
  float Y(float x) override { return static_cast<float>(SOPCurve(x, fSlope, fOffset, fPower)); }

 private:
  double fSlope, fOffset, fPower;
};

}  // namespace

ASCCDLSettings GetASCCDL(PCIVideoConfig& config, bool playback) {
  const PCIVideoConfig::ColorCorrection cc = config.GetColorCorrection(playback);
  ASCCDLSettings settings;
  for (int channel = 0; channel < 3; ++channel) {
    settings.sop[channel * 3 + kSlope] = cc.slope[channel];
    settings.sop[channel * 3 + kOffset] = cc.offset[channel];
    settings.sop[channel * 3 + kPower] = cc.power[channel];
  }
  settings.saturation = static_cast<float>(cc.saturation);
  settings.bypass = !cc.enabled;
  return settings;
}

void SetASCCDL(PCIVideoConfig& config, bool playback, const ASCCDLSettings& settings) {
  PCIVideoConfig::ColorCorrection cc;
  for (int channel = 0; channel < 3; ++channel) {
    cc.slope[channel] = settings.sop[channel * 3 + kSlope];
    cc.offset[channel] = settings.sop[channel * 3 + kOffset];
    cc.power[channel] = settings.sop[channel * 3 + kPower];
  }
  cc.saturation = settings.saturation;
  cc.enabled = !settings.bypass;
  config.SetColorCorrection(playback, cc, kWriteMode);
}

double SOPCurve(double x, double slope, double offset, double power) {
  const double base = slope * x + offset;
  // A negative base has no real power: the curve lies on the floor there.
  return base <= 0 ? 0.0 : std::pow(base, power);
}

void FillSOPCurve(GraphData& data, uint32_t count, double slope, double offset, double power) {
  SOPFunc curve(slope, offset, power);
  data.Fill(count, 0.0f, 1.0f, curve);
}

// ------------------------------------------------------------ ASCCDLKnob

ASCCDLKnob::ASCCDLKnob(float x, PCIVideoConfig& config, View& parent, float y, bool playback)
    : VideoConfig::Listener(&config), fConfig(config), fPlayback(playback) {
  parent.AddSubView(*this, x, y);
  SetVisible(true);
  SetSize(38, 13);
  SetTextRect(0, 0, 38, 13);
  SetFont(1, 11);
  SetTextColour(1.0f, 0.9f, 0.33f, 1.0f);
  SetClient(this);
  SetIncrementor(new GeneralIncrementor(0.01f));
  SetMouseTrackWarper(new GeneralMouseTrackWarper(0.01f));
  SetStringDisplay(new GeneralStringDisplay("%0.2f", UString(), 1));
  SetStringToFloat(new GeneralStringToFloat());
  SetStringFilter(new GeneralStringFilter(UString(u"0123456789+-.eE")));
}

ASCCDLKnob::~ASCCDLKnob() = default;

void ASCCDLKnob::Finish(float minimum, float maximum, float defaultValue, const char* help) {
  SetRange(minimum, maximum);
  SetDefault(defaultValue);
  SetToolTip(GetLocalizedString(help));
  SetValue(GetDeviceValue());
}

bool ASCCDLKnob::SetValueFromUser(float value, int modifiers) {
  float rounded = static_cast<float>(std::round(static_cast<double>(value) * 100) * 0.01);
  // -0.004 rounds to a zero with a sign, which would show as "-0.00".
  if (rounded == 0) rounded = 0;
  return NumericTextEditField::SetValueFromUser(rounded, modifiers);
}

bool ASCCDLKnob::AcceptInput(OSTextEdit* field, const UString& text, int modifiers, char keyCode) {
  if (keyCode != kTabKey) return NumericTextEditField::AcceptInput(field, text, modifiers, keyCode);
  CommitText();
  ASCCDLKnob* target = (modifiers & kShiftKey) ? fPrevious : fNext;
  if (target) target->BeginTextEditing();
  return false;
}

void ASCCDLKnob::ConfigChanged() {
  const float device = GetDeviceValue();
  if (device == GetValue()) return;
  SetValue(device);
  Invalidate();
}

void ASCCDLKnob::Write(float value) {
  ASCCDLSettings settings = GetASCCDL(fConfig, fPlayback);
  Store(settings, value);
  // Any edit turns the correction on.
  settings.bypass = false;
  SetASCCDL(fConfig, fPlayback, settings);
}

SOPKnob::SOPKnob(float x, PCIVideoConfig& config, View& parent, float y, bool playback, int channel, int parameter)
    : ASCCDLKnob(x, config, parent, y, playback), fChannel(channel), fParameter(parameter) {
  const Range& range = kSOPRanges[parameter];
  Finish(range.minimum, range.maximum, range.defaultValue,
         Help(playback, "HELP-ASC-SOP-Playback", "HELP-ASC-SOP-Capture"));
}

float SOPKnob::GetDeviceValue() { return GetASCCDL(fConfig, fPlayback).sop[fChannel * 3 + fParameter]; }

bool SOPKnob::ValueWillChange(NumericField*, float value, int) {
  Write(value);
  return true;
}

SaturationKnob::SaturationKnob(float x, PCIVideoConfig& config, View& parent, float y, bool playback)
    : ASCCDLKnob(x, config, parent, y, playback) {
  SetSize(29, 13);
  SetTextRect(0, 0, 29, 13);
  Finish(kSaturationRange.minimum, kSaturationRange.maximum, kSaturationRange.defaultValue,
         Help(playback, "HELP-ASC-Sat-Playback", "HELP-ASC-Sat-Capture"));
}

float SaturationKnob::GetDeviceValue() { return GetASCCDL(fConfig, fPlayback).saturation; }

bool SaturationKnob::ValueWillChange(NumericField*, float value, int) {
  Write(value);
  return true;
}

// ------------------------------------------------------------ bypass and reset

ASCCDLBypassButton::ASCCDLBypassButton(float x, PCIVideoConfig& config, View& parent, float y, bool playback)
    : VideoConfig::Listener(&config), fConfig(config), fPlayback(playback) {
  parent.AddSubView(*this, x, y);
  PngImageWin* image = GetConsoleImage(kColorCorrectionEnable);
  SetFrameSize(ImageWidth(image), ImageHeight(image));
  SetVisible(true);
  fBypass = GetASCCDL(fConfig, fPlayback).bypass;
  UpdateHelp();
}

ASCCDLBypassButton::~ASCCDLBypassButton() = default;

void ASCCDLBypassButton::UpdateHelp() {
  SetToolTip(GetLocalizedString(fBypass ? Help(fPlayback, "HELP-ASC-Bypassed-Playback", "HELP-ASC-Bypassed-Capture")
                                        : Help(fPlayback, "HELP-ASC-Enabled-Playback", "HELP-ASC-Enabled-Capture")));
}

void ASCCDLBypassButton::Draw(DrawingContext& context) {
  DrawConsoleImage(context, GetConsoleImage(fBypass ? kColorCorrectionBypass : kColorCorrectionEnable), Point{0, 0});
}

void ASCCDLBypassButton::MouseDown(const Point&, int, bool) {
  // The card's flag is inverted, not the one shown.
  ASCCDLSettings settings = GetASCCDL(fConfig, fPlayback);
  settings.bypass = !settings.bypass;
  fBypass = settings.bypass;
  SetASCCDL(fConfig, fPlayback, settings);
  UpdateHelp();
  Invalidate();
}

void ASCCDLBypassButton::ConfigChanged() {
  const bool bypass = GetASCCDL(fConfig, fPlayback).bypass;
  if (bypass == fBypass) return;
  fBypass = bypass;
  UpdateHelp();
  Invalidate();
}

ASCCDLResetButton::ASCCDLResetButton(float x, PCIVideoConfig& config, View& parent, float y, bool playback)
    : fConfig(config), fPlayback(playback), fLabel(GetLocalizedString("ASC-reset")) {
  parent.AddSubView(*this, x, y);
  SetFrameSize(34, 12);
  SetToolTip(GetLocalizedString(Help(playback, "HELP-ASC-Reset-Playback", "HELP-ASC-Reset-Capture")));
  SetVisible(true);
}

void ASCCDLResetButton::Draw(DrawingContext& context) {
  if (fPressed) context.FillRect(Rect{0, 0, 34, 2}, Color{0, 0, 0, 1});
  context.SetFont(0, 10, kLabelColour);
  context.DrawText(fLabel, 2, fPressed ? Rect{0, 0, 33, 13} : Rect{0, -1, 33, 13});
}

void ASCCDLResetButton::MouseDown(const Point&, int, bool) {
  fPressed = true;
  Invalidate();
}

void ASCCDLResetButton::MouseDragged(const Point& local, int) {
  const Size size = GetFrameSize();
  // The edges count as inside.
  const bool inside = local.x >= 0 && local.y >= 0 && local.x <= size.width && local.y <= size.height;
  if (inside == fPressed) return;
  fPressed = inside;
  Invalidate();
}

void ASCCDLResetButton::MouseUp(int) {
  if (!fPressed) return;
  fPressed = false;
  Invalidate();
  // Neutral values, and the correction bypassed.
  SetASCCDL(fConfig, fPlayback, ASCCDLSettings{});
}

// ------------------------------------------------------------ SOPGraph

SOPGraph::SOPGraph(float x, PCIVideoConfig& config, View& parent, float y, bool playback, int channel,
                   const Color& colour)
    : GraphPane(this), VideoConfig::Listener(&config), fConfig(config), fPlayback(playback), fChannel(channel) {
  parent.AddSubView(*this, x, y);
  SetFrameSize(62, 62);
  SetCanvasSize(Rect{0, 0, 62, 62});
  SetVisible(true);
  const ASCCDLSettings settings = GetASCCDL(fConfig, fPlayback);
  fSlope = settings.sop[channel * 3 + kSlope];
  fOffset = settings.sop[channel * 3 + kOffset];
  fPower = settings.sop[channel * 3 + kPower];
  fBackground = std::make_unique<TransparentGraphBkgd>();
  fData = new GraphData;
  AddPlot(fData, new LinePlotStyle(colour, 1.5f, true));
  Recompute();
}

SOPGraph::~SOPGraph() = default;

void SOPGraph::Recompute() {
  FillSOPCurve(*fData, kPoints, fSlope, fOffset, fPower);
  ++fRebuilds;
  RebuildPlots();
}

void SOPGraph::ConfigChanged() {
  const ASCCDLSettings settings = GetASCCDL(fConfig, fPlayback);
  const float slope = settings.sop[fChannel * 3 + kSlope];
  const float offset = settings.sop[fChannel * 3 + kOffset];
  const float power = settings.sop[fChannel * 3 + kPower];
  if (slope == fSlope && offset == fOffset && power == fPower) return;
  fSlope = slope;
  fOffset = offset;
  fPower = power;
  Recompute();
  Invalidate();
}

// ------------------------------------------------------------ ASCCDLControl

ASCCDLControl::ASCCDLControl(PCIVideoConfig& config, bool playback, bool visible, View* owner)
    : PopupWindowFader(owner, visible), fConfig(config), fPlayback(playback) {
  static const char* const kLabelKeys[7] = {"ASC-Red",   "ASC-Green", "ASC-Blue",      "ASC-Slope",
                                            "ASC-Offset", "ASC-Power", "ASC-Saturation"};
  for (int i = 0; i < 7; ++i) fLabels[i] = GetLocalizedString(kLabelKeys[i]);
  AddChannel(0, 272, 142, Color{1, 0, 0, 1});
  AddChannel(1, 338, 182, Color{0, 1, 0, 1});
  AddChannel(2, 404, 222, Color{0.1f, 0.4f, 1, 1});
  // Slopes, then offsets, then powers, red to blue, and round again.
  static const int kCycle[10] = {1, 5, 9, 2, 6, 10, 3, 7, 11, 1};
  for (int i = 0; i + 1 < 10; ++i) {
    auto* from = static_cast<ASCCDLKnob*>(Get(kCycle[i]));
    auto* to = static_cast<ASCCDLKnob*>(Get(kCycle[i + 1]));
    from->SetNext(to);
    to->SetPrevious(from);
  }
  Add(new SaturationKnob(43, fConfig, *this, 50, fPlayback));
  Add(new ASCCDLBypassButton(6, fConfig, *this, 6, fPlayback));
  Add(new ASCCDLResetButton(36, fConfig, *this, 9, fPlayback));
  PngImageWin* background = GetConsoleImage(kColorCorrection);
  SetFrameSize(ImageWidth(background), ImageHeight(background));
}

ASCCDLControl::~ASCCDLControl() { DeleteAll(); }

void ASCCDLControl::AddChannel(int channel, float graphX, float knobX, const Color& colour) {
  Add(new SOPGraph(graphX, fConfig, *this, 7, fPlayback, channel, colour));
  Add(new SOPKnob(knobX, fConfig, *this, 22, fPlayback, channel, kSlope));
  Add(new SOPKnob(knobX, fConfig, *this, 36, fPlayback, channel, kOffset));
  Add(new SOPKnob(knobX, fConfig, *this, 50, fPlayback, channel, kPower));
}

bool ASCCDLControl::SupportsFeature(int feature) {
  // Clicks on the background go to the view below (the preview drags the
  // panel with them); the children take their own.
  return feature == kFeatureNewBuffer;
}

void ASCCDLControl::Draw(DrawingContext& context) {
  DrawConsoleImage(context, GetConsoleImage(kColorCorrection), Point{0, 0});
  context.SetFont(0, 10, kLabelColour);
  context.DrawText(fLabels[6], 2, Rect{10, 50, 33, 12});
  for (int i = 0; i < 3; ++i) context.DrawText(fLabels[i], 2, Rect{142.0f + 40 * i, 9, 38, 13});
  for (int i = 0; i < 3; ++i) context.DrawText(fLabels[3 + i], 1, Rect{86, 22.0f + 14 * i, 38, 13});
}

SOPGraph& ASCCDLControl::Graph(int channel) const { return *static_cast<SOPGraph*>(Get(channel * 4)); }
SOPKnob& ASCCDLControl::Knob(int channel, int parameter) const {
  return *static_cast<SOPKnob*>(Get(channel * 4 + 1 + parameter));
}
SaturationKnob& ASCCDLControl::Saturation() const { return *static_cast<SaturationKnob*>(Get(12)); }
ASCCDLBypassButton& ASCCDLControl::Bypass() const { return *static_cast<ASCCDLBypassButton*>(Get(13)); }
ASCCDLResetButton& ASCCDLControl::Reset() const { return *static_cast<ASCCDLResetButton*>(Get(14)); }

}  // namespace Orvanta::PCIConsole
