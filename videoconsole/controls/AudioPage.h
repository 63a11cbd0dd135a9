// The PCI console's Audio page: the card's sample rate, the sources of its
// two input banks (Gantrel-SDI), which bank feeds each output, and the
// trims of the analog inputs with their stereo links. Every control follows
// the card's configuration and writes through it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "videoconsole/controls/PCIKnobView.h"
#include "videoconsole/controls/PCIPopupMenuView.h"
#include "videoconsole/controls/ViewList.h"

class PCIVideoConfig;

namespace Orvanta {

class ConsoleSection;

// Sources of an input bank.
inline constexpr uint32_t kInputTRS = 0, kInputAES = 1, kInputHDMI = 2, kInputEmbedded = 3, kInputBNCRCA = 4,
                          kInputNone = 5;

class LabelView : public View {
 public:
  LabelView(View& parent, const char* key, float x, float y);
  void Draw(DrawingContext& context) override;

 private:
  UString fText;
};

class AudioInputBankMenu : public PCIPopupMenuView, public VideoConfig::Listener {
 public:
  AudioInputBankMenu(View& parent, const char* label, uint32_t bank, PCIVideoConfig& config);
  ~AudioInputBankMenu() override;
  void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) override;
  void ConfigChanged() override;
  UString GetCheckedItemText() override;
  int GetFontIndex() override;
  // Whether the item of the source can be chosen now.
  bool IsItemEnabled(uint32_t source) const;

 private:
  void Refresh();
  bool EmbeddedAvailable();
  PCIVideoConfig& fConfig;
  uint32_t fBank;
};

class OutputBankSelectorView : public View {
 public:
  class Button : public View {
   public:
    Button(OutputBankSelectorView& selector, uint32_t value, const char* caption, const std::string& help,
           int row, int column, int font);
    void Draw(DrawingContext& context) override;
    bool SupportsFeature(int feature) override;
    void SetSelected(bool selected);
    void SetStereo(bool stereo, const char* caption);
    void SetButtonEnabled(bool enabled);
    bool IsSelected() const { return fSelected; }
    uint32_t GetValue() const { return fValue; }
    const UString& GetCaption() const { return fCaption; }

   private:
    void UpdateTip();
    uint32_t fValue;
    UString fCaption;
    std::string fHelp;
    int fImageOff, fImageOn;
    int fFont;
    Point fTextOffset;
    bool fSelected = false, fStereo = false, fEnabled = true;
  };

  OutputBankSelectorView(View& parent, const char* label, int row, bool stereo, float x, float y);
  ~OutputBankSelectorView() override;
  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Point& local, int modifiers) override;
  void MouseUp(int modifiers) override;
  virtual void SelectionChanged(uint32_t value);

  void SetSelection(uint32_t value);
  uint32_t GetSelection() const { return fSelection; }
  void SetStereo(bool stereo);
  bool IsStereo() const { return fStereo; }
  Button& GetButton(int index) const { return *fButtons[static_cast<size_t>(index)]; }

 protected:
  std::vector<Button*> fButtons;

 private:
  void HitTest(const Point& local);
  ViewList fOwned;
  UString fLabel;
  uint32_t fSelection = 1, fPending = 1;
  bool fPressed = false, fInside = false, fStereo = false;
};

class AudioOutputBankControl : public OutputBankSelectorView, public VideoConfig::Listener {
 public:
  AudioOutputBankControl(View& parent, const char* label, int row, uint32_t bit, float y, bool stereo,
                         PCIVideoConfig& config);
  ~AudioOutputBankControl() override;
  void SelectionChanged(uint32_t value) override;
  void ConfigChanged() override;
  void SetControlEnabled(bool enabled);

 private:
  PCIVideoConfig& fConfig;
  uint32_t fBit;
  std::string fHelp;
  bool fEnabled = true;
};

class TrimKnobPairView;

class AudioTrimKnobBtn : public PCIKnobView, public VideoConfig::Listener {
 public:
  AudioTrimKnobBtn(TrimKnobPairView& pair, uint32_t source, uint32_t channel, float x, float y,
                   PCIVideoConfig& config);
  ~AudioTrimKnobBtn() override;
  UString FormatValue(float value) override;
  void ValueChanged(float value) override;
  void ConfigChanged() override;

 private:
  TrimKnobPairView& fPair;
  PCIVideoConfig& fConfig;
  uint32_t fSource, fChannel;
};

class PairButtonView : public View {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void Toggled(PairButtonView& button) = 0;
  };
  PairButtonView(View& parent, Listener& listener, float x, float y);
  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  bool IsLinked() const { return fLinked; }
  void SetLinked(bool linked);

 private:
  Listener& fListener;
  bool fLinked = false;
};

class TrimKnobPairView : public View, public VideoConfig::Listener, public PairButtonView::Listener {
 public:
  TrimKnobPairView(View& page, uint32_t source, uint32_t channel, float x, float y, PCIVideoConfig& config);
  ~TrimKnobPairView() override;
  void ConfigChanged() override;
  void Toggled(PairButtonView& button) override;
  // A knob's trim, and its partner's when the pair is linked.
  void SetTrim(uint32_t channel, int value);
  AudioTrimKnobBtn& Left() const { return *fLeft; }
  AudioTrimKnobBtn& Right() const { return *fRight; }
  PairButtonView& Pair() const { return *fPairButton; }

 private:
  void Refresh();
  PCIVideoConfig& fConfig;
  uint32_t fSource, fChannel;
  AudioTrimKnobBtn* fLeft;
  AudioTrimKnobBtn* fRight;
  PairButtonView* fPairButton;
  ViewList fOwned;
};

class TrimKnobBackgroundView : public View, public VideoConfig::Listener {
 public:
  TrimKnobBackgroundView(View& page, float x, float y, PCIVideoConfig& config);
  ~TrimKnobBackgroundView() override;
  void ConfigChanged() override;
  void Draw(DrawingContext& context) override;

 private:
  PCIVideoConfig& fConfig;
  UString fTitle;
};

class AudioPage : public View, public ViewList {
 public:
  explicit AudioPage(VideoConfigPtr config);
  ~AudioPage() override;

  std::vector<AudioInputBankMenu*> fBankMenus;
  std::vector<AudioOutputBankControl*> fOutputs;
  std::vector<TrimKnobPairView*> fTrims;
  TrimKnobBackgroundView* fTrimBackground = nullptr;

 private:
  struct OutputRow {
    const char* label;
    int row;
    uint32_t bit;
    float y;
    bool stereo;
  };
  // The "Outputs" label and a selector a row, in the section.
  void AddOutputs(ConsoleSection& section, PCIVideoConfig& config, std::initializer_list<OutputRow> rows);
  VideoConfigPtr fConfig;
};

}  // namespace Orvanta
