// The channel page: the input settings of the console's active input strip
// that are not on the strip itself. By what the interface offers it shows
// the pad and phantom switches (whole, or per side of a stereo pair), the
// reference level (-10 / +4), the stereo section (normal or mid-side,
// swap, width), the limiter (limit, soft clip, lookahead), the talkback and
// listenback source buttons and the reverb send with its pan. A
// MeterDisplay for the same strip stands above the page in the parent view.
//
// Layouts, chosen once from the feature mask (bit 0 limiter, 5 reference
// level, 6 pad, 7 phantom) and the talkback (8) and reverb (4) features:
//   0 pad + reference level, stereo, limiter, talkback, reverb
//   1 pad + phantom, stereo, limiter, talkback, reverb
//   2 pad + phantom, stereo, talkback, reverb
//   3 pad + phantom, stereo on the texture with drawn frames (USB family)
//   4 stereo, limiter, talkback, reverb
//   5 stereo, talkback, reverb
// The page never writes a Value itself; its controls do. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/ui/View.h"

class Device;
class Value;
class ButtonRadioSet;
class GeneralButtonController;
class GeneralKnobController;
class GreenButton;
class HalfButtonLeft;
class HalfButtonRight;
class MeterDisplay;
class TextButtonController;
class TextButtonNumericController;
namespace Orvanta {
class Path;
class PngImage;
}  // namespace Orvanta

class ChannelPageUI : public Orvanta::View {
 public:
  ChannelPageUI(Device* device, Orvanta::View* parent);
  ~ChannelPageUI() override;

  // Binds every control to the input strip's Values, sets enable, dim and
  // visibility states and binds the meter display. Nothing without a Device.
  void SetChannel(uint32_t strip);
  void DetachAll();

  // The meter display goes to p + (29, 20), the page to p + (16, 136).
  void SetFrameOrigin(float x, float y) override;
  void SetFrameOrigin(const Orvanta::Point& origin) override { SetFrameOrigin(origin.x, origin.y); }
  void SetVisible(bool shown) override;
  void Draw(Orvanta::DrawingContext& context) override;

  // The layout's rule, for a feature mask and the talkback and reverb answers.
  static int LayoutFor(uint32_t featureMask, bool talkback, bool reverb);

  int Layout() const { return fLayout; }
  bool IsCompact() const { return fCompact; }
  bool IsStereo() const { return fIsStereo; }
  MeterDisplay* Display() const { return fDisplay.get(); }
  TextButtonController* Pad() const { return fPad.get(); }
  TextButtonController* Phantom() const { return fPhantom.get(); }
  HalfButtonLeft* PadLeft() const { return fPadLeft.get(); }
  HalfButtonRight* PadRight() const { return fPadRight.get(); }
  HalfButtonLeft* PhantomLeft() const { return fPhantomLeft.get(); }
  HalfButtonRight* PhantomRight() const { return fPhantomRight.get(); }
  TextButtonController* Minus10() const { return fMinus10.get(); }
  TextButtonController* Plus4() const { return fPlus4.get(); }
  TextButtonController* Normal() const { return fNormal.get(); }
  TextButtonController* MidSide() const { return fMidSide.get(); }
  GreenButton* Swap() const { return fSwap.get(); }
  GeneralKnobController* Width() const { return fWidth.get(); }
  TextButtonController* Limit() const { return fLimit.get(); }
  TextButtonController* SoftClip() const { return fSoftClip.get(); }
  GreenButton* Lookahead() const { return fLookahead.get(); }
  TextButtonNumericController* Talk() const { return fTalk.get(); }
  TextButtonNumericController* Listen() const { return fListen.get(); }
  GeneralKnobController* Send() const { return fSend.get(); }
  GeneralKnobController* Pan() const { return fPan.get(); }
  // Where the stereo group's label stands (after the layout's move).
  Orvanta::Rect StereoLabelRect() const { return fStereoLabel; }
  // The texts "L - PAD - R" and "L - PHANTOM - R" are drawn now, and where.
  bool DrawsPadSides(Orvanta::Rect* where = nullptr);
  bool DrawsPhantomSides(Orvanta::Rect* where = nullptr);

 private:
  template <class B>
  B* Place(std::unique_ptr<B>& slot, std::unique_ptr<B> made, float x, float y, bool shown = true);
  void BindButton(GeneralButtonController* button, Value* value);
  void BindButton(TextButtonController* button, Value* value);
  void SidePair(uint32_t bits, uint32_t parameter, TextButtonController* whole, GeneralButtonController* left,
                GeneralButtonController* right, bool stereo);
  void DrawLabel(Orvanta::DrawingContext& context, const char* key, const Orvanta::Rect& at);

  uint8_t fCompact = 0;
  Device* fDevice;
  uint32_t fStrip = 0;
  uint8_t fSide = 0;
  uint8_t fIsStereo = 0;
  int32_t fLayout = 5;
  uint8_t fHasLimiter = 0;
  uint8_t fHasPad = 0;
  uint8_t fHasReferenceLevel = 0;
  uint8_t fHasPhantom = 0;
  uint8_t fHasTalkback = 0;
  uint8_t fHasReverb = 0;
  uint8_t fStereoEnabled = 0;
  std::unique_ptr<MeterDisplay> fDisplay;
  Orvanta::PngImage* fBackground = nullptr;
  Orvanta::PngImage* fTexture;
  Orvanta::PngImage* fKnobWell;

  std::unique_ptr<TextButtonController> fPad, fPhantom, fMinus10, fPlus4;
  std::unique_ptr<ButtonRadioSet> fLevelSet;
  std::unique_ptr<HalfButtonLeft> fPadLeft, fPhantomLeft;
  std::unique_ptr<HalfButtonRight> fPadRight, fPhantomRight;
  Orvanta::Rect fPadLabel{17, 6, 35, 10};
  const char* fPadLabelKey = nullptr;
  std::unique_ptr<Orvanta::Path> fPadOutline;

  std::unique_ptr<TextButtonController> fNormal, fMidSide;
  std::unique_ptr<ButtonRadioSet> fModeSet;
  std::unique_ptr<GreenButton> fSwap;
  std::unique_ptr<GeneralKnobController> fWidth;
  Orvanta::Rect fStereoLabel{17, 6, 35, 10}, fModeLabel{17, 30, 24, 10}, fSwapLabel{17, 58, 41, 10};
  std::unique_ptr<Orvanta::Path> fStereoOutline, fLeaders[2];

  std::unique_ptr<TextButtonController> fLimit, fSoftClip;
  std::unique_ptr<GreenButton> fLookahead;
  Orvanta::Rect fOverloadLabel{17, 88, 98, 10}, fLookaheadText{61, 137, 167, 10};

  std::unique_ptr<TextButtonNumericController> fTalk, fListen;
  Orvanta::Rect fTalkbackLabel{17, 168, 43, 10};
  std::unique_ptr<GeneralKnobController> fSend, fPan;
  Orvanta::Rect fReverbLabel{144, 168, 35, 10};
};
