// The console's image scroll bars, two families, each with two arrow
// buttons that repeat while held and a thumb that can be dragged or paged.
//
//   ScrollBar (ScrollBarGray, ScrollBarGrayTogetherButtons)
//       tracks a document (visible extent, total extent, offset), sizes its
//       thumb from the visible fraction and reports thumb drags live (the
//       scroll view's bars)
//   ScrollBarBaseOld (ScrollBarOld, WhiteScrollBarOld)
//       a fixed-size thumb and an integer value only (the channel-strip
//       scroller, the talkback panel)
//
// An arrow steps once when pressed, again after 0.5 s and then every 0.1 s
// while the pointer stays on it; a press beside the thumb pages every 0.5 s
// until the thumb passes the pointer. The owner writes fMaximum and fPage
// directly. A bar whose thumb has no room to move (travel 0) never divides
// by it. UI thread only.
#pragma once

#include <cstdint>

#include "framework/app/Timer.h"
#include "framework/ui/View.h"
#include "mixer/controls/views/ButtonView.h"

namespace Orvanta {
class PngImage;
}

// The arrows' repeat after the first one: the single-precision 0.1 s.
inline constexpr double kArrowRepeatInterval = static_cast<double>(0.1f);
inline constexpr double kFirstRepeatInterval = 0.5;

enum ScrollMode : int32_t { kScrollIdle = 0, kScrollPagingBack = 1, kScrollPagingForward = 2, kScrollDragging = 3 };

class ScrollBar : public Orvanta::View, public Orvanta::Timer {
 public:
  class Client {
   public:
    virtual void ScrollBarValueChanged(ScrollBar* bar, uint32_t value) = 0;
    virtual void ScrollBarTracking(ScrollBar*, double) {}

   protected:
    ~Client() = default;
  };

  class Button : public ButtonView, public Orvanta::Timer {
   public:
    Button(ScrollBar* bar, int32_t direction);
    ~Button() override;
    void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
    void MouseUp(int modifiers) override;
    void TimerFired() override;
    bool IsPressed() const { return fState == ButtonStatePressingOff || fState == ButtonStatePressingOn; }

    int32_t fDirection;
    ScrollBar* fBar;
  };

  ScrollBar(Client* client, bool vertical);
  ~ScrollBar() override;

  virtual void SetLength(uint32_t length) = 0;
  virtual uint32_t GetThickness() = 0;
  virtual uint32_t GetTravel() = 0;
  virtual uint32_t GetThumbLength() = 0;
  virtual void GetTrackRect(Orvanta::Rect& out) = 0;
  virtual void GetThumbRect(Orvanta::Rect& out) = 0;

  void SetDocument(uint32_t visible, uint32_t total, uint32_t offset);
  uint32_t DocumentFromThumb();
  double ThumbFromDocument();
  void ShowValue(uint32_t v);
  void Step(bool forward);

  bool SupportsFeature(int feature) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Orvanta::Point& point, int modifiers) override;
  void MouseUp(int modifiers) override;
  void TimerFired() override;

  Button* fIncrement = nullptr;
  Button* fDecrement = nullptr;
  uint32_t fThumbOffset = 0;
  uint32_t fValue = 0;
  int32_t fGrabOffset = 0;
  uint32_t fVisible = 0;
  uint32_t fTotal = 0;
  uint32_t fOffset = 0;
  uint8_t fThumbShown = 1;
  uint8_t fLiveTracking = 1;
  uint8_t fClampAndReport = 0;
  uint32_t fVertical;
  uint32_t fMaximum = 0;
  uint32_t fPage = 0;
  uint32_t fClick = 0;
  int32_t fMode = kScrollIdle;
  Client* fClient;

 protected:
  float Along(const Orvanta::Point& p) const { return fVertical ? p.y : p.x; }
  uint32_t Length();
  void Page(bool forward);
};

class ScrollBtnGray : public ScrollBar::Button {
 public:
  ScrollBtnGray(ScrollBar* bar, int32_t direction, Orvanta::PngImage* tile);
  void Draw(Orvanta::DrawingContext& context) override;
  Orvanta::PngImage* fTile;
};

