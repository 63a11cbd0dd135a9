// The output strip of the effects-mixer console (82 x 348): the output's
// name, FOCUS (an output's I/O id is 0xFF00 plus its channel), the SOURCE
// menu of the models that route mixes freely, the EQ or dynamics
// thumbnail, the EQ and DYNAMICS enables, the reverb send and return and
// the TALK, LISTEN and MONITOR switches of the models that have them. With
// the SOURCE menu everything from the thumbnails down sits 50 px lower.
// Compact height (82 x 64) keeps the name, FOCUS and EQ; the name well is
// then drawn in its top 18 pixels only. UI thread only.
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
class DynamicsSmallUI;
class EQSmallUI;
class GeneralKnobWithStringController;
class MixAssignMenuOneToMany;
class TextButtonController;
class TextButtonNumericController;
class TextView;
class Value;

class OutputUITavrikmk3 : public ChannelStripUI {
 public:
  OutputUITavrikmk3(Orvanta::RequestHandler* next, Device* device);
  ~OutputUITavrikmk3() override;

  void SetStrip(uint32_t strip) override;
  void Unbind() override;
  void SelectEQBand(int entry, int modifiers) override;
  void SetEQScale(int index) override;
  void SetConsole(ConsoleUI* console) override { fConsole = console; }
  void SetCompact(bool compact) override;
  void PositionChanged(Value* value, float position) override;
  void Draw(Orvanta::DrawingContext& context) override;

  // The strip's first output channel (0xFFFF without one).
  uint32_t FirstChannel() const;
  uint32_t GetStrip() const { return fStrip; }

  ChannelNameStereoView& Name() { return *fName; }
  TextButtonNumericController& Focus() { return *fFocus; }
  // The optional controls are null on models without them.
  TextView* SourceLabel() { return fSourceLabel.get(); }
  MixAssignMenuOneToMany* SourceMenu() { return fSourceMenu.get(); }
  EQSmallUI& EQThumbnail() { return *fEQThumbnail; }
  DynamicsSmallUI& DynamicsThumbnail() { return *fDynamicsThumbnail; }
  TextButtonController& EQ() { return *fEQ; }
  TextButtonController& Dynamics() { return *fDynamics; }
  GeneralKnobWithStringController* VerbSend() { return fVerbSend.get(); }
  GeneralKnobWithStringController* VerbReturn() { return fVerbReturn.get(); }
  TextButtonController* Talk() { return fTalk.get(); }
  TextButtonController* Listen() { return fListen.get(); }
  TextButtonController* Monitor() { return fMonitor.get(); }
  ChannelGlareOverlay& Glare() { return *fGlare; }

  Device* fDevice;
  Value* fEffectsValue = nullptr;
  Value* fSplitPointValue = nullptr;
  ConsoleUI* fConsole = nullptr;
  uint32_t fStrip = 0;
  int32_t fEQThumbnailBand = 0;
  int32_t fEQThumbnailAltFlag = 1;
  uint8_t fShowDynamics = 0;
  uint8_t fCompact = 0;
  uint8_t fHasMonitor = 0;
  uint8_t fHasTalkback = 0;
  uint8_t fHasReverb = 0;
  uint8_t fHasSourceMenu = 0;
  uint8_t fNameEditable = 0;

 private:
  void BindFull();
  void BindCompact();
  void BindFocus();
  void ListenToEffects();
  void UpdateEffectsAvailability();
  void ShowThumbnails();
  float SampleRate();

  // The kept points of the controls that move with the SOURCE menu.
  float fEQButtonY;

  std::unique_ptr<ChannelNameStereoView> fName;
  std::unique_ptr<TextButtonNumericController> fFocus;
  std::unique_ptr<TextView> fSourceLabel;
  std::unique_ptr<MixAssignMenuOneToMany> fSourceMenu;
  std::unique_ptr<EQSmallUI> fEQThumbnail;
  std::unique_ptr<DynamicsSmallUI> fDynamicsThumbnail;
  std::unique_ptr<TextButtonController> fEQ;
  std::unique_ptr<TextButtonController> fDynamics;
  std::unique_ptr<GeneralKnobWithStringController> fVerbSend;
  std::unique_ptr<GeneralKnobWithStringController> fVerbReturn;
  std::unique_ptr<TextButtonController> fTalk;
  std::unique_ptr<TextButtonController> fListen;
  std::unique_ptr<TextButtonController> fMonitor;
  std::unique_ptr<ChannelGlareOverlay> fGlare;
  Orvanta::PngImage* fWellImage;
};
