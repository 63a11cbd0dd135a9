// The talkback panel of the older interfaces' console (147 x 131): the
// talkback and listenback input menus, the talk, link and listen switches,
// the two dim knobs, and a hot spot that opens the talkback output dialog.
// It feeds the console's LCD with help. The console sets its device before
// each attach. UI thread only.
#pragma once

#include <memory>

#include "framework/ui/View.h"

class Device;
class LCDClient;
class LCDLegacy;
class LinkButtonLegacy;
class ListenbackButton;
class SmallKnobController;
class TalkbackButton;
class TBLBInputMenu;

// The console's command that opens the talkback output dialog (menu 8,
// item 1, "ConfigureTalkbackListenback").
inline constexpr uint32_t kConfigureTalkbackCommand = 0x80001;

class TalkbackUILegacy : public Orvanta::View {
 public:
  explicit TalkbackUILegacy(LCDLegacy* lcd);
  ~TalkbackUILegacy() override;

  void SetDevice(Device* device) { fDevice = device; }
  void AttachValues();
  void DetachValues();
  void RegisterFlyovers();

  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;
  void MouseHover(bool left, const Orvanta::Point& local, int modifiers) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;

  static constexpr Orvanta::Rect kHotSpot{67, 81, 14, 14};

  Device* fDevice = nullptr;
  std::unique_ptr<TBLBInputMenu> fTalkbackInput;
  std::unique_ptr<TBLBInputMenu> fListenbackInput;
  std::unique_ptr<TalkbackButton> fTalk;
  std::unique_ptr<LinkButtonLegacy> fLink;
  std::unique_ptr<ListenbackButton> fListen;
  std::unique_ptr<SmallKnobController> fTalkbackDim;
  std::unique_ptr<SmallKnobController> fListenbackDim;
  std::unique_ptr<LCDClient> fClient;
};
