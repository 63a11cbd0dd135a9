#include "mixer/controls/views/ChannelNameViews.h"

#include <string>

#include "framework/text/OSTextEdit.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Color;
using Orvanta::Point;
using Orvanta::Rect;

namespace {

constexpr int kChannelNameDoubleGlare = 26;
constexpr int kChannelNameGlare = 28;
constexpr int kChannelNameWideGlare = 30;
constexpr uint32_t kInputDeviceName = 14;
constexpr char kReturn = 13;
const Color kNameBlue{0.54f, 0.86f, 0.96f, 1.0f};

std::unique_ptr<Orvanta::OSTextEdit> MakeField(Orvanta::OSTextEditViewClient* client, Orvanta::View& plate,
                                               const Rect& at, int alignment) {
  std::unique_ptr<Orvanta::OSTextEdit> field = Orvanta::OSTextEdit::Create(client);
  field->SetFrameSize(at.width, at.height);
  plate.AddSubView(*field, at.x, at.y);
  field->SetVisible(true);
  field->SetFont(1, 11);
  field->SetBackgroundColor(Color{0, 0, 0, 0});
  field->SetTextColor(kNameBlue);
  field->SetAlignment(alignment);
  return field;
}

}  // namespace

// ------------------------------------------------------------ ChannelNameViewBase

ChannelNameViewBase::ChannelNameViewBase(float width, float height, const Rect& field, int alignment, float glareX,
                                         float glareY)
    : fGlare(GetUIImage(kChannelNameGlare)), fGlareX(glareX), fGlareY(glareY) {
  SetFrameSize(width, height);
  fField = MakeField(this, *this, field, alignment);
}

ChannelNameViewBase::~ChannelNameViewBase() {
  if (fValue) fValue->RemoveListener(this);
  fValue = nullptr;
  // The field ends its editing as it goes; it must find the plate without one.
  std::unique_ptr<Orvanta::OSTextEdit> field = std::move(fField);
  field.reset();
}

bool ChannelNameViewBase::SupportsFeature(int feature) { return feature == Orvanta::kFeatureNewBuffer; }

void ChannelNameViewBase::SetValue(Value* value) {
  fValue = value;
  if (fValue) {
    fValue->AddListener(this);
    fField->SetText(fValue->GetText());
  }
  fDirty = 0;
  Invalidate();
}

void ChannelNameViewBase::ClearValue() {
  fField->SetText(UString());
  if (fValue) fValue->RemoveListener(this);
  fValue = nullptr;
  fDirty = 0;
  Invalidate();
}

void ChannelNameViewBase::CommitEdit() {
  UString text = fField->GetText();
  if (fValue) fValue->SetString(text, nullptr);
  fDirty = 0;
}

void ChannelNameViewBase::TextChanged(Value*, const UString& text) {
  fField->SetText(text);
  fDirty = 0;
  Invalidate();
}

void ChannelNameViewBase::PositionChanged(Value* value, float) {
  if (value && value == fValue) TextChanged(value, fValue->GetText());
}

bool ChannelNameViewBase::AcceptInput(Orvanta::OSTextEdit*, const UString&, int, char keyCode) {
  if (!fField) return true;
  fDirty = 1;
  if (keyCode == kReturn) CommitEdit();
  return true;
}

void ChannelNameViewBase::EditingChanged(Orvanta::OSTextEdit*, bool editing) {
  // A field being destroyed with the plate ends its editing: nothing to do.
  if (!fField) return;
  if (!editing && fDirty) CommitEdit();
}

void ChannelNameViewBase::FocusChanged(bool) {
  if (fField) CommitEdit();
}

void ChannelNameViewBase::Draw(Orvanta::DrawingContext& context) {
  if (fGlare) context.DrawImage(*fGlare, Point{fGlareX, fGlareY});
}

ChannelNameView::ChannelNameView() : ChannelNameViewBase(77, 16, Rect{0, 0, 77, 16}, 2, 0, 0) {}

BusNameLegacyView::BusNameLegacyView() : ChannelNameViewBase(80, 18, Rect{6, 3, 73, 13}, 1, 2, 1) {}

// ------------------------------------------------------------ ChannelNameStaticView

ChannelNameStaticView::ChannelNameStaticView() : fTextRect{0, 1, 77, 16}, fGlare(GetUIImage(kChannelNameGlare)) {
  SetFrameSize(77, 16);
}

ChannelNameStaticView::~ChannelNameStaticView() { ClearValue(); }

