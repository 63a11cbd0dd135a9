// The talkback output dialog of the older interfaces' console: a fading
// popup listing every output strip with the name of the mix that feeds it
// and two check boxes, whether talkback (kTalkbackOutput) and listenback
// (kListenbackOutput) reach it. Eight rows show at a time; a white scroll
// bar moves the list by whole rows. "Done", Enter and Escape close it.
// Output and mix names update in place; a mix routed to another output
// rebuilds the rows. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/ScrollBars.h"
#include "mixer/model/values/UIControl.h"
#include "mixer/pages/popups/PopupWindow.h"

class Device;
class TBOutputEnableCheckBox;
class Value;
class WhiteScrollBarOld;

// "TBButton", 61 x 24, labelled "Done".
class OSButtonPopupDone : public OSButton {
 public:
  OSButtonPopupDone();
  ~OSButtonPopupDone() override;
};

class TalkbackOutput : public Orvanta::View, public UIControl {
 public:
  TalkbackOutput();
  ~TalkbackOutput() override;

  void SetOutput(Device* device, uint32_t n);
  // Leaves the two name Values.
  void DetachNames();
  void Draw(Orvanta::DrawingContext& context) override;
  void TextChanged(Value* value, const UString& text) override;
  void PositionChanged(Value* value, float position) override;

  Value* fOutputNameValue = nullptr;
  Value* fMixNameValue = nullptr;
  UString fOutputName;
  UString fMixName;
  std::unique_ptr<TBOutputEnableCheckBox> fTalkback;
  std::unique_ptr<TBOutputEnableCheckBox> fListenback;
};

class TalkbackDialog : public PopupWindow,
                       public PopupWindowFader,
                       public OSButtonClient,
                       public ScrollBarClientOld,
                       public UIControl {
 public:
  static constexpr int kWatchedMixes = 48;
  static constexpr int kVisibleRows = 8;
  static constexpr float kRowPitch = 18;

  // A plain view: the clip view and the list it scrolls.
  class TalkbackbackDialogView : public Orvanta::View {
   public:
    bool SupportsFeature(int feature) override { return feature == Orvanta::kFeatureNewBuffer; }
  };

  TalkbackDialog(Orvanta::View* host, PopupWindowClient* client);
  ~TalkbackDialog() override;

  // The console's binding, in order: DetachFromMixes, ClearOutputList,
  // SetDevice, and with a device BuildOutputList and AttachToMixes.
  void Bind(Device* device);
  void SetDevice(Device* device) { fDevice = device; }
  void BuildOutputList();
  void ClearOutputList();
  void AttachToMixes();
  void DetachFromMixes();

  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;
  bool KeyDown(const UString& text, int modifiers, char keyCode) override;
  void ButtonClicked(OSButton* button, int modifiers) override;
  void ScrollBarValueChanged(ScrollBarBaseOld* bar, uint32_t value) override;
  void ScrollBarTracking(ScrollBarBaseOld* bar, double fraction) override;
  void PositionChanged(Value* value, float position) override;
  void TextChanged(Value*, const UString&) override {}

  size_t RowCount() const { return fRows.size(); }
  TalkbackOutput& Row(size_t n) { return *fRows[n]; }
  WhiteScrollBarOld& ScrollBar() { return *fScrollBar; }
  OSButtonPopupDone& DoneButton() { return *fDone; }
  Orvanta::View& ListView() { return fList; }
  Orvanta::View& ClipView() { return fClip; }

 private:
  void Close();

  Value* fWatched[kWatchedMixes] = {};
  Device* fDevice = nullptr;
  PopupWindowClient* fClient;
  std::vector<std::unique_ptr<TalkbackOutput>> fRows;
  std::unique_ptr<WhiteScrollBarOld> fScrollBar;
  std::unique_ptr<OSButtonPopupDone> fDone;
  TalkbackbackDialogView fClip;
  TalkbackbackDialogView fList;
  Orvanta::PngImage* fWindowImage;
  Orvanta::PngImage* fListBoxImage;
};
