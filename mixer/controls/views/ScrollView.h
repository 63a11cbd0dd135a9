// A scroll view: a larger content view shown through a clipping container,
// with a horizontal and a vertical gray scroll bar that appear only when the
// content does not fit. The content is moved by giving it a negative origin
// inside the container and is told which part of it is visible. With a
// maximum of 10 and a page of 2, an arrow or a wheel step moves a tenth of
// the scrollable extent, a click beside the thumb two tenths. UI thread only.
#pragma once

#include <cstdint>

#include "framework/ui/View.h"
#include "mixer/controls/views/ScrollBars.h"

class ScrollView : public Orvanta::View, public ScrollBar::Client {
 public:
  // What a scroll view shows.
  class Scrollable : public Orvanta::View {
   public:
    virtual void SetScrollView(ScrollView* scrollView) = 0;
    virtual Orvanta::Size GetContentSize() = 0;
    virtual void SetContentSize(const Orvanta::Size& size) = 0;
    virtual void SetVisibleRect(float x, float y, float width, float height) = 0;
  };

  static constexpr uint32_t kBarMaximum = 10;
  static constexpr uint32_t kBarPage = 2;

  ScrollView();
  ~ScrollView() override;

  void SetScrollable(Scrollable* content);
  void Resize(float width, float height);
  // The content tells its new size; answers the visible rectangle (empty for
  // a view that is not the content).
  Orvanta::Rect ContentSizeChanged(Scrollable* scrollable, float width, float height);
  void Relayout();
  Orvanta::Rect VisibleRect();

  void ScrollBarValueChanged(ScrollBar* bar, uint32_t value) override;
  void ScrollBarTracking(ScrollBar* bar, double fraction) override;

  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;
  void ScrollWheel(const Orvanta::Point& local, int modifiers, int deltaX, int deltaY) override;

  Scrollable* GetContent() const { return fContent; }
  ScrollBarGrayTogetherButtons* HorizontalBar() const { return fHorizontal; }
  ScrollBarGrayTogetherButtons* VerticalBar() const { return fVertical; }
  Orvanta::View& Container() { return *fContainer; }
  bool HorizontalShown() const { return fHorizontal && fHorizontalShown; }
  bool VerticalShown() const { return fVertical && fVerticalShown; }

 private:
  // The layout of a frame size; `resize` also gives the content its size
  // through SetContentSize and tells it the visible part.
  void Layout(float width, float height, bool resize);
  // Moves the content for a bar at a fraction of its scrollable extent.
  void ScrollTo(ScrollBar* bar, double fraction);
  void DeleteBars();

  Scrollable* fContent = nullptr;
  Orvanta::View* fContainer;
  ScrollBarGrayTogetherButtons* fHorizontal = nullptr;
  ScrollBarGrayTogetherButtons* fVertical = nullptr;
  bool fHorizontalShown = false;
  bool fVerticalShown = false;
};
