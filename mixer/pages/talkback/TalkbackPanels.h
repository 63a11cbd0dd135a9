// The small panel beside each console page's mixer: the monitor controls
// and, where the interface has them, the talkback and listenback switches;
// the output-level section on the USB interfaces. A panel builds and places
// ready-made controls and binds each to one Value of its Device; the
// controls follow their Values themselves, so a panel has no listener and
// no timer. AttachValues binds (a Value the Device lacks leaves only that
// control unbound; a meter needs both sides), DetachValues releases every
// control; the destructor detaches. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/ui/View.h"

class Device;
class GeneralKnobController;
class SmallKnobController;
class MonitorMenu;
class TalkbackButton;
class ListenbackButton;
class LinkButton;
class TalkbackButtonSmall;
class ListenbackButtonSmall;
class CircleCheckBox;
class YellowButton;
class OutputLevelStereo;
class GeneralButtonController;

class TalkbackUI : public Orvanta::View {
 public:
  explicit TalkbackUI(Device* device) : fDevice(device) {}
  virtual void AttachValues() = 0;
  virtual void DetachValues() = 0;
  Device* GetDevice() const { return fDevice; }

 protected:
  Device* fDevice;
};

// The effects-mixer FireWire interfaces but type 22; the talkback controls
// are shown where the interface has talkback (feature 8) and bound always.
class TalkbackUImk3 : public TalkbackUI {
 public:
  explicit TalkbackUImk3(Device* device);
  ~TalkbackUImk3() override;
  void Draw(Orvanta::DrawingContext& context) override;
  void AttachValues() override;
  void DetachValues() override;

  bool fTalkback = false;
  std::unique_ptr<GeneralKnobController> fMonitorKnob;
  std::unique_ptr<MonitorMenu> fMonitorMenu;
  std::unique_ptr<SmallKnobController> fTalkbackDim;
  std::unique_ptr<TalkbackButton> fTalk;
  std::unique_ptr<LinkButton> fLink;
  std::unique_ptr<ListenbackButton> fListen;
  std::unique_ptr<SmallKnobController> fListenbackDim;
};

// Type 22: three output pairs with level, mute and meter, and an always
// shown talkback section.
class TalkbackUIPlenn16 : public TalkbackUI {
 public:
  explicit TalkbackUIPlenn16(Device* device);
  ~TalkbackUIPlenn16() override;
  void Draw(Orvanta::DrawingContext& context) override;
  void AttachValues() override;
  void DetachValues() override;

  std::unique_ptr<GeneralKnobController> fLevels[3];
  std::unique_ptr<YellowButton> fMutes[3];
  std::unique_ptr<OutputLevelStereo> fMeters[3];
  std::unique_ptr<SmallKnobController> fTalkbackDim;
  std::unique_ptr<TalkbackButtonSmall> fTalk;
  std::unique_ptr<LinkButton> fLink;
  std::unique_ptr<ListenbackButtonSmall> fListen;
  std::unique_ptr<SmallKnobController> fListenbackDim;
};

// The USB interfaces but type 23: the monitor knob, four output levels and
// their follow-the-monitor check boxes joined to it by a bracket.
class TalkbackUIPennaplex : public TalkbackUI {
 public:
  explicit TalkbackUIPennaplex(Device* device);
  ~TalkbackUIPennaplex() override;
  void Draw(Orvanta::DrawingContext& context) override;
  void AttachValues() override;
  void DetachValues() override;

  bool fTalkback = false;
  std::unique_ptr<GeneralKnobController> fMonitorKnob;
  std::unique_ptr<SmallKnobController> fLevels[4];
  std::unique_ptr<CircleCheckBox> fFollows[4];
};

// Type 23: four output pairs with a level knob and a meter each.
class TalkbackUIPennaplexII : public TalkbackUI {
 public:
  explicit TalkbackUIPennaplexII(Device* device);
  ~TalkbackUIPennaplexII() override;
  void Draw(Orvanta::DrawingContext& context) override;
  void AttachValues() override;
  void DetachValues() override;

  std::unique_ptr<GeneralKnobController> fLevels[4];
  std::unique_ptr<OutputLevelStereo> fMeters[4];
};

// The panel the effects-mixer page (usb false) or the USB page (usb true)
// makes for a device.
std::unique_ptr<TalkbackUI> CreateTalkbackUI(Device* device, bool usb);
