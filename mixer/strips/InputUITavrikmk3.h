// The input strip of the effects-mixer console (82 x 348): the strip's
// name, FOCUS (makes its channel the console's active channel), the
// MONO/STEREO switch, the phase switch (or the two half switches of a
// pair), the trim (single, the pair's dual trim, or the limiter and
// soft-clip switches), the EQ or dynamics thumbnail, the EQ and DYNAMICS
// enables and the reverb send. Compact height (82 x 64) keeps only the
// name, FOCUS and EQ.
//
// Every binding fetches the strip's Values anew through the Device getters,
// so the view can show any strip number; Unbind leaves every Value. The
// EQ and DYNAMICS enables are dimmed (still usable) on channels the DSP
// cannot run effects on (kFirstIDWInactiveEffects). UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "mixer/strips/ChannelStripUI.h"

namespace Orvanta {
class PngImage;
}
class ChannelGlareOverlay;
class ChannelNameStereoView;
class Device;
class DualTrimController;
class DynamicsSmallUI;
class EQSmallUI;
class GeneralKnobWithStringController;
class GeneralKnobWithStringControllerAndMultiplexor;
class HalfButtonLeft;
class HalfButtonRight;
class MonoStereoButtons;
class TextButtonController;
class TextButtonNumericController;
class Value;

class InputUITavrikmk3 : public ChannelStripUI {
 public:
  InputUITavrikmk3(Orvanta::RequestHandler* next, Device* device);
  ~InputUITavrikmk3() override;

  void SetStrip(uint32_t strip) override;
  void Unbind() override;
  void SelectEQBand(int entry, int modifiers) override;
  void SetEQScale(int index) override;
  void SetConsole(ConsoleUI* console) override { fConsole = console; }
  void SetCompact(bool compact) override;
  void PositionChanged(Value* value, float position) override;
  void Draw(Orvanta::DrawingContext& context) override;

  // The strip's first channel (0xFFFF without one).
  uint32_t FirstChannel() const;
  uint32_t GetStrip() const { return fStrip; }

  ChannelNameStereoView& Name() { return *fName; }
  TextButtonNumericController& Focus() { return *fFocus; }
  MonoStereoButtons& Pairing() { return *fPairing; }
  TextButtonController& Phase() { return *fPhase; }
  HalfButtonLeft& PhaseLeft() { return *fPhaseLeft; }
  HalfButtonRight& PhaseRight() { return *fPhaseRight; }
  GeneralKnobWithStringControllerAndMultiplexor& Trim() { return *fTrim; }
  DualTrimController& StereoTrim() { return *fStereoTrim; }
  TextButtonController& Brakel() { return *fBrakel; }
  TextButtonController& SoftClip() { return *fSoftClip; }
  EQSmallUI& EQThumbnail() { return *fEQThumbnail; }
  DynamicsSmallUI& DynamicsThumbnail() { return *fDynamicsThumbnail; }
  TextButtonController& EQ() { return *fEQ; }
  TextButtonController& Dynamics() { return *fDynamics; }
  // Null on a model without reverb.
  GeneralKnobWithStringController* VerbSend() { return fVerbSend.get(); }
  ChannelGlareOverlay& Glare() { return *fGlare; }

  Device* fDevice;
  Value* fEffectsValue = nullptr;
  uint32_t fStrip = 0;
  int32_t fEQThumbnailBand = 0;
  int32_t fEQThumbnailAltFlag = 1;
  uint8_t fHasEffects = 1;
  uint8_t fCanPair = 1;
  uint8_t fIsStereo = 0;
  uint8_t fShowDynamics = 0;
  uint8_t fCompact = 0;
  uint8_t fNameEditable = 0;
  uint8_t fHasReverb = 0;
  ConsoleUI* fConsole = nullptr;

 private:
  void BindFull();
  void BindCompact();
  void BindFocus(bool requireEffects);
  void BindTrim();
  void UpdateEffectsAvailability();
  void ListenToEffects();
  void ShowThumbnails();
  float SampleRate();

  // In creation order; destroyed in reverse.
  std::unique_ptr<ChannelNameStereoView> fName;
  std::unique_ptr<TextButtonNumericController> fFocus;
  std::unique_ptr<MonoStereoButtons> fPairing;
  std::unique_ptr<TextButtonController> fPhase;
  std::unique_ptr<HalfButtonLeft> fPhaseLeft;
  std::unique_ptr<HalfButtonRight> fPhaseRight;
  std::unique_ptr<GeneralKnobWithStringControllerAndMultiplexor> fTrim;
  std::unique_ptr<DualTrimController> fStereoTrim;
  std::unique_ptr<TextButtonController> fBrakel;
  std::unique_ptr<TextButtonController> fSoftClip;
  std::unique_ptr<EQSmallUI> fEQThumbnail;
  std::unique_ptr<DynamicsSmallUI> fDynamicsThumbnail;
  std::unique_ptr<TextButtonController> fEQ;
  std::unique_ptr<TextButtonController> fDynamics;
  std::unique_ptr<GeneralKnobWithStringController> fVerbSend;
  std::unique_ptr<ChannelGlareOverlay> fGlare;
  Orvanta::PngImage* fWellImage;
};
