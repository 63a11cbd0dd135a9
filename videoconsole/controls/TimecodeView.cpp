#include "videoconsole/controls/TimecodeView.h"

#include <cstdio>

#include "framework/ui/DrawingContext.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"

namespace Orvanta {

namespace {
constexpr float kFieldX[4] = {9, 29, 49, 69};
constexpr int kInitialMaximum[4] = {23, 59, 59, 29};
constexpr float kSeparatorX[3] = {24, 44, 64};
constexpr uint32_t kDropFrameRate = 4;

// Frames per second less one, by rate code.
int FramesMaximum(uint32_t rateCode) {
  switch (rateCode) {
    case 0:
    case 1: return 23;
    case 2: return 24;
    case 3:
    case 4:
    case 5: return 29;
    default:
      std::printf("Unknown scale\n");
      std::fflush(stdout);
      return 29;
  }
}

TCOffset Preset() {
  TCOffset offset{};
  offset.rate = 3;
  return offset;
}
}  // namespace

TimecodeView::TimecodeView(Client& client, int backgroundImage, VideoConfigPtr config, const TimecodeStyle& style)
    : fBackgroundImage(backgroundImage),
      fClient(client),
      fStyle(std::make_unique<TimecodeStyle>(style)),
      fConfig(std::move(config)) {
  for (int i = 0; i < 4; ++i) {
    fFields[i] = std::make_unique<DigitPair>(*this, i, kInitialMaximum[i], *fStyle);
    AddSubView(*fFields[i], kFieldX[i], 0);
    fFields[i]->SetVisible(true);
  }
  PngImageWin* background = GetConsoleImage(fBackgroundImage);
  SetFrameSize(ImageWidth(background), ImageHeight(background));
  // Heard only once its fields exist: a view made on another thread than
  // the configuration's timer could otherwise be told of a change half-built.
  BeginListening(fConfig.get());
}

TimecodeView::~TimecodeView() {
  EndListening();
  for (auto& field : fFields) field->RemoveFromSuperView();
}

float TimecodeView::FieldX(int index) { return kFieldX[index]; }

float TimecodeView::LabelIndent() { return 0; }

void TimecodeView::MoveFocus(int fieldIndex, bool backward) {
  fFields[(fieldIndex + (backward ? 3 : 1)) % 4]->SetFocus(true);
}

void TimecodeView::Carry(int fieldIndex, bool up) {
  if (fieldIndex <= DigitPair::kHours || fieldIndex > DigitPair::kFrames) return;
  DigitPair& higher = *fFields[fieldIndex - 1];
  if (up) higher.Increment();
  else higher.Decrement();
}

bool TimecodeView::SkipsFramesZeroAndOne() {
  return fRateCode == kDropFrameRate && fFields[DigitPair::kSeconds]->GetValue() == 0 &&
         fFields[DigitPair::kMinutes]->GetValue() % 10 != 0;
}

void TimecodeView::Commit() {
  TCOffset current = Preset();
  fClient.GetTimecode(current);
  TCOffset next = current;
  next.time.hours = static_cast<uint8_t>(fFields[0]->GetValue());
  next.time.minutes = static_cast<uint8_t>(fFields[1]->GetValue());
  next.time.seconds = static_cast<uint8_t>(fFields[2]->GetValue());
  int frames = fFields[3]->GetValue();
  if (SkipsFramesZeroAndOne() && frames < 2) frames = 2;
  next.time.frames = static_cast<uint8_t>(frames);
  if (next.time.hours == current.time.hours && next.time.minutes == current.time.minutes &&
      next.time.seconds == current.time.seconds && next.time.frames == current.time.frames)
    return;
  fClient.SetTimecode(next);
  Refresh();
}

void TimecodeView::Revert() { Refresh(); }

void TimecodeView::EditingEnded() { fClient.EditingEnded(); }

void TimecodeView::FocusedFieldChanged(int) {}

void TimecodeView::ConfigChanged() { Refresh(); }

void TimecodeView::Refresh() {
  TCOffset value = Preset();
  fClient.GetTimecode(value);
  if (fFields[0]->GetValue() == value.time.hours && fFields[1]->GetValue() == value.time.minutes &&
      fFields[2]->GetValue() == value.time.seconds && fFields[3]->GetValue() == value.time.frames &&
      fRateCode == value.rate)
    return;
  fRateCode = value.rate;
  fFields[0]->SetValue(value.time.hours);
  fFields[1]->SetValue(value.time.minutes);
  fFields[2]->SetValue(value.time.seconds);
  fFields[3]->SetMaximum(FramesMaximum(fRateCode));
  fFields[3]->SetValue(value.time.frames);
  Invalidate();
}

void TimecodeView::DrawSeparators(DrawingContext& context, const Color& separators) {
  context.SetFont(0, 12, separators);
  const float height = ImageHeight(GetConsoleImage(fBackgroundImage));
  for (int i = 0; i < 3; ++i) {
    const char16_t* text = i == 2 && fRateCode == kDropFrameRate ? u";" : u":";
    context.DrawText(UString(text), 1, Rect{kSeparatorX[i], -1, 4, height});
  }
}

void TimecodeView::Draw(DrawingContext& context) {
  if (!IsEnabled()) context.SetAlpha(kDisabledAlpha);
  DrawConsoleImage(context, GetConsoleImage(fBackgroundImage), Point{0, 0});
  DrawSeparators(context, Color{0.33f, 0.66f, 1.0f, 1.0f});
}

FireWireTimecodeView::FireWireTimecodeView(Client& client, VideoConfigPtr config)
    : TimecodeView(client, kTimecodeHole, std::move(config), Style()) {}

TimecodeStyle FireWireTimecodeView::Style() {
  return TimecodeStyle{1, 11, Color{0.33f, 0.66f, 1.0f, 1.0f}, Color{1.0f, 0, 0, 1.0f}, Color{0, 0, 0, 0.85f}};
}

PCITimecodeView::PCITimecodeView(Client& client, VideoConfigPtr config)
    : TimecodeView(client, kPCITimecodeWell, std::move(config), Style()) {}

TimecodeStyle PCITimecodeView::Style() {
  return TimecodeStyle{0, 12, Color{1.0f, 1.0f, 1.0f, 0.75f}, Color{1.0f, 1.0f, 1.0f, 1.0f},
                       Color{1.0f, 1.0f, 1.0f, 1.0f}};
}

float PCITimecodeView::LabelIndent() { return 5; }

void PCITimecodeView::FocusedFieldChanged(int fieldIndex) {
  if (fFocusedField == fieldIndex) return;
  fFocusedField = fieldIndex;
  Invalidate();
}

void PCITimecodeView::Draw(DrawingContext& context) {
  if (!IsEnabled()) context.SetAlpha(kDisabledAlpha);
  DrawConsoleImage(context, GetConsoleImage(kPCITimecodeWell), Point{0, 0});
  if (fFocusedField >= 0 && fFocusedField < kNoField) {
    context.SaveState();
    context.ClipToRect(Rect{FieldX(fFocusedField), 0, 14, 20});
    DrawConsoleImage(context, GetConsoleImage(kPCITimecodeWellSelected), Point{0, 0});
    context.RestoreState();
  }
  DrawSeparators(context, Color{1.0f, 1.0f, 1.0f, 1.0f});
}

std::unique_ptr<TimecodeView> CreateTimecodeViewFor(VideoConfigPtr config, TimecodeView::Client& client) {
  VideoConfig* target = config.get();
  if (!target) return nullptr;
  if (target->GetPCIVideoConfig(false)) return std::make_unique<PCITimecodeView>(client, config);
  if (target->GetFireWireVideoConfig(false)) return std::make_unique<FireWireTimecodeView>(client, config);
  return nullptr;
}

}  // namespace Orvanta
