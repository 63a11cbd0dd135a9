// The tab strip of a device window: tabs centred along the top of the tab
// window's background, each showing its page in the recess at (5, 40)
// while selected. A click on a tab selects it. The control owns its tabs;
// the window owns the pages.
#pragma once

#include <memory>
#include <vector>

#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "midiconsole/console/SimpleMessageProvider.h"

namespace Orvanta {

class TabControl : public View, public SimpleMessageListener {
 public:
  class Tab : public View, public SimpleMessageProvider {
   public:
    ~Tab() override;
    // Stores the title and the page; the title's width (font 3, size 14,
    // rounded up) + 16 wide, as high as "tabuponl".
    void Setup(const UString& title, View* page);
    // Redraws, and shows the page while selected, when a flag changes;
    // answers whether one did.
    bool SetFlags(bool selected, bool first, bool last);
    bool IsSelected() const { return fSelected; }
    bool IsFirst() const { return fFirst; }
    bool IsLast() const { return fLast; }
    View* GetPage() const { return fPage; }
    const UString& GetTitle() const { return fTitle; }

    void Draw(DrawingContext& context) override;
    void MouseDown(const Point& local, int modifiers, bool doubleClick) override;

   private:
    View* fPage = nullptr;
    UString fTitle;
    bool fSelected = false;
    bool fFirst = false;
    bool fLast = false;
  };

  static constexpr float kPageX = 5;
  static constexpr float kPageY = 40;
  static constexpr float kPageWidth = 467;
  static constexpr float kPageHeight = 309;
  static constexpr float kTabY = 8;

  ~TabControl() override;
  // Sizes the control to "tabwndbackground" and shows it.
  void Init();
  // Adds a tab for the page (placed in the recess and hidden) and lays the
  // tabs out again; answers the x after the last tab.
  float AddTab(View* page, const UString& title);
  // Selects the tab; selecting the selected tab again changes nothing. An
  // index past the tabs is ignored.
  void SelectTab(int index);
  int GetSelectedIndex() const { return fSelected; }
  int GetTabCount() const { return static_cast<int>(fTabs.size()); }
  Tab& GetTab(int index) { return *fTabs[static_cast<size_t>(index)]; }

  void MessageReceived(const void* sender, uint32_t message) override;
  void Draw(DrawingContext& context) override;

 private:
  float LayOutTabs();

  std::vector<std::unique_ptr<Tab>> fTabs;
  int fSelected = 0;
};

}  // namespace Orvanta
