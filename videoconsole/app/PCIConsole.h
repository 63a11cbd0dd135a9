// The panel of a PCI card's console window: a page area whose pages are
// chosen by a tab bar at the bottom, the status message between the top
// menus, the signal status in the bottom left corner and the genlock
// status in the bottom right corner. What it shows comes from the card's
// configuration; it keeps only the last tab, in the preferences.
#pragma once

#include <memory>
#include <vector>

#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "video/lib/VideoConfig.h"
#include "videoconsole/app/Console.h"
#include "videoconsole/controls/ViewList.h"

class PCIVideoConfig;

namespace Orvanta {

class MultiView;
class TextLayout;
class Window;

namespace PCIConsole {

// The card's format code (raster in bits 8-11, rate in 12-14) as its key
// ("1080i 29.97", ...); empty for a code it does not name.
UString FormatName(uint32_t code);
// A reference runs the video when their rates agree, or at half its rate
// (25 for 50, 29.97 for 59.94).
bool IsReferenceCompatible(uint32_t reference, uint32_t video);

// The panel itself. (Its controls and pages live in the namespace of the
// same name, which is why the panel is not called PCIConsole itself.)
class FormatMenu;
class InputSrcMenu;

class PCIConsolePanel : public Console, public VideoConfig::Listener, public View {
 public:
  static constexpr int kSetupTab = 0, kPlaybackTab = 1, kPreviewTab = 2, kAudioTab = 3;

  // A centred, wrapped line of status in the largest of 12 to 8 points
  // that fits the panel's height.
  class StatusPanel : public View {
   public:
    StatusPanel(View& parent, float x, float y, float width, float height);
    ~StatusPanel() override;
    void SetText(const UString& text);
    void SetColour(const Color& colour);
    const UString& GetText() const { return fText; }
    const Color& GetColour() const { return fColour; }
    int GetFontSize() const { return fSize; }
    void Draw(DrawingContext& context) override;

   private:
    std::unique_ptr<TextLayout> fLayout;
    UString fText;
    Color fColour;
    int fSize = 12;
  };

  class TabButtonView : public View {
   public:
    class Listener {
     public:
      virtual ~Listener() = default;
      virtual void TabChanged(int index) = 0;
    };
    class Button : public View {
     public:
      Button(TabButtonView& bar, const UString& label, int index);
      void Draw(DrawingContext& context) override;
      void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
      int GetIndex() const { return fIndex; }
      bool IsSelected() const { return fSelected; }
      void SetSelected(bool selected);

     private:
      TabButtonView& fBar;
      UString fLabel;
      int fIndex;
      bool fSelected = false;
    };

    TabButtonView(View& panel, Listener& listener);
    ~TabButtonView() override;
    // A tab at x in the bar and its page.
    void AddTab(const char* key, int index, float x, View* page);
    void SelectTab(int index);
    int GetSelectedTab() const { return fSelected; }
    const std::vector<Button*>& GetButtons() const { return fButtons; }
    View* GetPage(int index) const;

   private:
    Listener& fListener;
    std::unique_ptr<MultiView> fPages;
    std::vector<Button*> fButtons;
    std::vector<int> fPageOf;
    ViewList fOwned;
    int fSelected = -1;
  };

  PCIConsolePanel(Window& window, ConsoleVideoConfigPtr config);
  ~PCIConsolePanel() override;

  // Console
  bool IsDeviceGone() override { return false; }
  ConsoleVideoConfigPtr GetVideoConfig() override { return fConfig; }
  // 16 Setup, 32 Playback, 64 Audio; other values nothing.
  void SelectPage(int page) override;

  // VideoConfig::Listener
  void StatusChanged(unsigned long status) override;
  void ConfigChanged() override;

  void Draw(DrawingContext& context) override;
  void UpdateStatus();

  TabButtonView& GetTabs() const { return *fTabs; }
  FormatMenu& GetFormatMenu() const { return *fFormatMenu; }
  InputSrcMenu& GetInputMenu() const { return *fInputMenu; }
  StatusPanel& GetMessagePanel() const { return *fMessage; }
  StatusPanel& GetSignalPanel() const { return *fSignal; }
  StatusPanel& GetGenlockPanel() const { return *fGenlock; }

 private:
  class TabListener : public TabButtonView::Listener {
   public:
    explicit TabListener(PCIConsolePanel& console) : fConsole(console) {}
    void TabChanged(int) override { fConsole.UpdateStatus(); }

   private:
    PCIConsolePanel& fConsole;
  };
  UString PreferenceGroup() const;

  ConsoleVideoConfigPtr fConfig;
  PCIVideoConfig& fPCI;
  std::unique_ptr<FormatMenu> fFormatMenu;
  std::unique_ptr<InputSrcMenu> fInputMenu;
  TabListener fTabListener{*this};
  std::unique_ptr<TabButtonView> fTabs;
  std::unique_ptr<StatusPanel> fGenlock;
  std::unique_ptr<StatusPanel> fMessage;
  std::unique_ptr<StatusPanel> fSignal;
};

}  // namespace PCIConsole
}  // namespace Orvanta
