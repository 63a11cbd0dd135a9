// The name plates of the console's channel strips and buses: a name text
// Value shown in light blue under a glass glare and, where the name may be
// edited, a one-line text field in the plate for typing the new name in
// place. An edit in progress is committed, not lost, when the focus moves
// away.
//
//   ChannelNameView       77 x 16, centred field, "ChannelNameGlare"
//   BusNameLegacyView     80 x 18, field at (6, 3) 73 x 13, left-aligned
//   ChannelNameStaticView 77 x 16 (style 0) or 86 x 14 "ChannelNameWideGlare" (style 1)
//   ChannelNameStereoView 77 x 16, a strip's name written to both channels of a pair
//   ChannelNameStereoViewWithDeviceName  81 x 29, the device's name above the strip's
//
// An output strip's plate binds the strip's kOutputLongName Values and
// commits a typed name to them, as input plates do for kInputLongName.
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/UString.h"
#include "framework/text/OSTextEditViewClient.h"
#include "framework/ui/View.h"
#include "mixer/model/values/UIControl.h"

namespace Orvanta {
class OSTextEdit;
class PngImage;
}
class Device;
class Value;

class ChannelNameViewBase : public UIControl, public Orvanta::View, public Orvanta::OSTextEditViewClient {
 public:
  ~ChannelNameViewBase() override;
  void SetValue(Value* value);
  void ClearValue();
  void CommitEdit();
  void TextChanged(Value* value, const UString& text) override;
  void PositionChanged(Value* value, float position) override;
  bool AcceptInput(Orvanta::OSTextEdit* field, const UString& text, int modifiers, char keyCode) override;
  void EditingChanged(Orvanta::OSTextEdit* field, bool editing) override;
  void FocusChanged(bool focused) override;
  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;

  Orvanta::OSTextEdit& Field() { return *fField; }
  Value* GetValue() const { return fValue; }
  bool IsDirty() const { return fDirty != 0; }

 protected:
  ChannelNameViewBase(float width, float height, const Orvanta::Rect& field, int alignment, float glareX,
                      float glareY);

  std::unique_ptr<Orvanta::OSTextEdit> fField;
  Value* fValue = nullptr;
  uint8_t fDirty = 0;
  Orvanta::PngImage* fGlare;
  float fGlareX;
  float fGlareY;
};

class ChannelNameView : public ChannelNameViewBase {
 public:
  ChannelNameView();
};

class BusNameLegacyView : public ChannelNameViewBase {
 public:
  BusNameLegacyView();
};

class ChannelNameStaticView : public UIControl, public Orvanta::View {
 public:
  ChannelNameStaticView();
  ~ChannelNameStaticView() override;
  void SetValue(Value* value);
  void ClearValue();
  // 0 normal, 1 wide.
  void SetStyle(int style);
  void TextChanged(Value* value, const UString& text) override;
  void PositionChanged(Value* value, float position) override;
  void Draw(Orvanta::DrawingContext& context) override;
  const UString& GetText() const { return fText; }
  int GetStyle() const { return fStyle; }
  Orvanta::PngImage* GetGlare() const { return fGlare; }

 private:
  Value* fValue = nullptr;
  UString fText;
  int fStyle = 0;
  Orvanta::Rect fTextRect;
  Orvanta::PngImage* fGlare;
};

class ChannelNameStereoView : public UIControl, public Orvanta::View, public Orvanta::OSTextEditViewClient {
 public:
  ChannelNameStereoView();
  ~ChannelNameStereoView() override;

  virtual void SetChannel(Device* device, uint32_t strip, bool output);
  virtual void ClearChannel();
  virtual void RebuildTexts();
  void CommitEdit();
  virtual void NameChanged(Value* value);

  void TextChanged(Value* value, const UString& text) override;
  void PositionChanged(Value* value, float position) override;
  bool AcceptInput(Orvanta::OSTextEdit* field, const UString& text, int modifiers, char keyCode) override;
  void EditingChanged(Orvanta::OSTextEdit* field, bool editing) override;
  void FocusChanged(bool focused) override;
  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;

  Orvanta::OSTextEdit& Field() { return *fField; }

  Device* fDevice = nullptr;
  Value* fFirst = nullptr;
  Value* fSecond = nullptr;
  uint32_t fStrip = 0;
  uint8_t fOutput = 0;
  uint8_t fStereo = 0;
  uint8_t fEditable = 1;
  UString fEditText;
  UString fDisplayText;
  uint8_t fDirty = 0;

 protected:
  std::unique_ptr<Orvanta::OSTextEdit> fField;
  Orvanta::PngImage* fGlare;
};

class ChannelNameStereoViewWithDeviceName : public ChannelNameStereoView {
 public:
  ChannelNameStereoViewWithDeviceName();
  ~ChannelNameStereoViewWithDeviceName() override;
  void SetChannel(Device* device, uint32_t strip, bool output) override;
  void ClearChannel() override;
  void RebuildTexts() override;
  void NameChanged(Value* value) override;
  void Draw(Orvanta::DrawingContext& context) override;

  Value* fDeviceName = nullptr;
  UString fDeviceNameText;
  Orvanta::Rect fTextRect{2, 7, 77, 16};
};