void ChannelNameStaticView::SetValue(Value* value) {
  if (fValue) fValue->RemoveListener(this);
  fValue = value;
  if (fValue) {
    fValue->AddListener(this);
    fText = fValue->GetText();
  }
  Invalidate();
}

void ChannelNameStaticView::ClearValue() {
  if (fValue) fValue->RemoveListener(this);
  fValue = nullptr;
  fText = UString();
  Invalidate();
}

void ChannelNameStaticView::SetStyle(int style) {
  fStyle = style == 1 ? 1 : 0;
  if (fStyle == 1) {
    fGlare = GetUIImage(kChannelNameWideGlare);
    SetFrameSize(86, 14);
    fTextRect = Rect{0, 1, 86, 14};
  } else {
    fGlare = GetUIImage(kChannelNameGlare);
    SetFrameSize(77, 16);
    fTextRect = Rect{0, 1, 77, 16};
  }
  Invalidate();
}

void ChannelNameStaticView::TextChanged(Value* value, const UString& text) {
  if (value != fValue) return;
  fText = text;
  Invalidate();
}

void ChannelNameStaticView::PositionChanged(Value* value, float) {
  if (value && value == fValue) {
    fText = fValue->GetText();
    Invalidate();
  }
}

void ChannelNameStaticView::Draw(Orvanta::DrawingContext& context) {
  if (fTextRect.width > 0 && fTextRect.height > 0) {
    // A name wider than the plate (the card's outputs carry their box's
    // name, "Pyrrin-1:Analog-AES 1-2") is drawn a size smaller at a time,
    // down to the smallest that still reads; past that its end gives way
    // to an ellipsis, so no glyph is cut by the plate's edge.
    constexpr int kSize = 11;
    constexpr int kSmallestSize = 8;
    int size = kSize;
    UString text = fText;
    auto fits = [&](const UString& t, int s) {
      SetFont(1, s, kNameBlue);
      return MeasureString(t) <= fTextRect.width;
    };
    while (size > kSmallestSize && !fits(text, size)) --size;
    if (!fits(text, size)) {
      std::u16string units(fText.c_str());
      while (!units.empty()) {
        units.pop_back();
        while (!units.empty() && units.back() == u' ') units.pop_back();
        text = UString((units + u"\u2026").c_str());
        if (fits(text, size)) break;
      }
    }
    SetFont(1, kSize, kNameBlue);
    context.SetFont(1, size, kNameBlue);
    context.DrawText(text, 2, fTextRect);
  }
  if (fGlare) context.DrawImage(*fGlare, Point{0, 0});
}

// ------------------------------------------------------------ ChannelNameStereoView

ChannelNameStereoView::ChannelNameStereoView() : fGlare(GetUIImage(kChannelNameGlare)) {
  SetFrameSize(77, 16);
  fField = MakeField(this, *this, Rect{0, 0, 77, 16}, 2);
}

ChannelNameStereoView::~ChannelNameStereoView() {
  for (Value** slot : {&fFirst, &fSecond}) {
    if (*slot) (*slot)->RemoveListener(this);
    *slot = nullptr;
  }
  std::unique_ptr<Orvanta::OSTextEdit> field = std::move(fField);
  field.reset();
}

bool ChannelNameStereoView::SupportsFeature(int feature) { return feature == Orvanta::kFeatureNewBuffer; }

void ChannelNameStereoView::SetChannel(Device* device, uint32_t strip, bool output) {
  fDevice = device;
  fStrip = strip;
  fOutput = output ? 1 : 0;
  fStereo = 0;
  if (device) {
    if (output) {
      // Both channels of an output pair carry the name, as for a stereo
      // input; without these Values a typed output name would be lost.
      fStereo = 1;
      fFirst = device->GetOutputStripValue(strip, 0, kOutputLongName, 0);
      fSecond = device->GetOutputStripValue(strip, 0, kOutputLongName, 1);
    } else {
      Value* pair = device->GetInputStripValue(strip, 0, kInputIsStereoPair, 0);
      fStereo = pair && CurrentPosition(*pair) != 0.0f;
      fFirst = device->GetInputStripValue(strip, 0, kInputLongName, 0);
      fSecond = fStereo ? device->GetInputStripValue(strip, 0, kInputLongName, 1) : nullptr;
    }
    if (fFirst) fFirst->AddListener(this);
    if (fSecond) fSecond->AddListener(this);
  }
  RebuildTexts();
  fField->SetText(fDisplayText);
  fDirty = 0;
  Invalidate();
}

