// Painting of dialogs and their controls: a GDI+ graphics on the window's
// paint context, with the dialog's font for texts.
#pragma once

#include <string>

#include "platform/mfc/dialogs.h"
#include "platform/ui/qt/gdiplus_flat.h"
#include "platform/ui/qt/surfaces.h"

namespace platform::mfc::dialogs {

// Classic dialog colours.
constexpr Gdiplus::ARGB kFace = 0xFFF0F0F0;
constexpr Gdiplus::ARGB kButtonFace = 0xFFE1E1E1;
constexpr Gdiplus::ARGB kBorder = 0xFFADADAD;
constexpr Gdiplus::ARGB kDefaultBorder = 0xFF0078D7;
constexpr Gdiplus::ARGB kFieldBorder = 0xFF7A7A7A;
constexpr Gdiplus::ARGB kWhite = 0xFFFFFFFF;
constexpr Gdiplus::ARGB kText = 0xFF000000;
constexpr Gdiplus::ARGB kPressed = 0xFFCCE4F7;

// The font a window's dialog draws its texts in: face and size in points.
struct DialogFont {
  std::u16string face = u"MS Sans Serif";
  int pointSize = 8;
};
DialogFont FontOf(HWND window);

class Painter {
 public:
  // With a colour message (WM_CTLCOLORSTATIC, ...) the window first asks
  // its parent (a dialog itself) for its background brush; a brush
  // answered paints the whole client area (Brushed()).
  explicit Painter(HWND hwnd, UINT colourMessage = 0);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  bool Ready() const { return fGraphics != nullptr; }
  RECT Client() const { return fClient; }
  bool Brushed() const { return fBrushed; }
  void Fill(const RECT& r, Gdiplus::ARGB colour);
  // A frame `width` pixels wide inside the rectangle.
  void Frame(const RECT& r, Gdiplus::ARGB colour, int width = 1);
  // The ellipse inside the rectangle, filled, with a one-pixel outline
  // unless `outline` is 0.
  void Ellipse(const RECT& r, Gdiplus::ARGB fill, Gdiplus::ARGB outline);
  // A triangle pointing down, centred in the rectangle (a drop-down arrow).
  void DownArrow(const RECT& r, Gdiplus::ARGB colour);
  void Text(const std::u16string& text, const RECT& r, Gdiplus::StringAlignment align, Gdiplus::ARGB colour);
  // A bitmap resource's picture at its own size, its top left corner at
  // (x, y).
  void Picture(HBITMAP bitmap, int x, int y);

 private:
  HWND fHwnd;
  PAINTSTRUCT fPaint{};
  GpGraphics* fGraphics = nullptr;
  RECT fClient{};
  bool fBrushed = false;
};

// The window's text as a string.
std::u16string WindowText(HWND hwnd);
// Tells the control's dialog of an event (WM_COMMAND with the control's ID).
void Notify(HWND control, WORD code);
void RegisterControlClasses();
// Tab, Return and Escape pressed in a control act on its dialog, also when
// the key is dispatched by a loop other than the dialog's own (a pop-up
// menu's, a test's pump). True when the key was the dialog's.
bool DialogKey(HWND from, WPARAM key);
// A key message reaching `hwnd` offered to its dialogs' filters; true when
// one consumed it (the window then leaves it alone).
bool PreTranslated(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform::mfc::dialogs
