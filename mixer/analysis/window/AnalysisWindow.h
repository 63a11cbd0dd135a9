// The common frame of the analysis windows (oscilloscope, XY scope, phase,
// spectral, tuner): the content view of one device's analysis window.
//
// What it does for every window:
//  - opens as a subview of the window's content parent at least
//    minWidth x minHeight, on the scope background with the grow box in the
//    lower right corner (15 x 15);
//  - owns the panel's small views (Own, Label, Field, Box) and lets go of
//    them, last made first, in ReleaseOwnedViews (fields lose their client
//    first, so no edit reaches a window being destroyed);
//  - closes by the close command (menu 2, item 2) through the owner;
//  - resizes by the grow box: MouseDown grabs it, MouseDragged asks
//    SetWindowSize for the new size, kept square by the window's GrowRule,
//    MouseUp lets go;
//  - keeps the channel-name pair (the active pair or the scope sources) on
//    two labels, fChannelNames, and names the values whose change moves
//    that pair (IsChannelDependency);
//  - draws the background (DrawBackground) and the grow box.
//
// A window sets fGrowRule and fChannelNames in its constructor, implements
// SetWindowSize, calls ReleaseOwnedViews and ReleaseChannelNames in its
// destructor, and overrides any handler whose behaviour is its own.
// UI thread only.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "framework/app/MenuItemSelectedListener.h"
#include "framework/app/RequestHandler.h"
#include "framework/ui/Path.h"
#include "framework/ui/View.h"
#include "mixer/analysis/views/AnalysisToolsChannelNameDependencyList.h"
#include "mixer/controls/fields/NumericField.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/model/values/UIControl.h"

class Device;
class ScopeStatusNotification;
class TextView;
class Value;
class VCEQAnalysisControllerClient;
class WindowManagerClient;

// The panel of a window's controls; draws the groups' black outlines.
class AnalysisControlPanel : public Orvanta::View {
 public:
  void Draw(Orvanta::DrawingContext& context) override;
  std::vector<std::unique_ptr<Orvanta::Path>> fOutlines;
};

class AnalysisWindow : public UIControl,
                       public ButtonView::Client,
                       public NumericFieldClient,
                       public Orvanta::RequestHandler,
                       public Orvanta::View,
                       public Orvanta::MenuItemSelectedListener {
 public:
  // The framework's Shift bit in a modifier word.
  static constexpr int kShiftModifier = 0x200;

  // A small check box of the panel ("TBCheckBox", six 10-pixel states).
  class CheckBox : public ButtonView {
   public:
    CheckBox();
    void Draw(Orvanta::DrawingContext& context) override;
    bool IsOn() const { return fState == 1 || fState == 3 || fState == 5; }
    Orvanta::PngImage* fImage;
  };

  // How the grow box keeps the plot square: the window's size less the
  // margins around the plot is made a square of the larger side (cut to
  // whole pixels with wholeSide).
  struct GrowRule {
    enum Square { kFree, kSquareUnlessShift, kSquareWithShift };
    Square square = kFree;
    float marginX = 0, marginY = 0;
    bool wholeSide = false;
  };

  AnalysisWindow(Orvanta::RequestHandler* chainParent, Orvanta::View* parentView, Device* device,
                 WindowManagerClient* owner, VCEQAnalysisControllerClient* controller, float width, float height,
                 float minWidth, float minHeight);
  ~AnalysisWindow() override;

  // The window's new size (each side at least its minimum; ignored when not
  // finite); tells the owner.
  virtual void SetWindowSize(float width, float height) = 0;

  // The channel names follow the bound values' labels.
  void TextChanged(Value* value, const UString& text) override;
  bool CanHandle(const Orvanta::CommandRecord& command) override;
  bool HandleCommand(const Orvanta::CommandRecord& command) override;
  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;
  // Takes the space bar (the pause key).
  bool KeyDown(const UString& text, int modifiers, char keyCode) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Orvanta::Point& local, int modifiers) override;
  void MouseUp(int modifiers) override;

  // The analysis windows' background: the picture as a 3 x 3 grid of
  // cells, corners at the corners, edges and centre repeated.
  static void DrawBackground(Orvanta::DrawingContext& context, Orvanta::PngImage* background, float w, float h);

 protected:
  template <class V>
  V* Own(std::unique_ptr<V> view, Orvanta::View& parent, float x, float y) {
    V* raw = view.get();
    parent.AddSubView(*raw, x, y);
    raw->SetVisible(true);
    fOwned.push_back(std::move(view));
    return raw;
  }
  // The audio notice over the covered plot, added to this window hidden:
  // it shows itself once it finds the device without analysis audio.
  ScopeStatusNotification* OwnNotice(Orvanta::View& covered);
  // A small black label with the localized text of key (empty without one).
  TextView* Label(Orvanta::View& parent, const char* key, float x, float y);
  // A 50 x 12 number field on the panel's dark blue, this window its client.
  NumericTextEditField* Field(Orvanta::View& parent, float x, float y);
  CheckBox* Box(Orvanta::View& parent, float x, float y);
  void ReleaseOwnedViews();
  // labels[i], made on first use: a black 11-point tick label of width x 14
  // with the text alignment given.
  TextView* AxisLabel(std::vector<TextView*>& labels, size_t i, float width, int alignment);
  // Makes field the axes' brightness: 0 to 1 in percent, 1 by default.
  static NumericTextEditField* AsBrightnessField(NumericTextEditField* field);
  // Mode 0 shows an axis's zoom and position fields, mode 1 its range's
  // ends, first at the zoom's place; the captions read "Zoom" and "Pos",
  // or the ends' names: "Min" and "Max" across, "Max" and "Min" up.
  static void ShowRangeMode(int mode, bool vertical, TextView* caption1, TextView* caption2,
                            NumericTextEditField* zoom, NumericTextEditField* position, NumericTextEditField* first,
                            NumericTextEditField* second);

  // Grabs the grow box when local lies in the size x size corner.
  void GrabGrowBox(const Orvanta::Point& local, float width, float height);
  // Pops up the menu whose button this is (on the pressed state 3); true
  // when one of menus owns the button.
  template <class Menu>
  static bool PopUpMenuOf(ButtonView* button, int32_t newState, std::initializer_list<Menu*> menus) {
    for (Menu* menu : menus)
      if (menu && menu->Owns(button)) {
        if (newState == 3) menu->PopUpAtButton();
        return true;
      }
    return false;
  }

  // Binds the channel-name pair and shows its labels on fChannelNames.
  void BindChannelNames();
  void ReleaseChannelNames();
  // A value whose change moves the channel-name pair.
  bool IsChannelDependency(Value* value) const;
  // The panel's group outlines: group g from fTitles[g] to the bottom of
  // fLastControls[g], the first one as a tab around tab (when there is one).
  void FrameGroups(AnalysisControlPanel& panel, Orvanta::View* tab);

  Device* fDevice;
  WindowManagerClient* fOwner;
  VCEQAnalysisControllerClient* fController;
  AnalysisToolsChannelNameDependencyList fDependencies;
  Value* fChannelValues[2] = {};
  TextView* fChannelNames[2] = {};
  std::vector<std::unique_ptr<Orvanta::View>> fOwned;
  TextView* fTitles[4] = {};
  Orvanta::View* fLastControls[4] = {};
  GrowRule fGrowRule;
  float fWidth, fHeight;
  bool fResizing = false;
  Orvanta::Point fGrabOffset;
  Orvanta::PngImage* fGrowBox;
  Orvanta::PngImage* fBackground;
};