void ChannelNameStereoView::ClearChannel() {
  for (Value** slot : {&fFirst, &fSecond}) {
    if (*slot) (*slot)->RemoveListener(this);
    *slot = nullptr;
  }
  fDevice = nullptr;
  fEditText = UString();
  fDisplayText = UString();
  fField->SetText(UString());
  fDirty = 0;
  Invalidate();
}

void ChannelNameStereoView::RebuildTexts() {
  fEditText = UString();
  fDisplayText = UString();
  if (!fDevice) return;
  if (fOutput) {
    ChannelStripMap::OutputStripName(fDevice, fStrip, 0, 0, fEditText);
    ChannelStripMap::OutputStripName(fDevice, fStrip, 2, 0, fDisplayText);
  } else {
    ChannelStripMap::InputStripName(fDevice, fStrip, 0, 0, fEditText);
    ChannelStripMap::InputStripName(fDevice, fStrip, 2, 0, fDisplayText);
  }
}

void ChannelNameStereoView::CommitEdit() {
  UString text = fField->GetText();
  if (fFirst) fFirst->SetString(text, AsSender(this));
  if (fStereo && fSecond) fSecond->SetString(text, AsSender(this));
  fDirty = 0;
}

void ChannelNameStereoView::NameChanged(Value*) {
  RebuildTexts();
  fDirty = 0;
  Invalidate();
}

void ChannelNameStereoView::TextChanged(Value* value, const UString&) { NameChanged(value); }
void ChannelNameStereoView::PositionChanged(Value* value, float) { NameChanged(value); }

bool ChannelNameStereoView::AcceptInput(Orvanta::OSTextEdit*, const UString&, int, char keyCode) {
  if (!fField) return true;
  fDirty = 1;
  if (keyCode == kReturn) CommitEdit();
  return true;
}

void ChannelNameStereoView::EditingChanged(Orvanta::OSTextEdit*, bool editing) {
  if (!fField) return;
  if (editing) {
    fField->SetText(fEditText);
    return;
  }
  if (fDirty) CommitEdit();
  RebuildTexts();
  fField->SetText(fDisplayText);
  Invalidate();
}

void ChannelNameStereoView::FocusChanged(bool) {
  if (fDirty) CommitEdit();
}

void ChannelNameStereoView::Draw(Orvanta::DrawingContext& context) {
  if (!fEditable) {
    context.SetFont(1, 11, kNameBlue);
    context.DrawText(fDisplayText, 2, Rect{0, 1, 77, 16});
  }
  if (fGlare) context.DrawImage(*fGlare, Point{0, 0});
}

// ------------------------------------------------------------ with the device name

ChannelNameStereoViewWithDeviceName::ChannelNameStereoViewWithDeviceName() {
  fGlare = GetUIImage(kChannelNameDoubleGlare);
  SetFrameSize(81, 29);
  fField->SetFrameOrigin(2, 2);
}

ChannelNameStereoViewWithDeviceName::~ChannelNameStereoViewWithDeviceName() {
  if (fDeviceName) fDeviceName->RemoveListener(this);
  fDeviceName = nullptr;
}

void ChannelNameStereoViewWithDeviceName::SetChannel(Device* device, uint32_t strip, bool output) {
  if (device && !output) {
    fDeviceName = device->GetInputStripValue(strip, 0, kInputDeviceName, 0);
    if (fDeviceName) fDeviceName->AddListener(this);
  }
  ChannelNameStereoView::SetChannel(device, strip, output);
}

void ChannelNameStereoViewWithDeviceName::ClearChannel() {
  if (fDeviceName) fDeviceName->RemoveListener(this);
  fDeviceName = nullptr;
  fDeviceNameText = UString();
  ChannelNameStereoView::ClearChannel();
}

void ChannelNameStereoViewWithDeviceName::RebuildTexts() {
  ChannelNameStereoView::RebuildTexts();
  fDeviceNameText = fDeviceName ? fDeviceName->GetText() : UString();
  const float y = fDeviceNameText.IsEmpty() ? 7.0f : 12.0f;
  fField->SetFrameOrigin(2, y);
  fTextRect = Rect{2, y, 77, 16};
}

void ChannelNameStereoViewWithDeviceName::NameChanged(Value* value) { ChannelNameStereoView::NameChanged(value); }

void ChannelNameStereoViewWithDeviceName::Draw(Orvanta::DrawingContext& context) {
  context.SetFont(1, 11, kNameBlue);
  if (!fEditable) context.DrawText(fDisplayText, 2, fTextRect);
  if (!fDeviceNameText.IsEmpty()) context.DrawText(fDeviceNameText, 2, Rect{2, 2, 77, 16});
  if (fGlare) context.DrawImage(*fGlare, Point{0, 0});
}