class ScrollBarGray : public ScrollBar {
 public:
  ScrollBarGray(Client* client, bool vertical);
  void SetLength(uint32_t length) override;
  uint32_t GetThickness() override { return 12; }
  uint32_t GetTravel() override;
  uint32_t GetThumbLength() override;
  void GetTrackRect(Orvanta::Rect& out) override;
  void GetThumbRect(Orvanta::Rect& out) override;
  void Draw(Orvanta::DrawingContext& context) override;

  Orvanta::PngImage* fTile;
};

class ScrollBarGrayTogetherButtons : public ScrollBarGray {
 public:
  ScrollBarGrayTogetherButtons(Client* client, bool vertical);
  void SetLength(uint32_t length) override;
  void GetTrackRect(Orvanta::Rect& out) override;
};

class ScrollBarBaseOld;

class ScrollBarClientOld {
 public:
  virtual void ScrollBarValueChanged(ScrollBarBaseOld* bar, uint32_t value) = 0;
  virtual void ScrollBarTracking(ScrollBarBaseOld*, double) {}

 protected:
  ~ScrollBarClientOld() = default;
};

class ScrollBtnBaseOld : public ButtonView, public Orvanta::Timer {
 public:
  ScrollBtnBaseOld(ScrollBarBaseOld* bar, int32_t direction);
  ~ScrollBtnBaseOld() override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MouseUp(int modifiers) override;
  void TimerFired() override;
  bool IsPressed() const { return fState == ButtonStatePressingOff || fState == ButtonStatePressingOn; }

  int32_t fDirection;
  ScrollBarBaseOld* fBar;
};

class ScrollBarBaseOld : public Orvanta::View, public Orvanta::Timer {
 public:
  ScrollBarBaseOld(ScrollBarClientOld* client, bool vertical, uint32_t thumbLength);
  ~ScrollBarBaseOld() override;
  virtual void SetLength(uint32_t length) = 0;
  virtual uint32_t GetTravel() = 0;

  void ShowValue(uint32_t v);
  // One arrow step: direction 0 adds 1, direction 1 subtracts 1.
  void ArrowStep(int32_t direction);

  bool SupportsFeature(int feature) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Orvanta::Point& point, int modifiers) override;
  void MouseUp(int modifiers) override;
  void TimerFired() override;

  ScrollBtnBaseOld* fFirst = nullptr;   // direction 1
  ScrollBtnBaseOld* fSecond = nullptr;  // direction 0
  uint32_t fThumbOffset = 0;
  uint32_t fThumbLength;
  uint32_t fValue = 0;
  int32_t fGrabOffset = 0;
  uint32_t fLength = 0;
  uint8_t fThumbShown = 1;
  uint8_t fLiveTracking = 0;
  uint32_t fMaximum = 0;
  uint32_t fPage = 0;
  uint32_t fClick = 0;
  int32_t fMode = kScrollIdle;
  uint32_t fVertical;
  ScrollBarClientOld* fClient;

 protected:
  float Along(const Orvanta::Point& p) const { return fVertical ? p.y : p.x; }
  void Page(bool forward);
  // Hides below 80 pixels; otherwise shows, places the arrows and sizes.
  bool Fits(uint32_t length);
};

class ScrollBtnOld : public ScrollBtnBaseOld {
 public:
  ScrollBtnOld(ScrollBarBaseOld* bar, int32_t direction);
  void Draw(Orvanta::DrawingContext& context) override;
  Orvanta::PngImage* fImage;
};

class WhiteScrollBtnOld : public ScrollBtnBaseOld {
 public:
  WhiteScrollBtnOld(ScrollBarBaseOld* bar, int32_t direction);
  void Draw(Orvanta::DrawingContext& context) override;
  Orvanta::PngImage* fImage;
};

class ScrollBarOld : public ScrollBarBaseOld {
 public:
  explicit ScrollBarOld(ScrollBarClientOld* client);
  void SetLength(uint32_t length) override;
  uint32_t GetTravel() override;
  void Draw(Orvanta::DrawingContext& context) override;
  Orvanta::PngImage* fLeft;
  Orvanta::PngImage* fTile;
  Orvanta::PngImage* fThumb;
};

class WhiteScrollBarOld : public ScrollBarBaseOld {
 public:
  explicit WhiteScrollBarOld(ScrollBarClientOld* client);
  void SetLength(uint32_t length) override;
  uint32_t GetTravel() override;
  void Draw(Orvanta::DrawingContext& context) override;
  Orvanta::PngImage* fThumb;
};
