// The FireWire console's page selector: a round dial of six sectors, one
// per page, with the arrow knob in its middle. A click on a sector, or the
// knob released near it, shows that page in the page area (a MultiView
// beside the dial), lights the sector and tells the listener.
#pragma once

#include <memory>

#include "framework/ui/Geometry.h"
#include "framework/ui/Path.h"
#include "framework/ui/View.h"
#include "video/lib/VideoConfigPtr.h"

namespace Orvanta {

class ArrowKnobView;
class MultiView;

class TabButtonView : public View {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void PageSelected(int index) = 0;
  };

  static constexpr int kPageCount = 6;
  static constexpr float kSize = 185;
  // The dial answers clicks within this radius of its centre.
  static constexpr float kClickRadius = 90;
  static constexpr float kSectorRadius = 95;
  static constexpr Point kKnobPosition{62, 61};

  // The page area and the dial go into the parent; the pages are appended
  // to the page area (AddPage) and the owner then selects the first page
  // to show.
  TabButtonView(View& parent, Listener* listener, const Point& position, const Rect& pageArea, VideoConfigPtr config);
  ~TabButtonView() override;

  // Appends a page to the page area (which owns it from then on); the
  // first page shows, the others are hidden until selected.
  int AddPage(View* page);
  MultiView& GetPages() { return *fPages; }
  ArrowKnobView& GetKnob() { return *fKnob; }
  const VideoConfigPtr& GetVideoConfig() const { return fConfig; }

  // An index past the last page is ignored.
  void SelectPage(int index);
  int GetSelectedPage() const { return fSelected; }
  // The lit sector's outline, empty before the first selection.
  const Path& GetLitSector() const { return fLitSector; }
  bool IsPressed() const { return fPressed; }

  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MouseUp(int modifiers) override;

 private:
  Listener* fListener;
  std::unique_ptr<MultiView> fPages;
  std::unique_ptr<ArrowKnobView> fKnob;
  Path fLitSector;
  int fSelected = 0;
  bool fPressed = false;
  VideoConfigPtr fConfig;
};

}  // namespace Orvanta
