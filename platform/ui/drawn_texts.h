// What windows draw as a person reads them: every text any drawing path of
// this layer puts on a surface (its string, font, the box its caller gave
// it, the clip it met and where it laid out), the controls each window
// holds, and the string keys a program looked up and found no text for.
// Recording costs nothing until a recorder is alive; the window checks of
// platform/ui/testing read it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui_types.h"

namespace platform::ui {

struct DrawnRect {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
  bool IsEmpty() const { return !(right > left) || !(bottom > top); }
};

struct DrawnText {
  std::u16string text;  // as the caller passed it, before any trimming
  std::u16string face;
  float pixelSize = 0;
  bool bold = false;
  const void* surface = nullptr;  // the pixels drawn on (a window's or a bitmap's)
  int surfaceWidth = 0;
  int surfaceHeight = 0;
  HWND window = nullptr;  // when drawn through a window's device context
  // All in the surface's pixels. The box is what the caller gave the text
  // (the surface itself for text drawn at a point); the visible part is
  // the box, the clip and the surface together; the laid-out rectangle
  // runs over the whole text's advance and, for one line, the height its
  // glyphs cover.
  DrawnRect box;
  DrawnRect clip;  // the clip and surface alone
  DrawnRect visible;
  DrawnRect laidOut;
  bool boxBounded = false;  // false when the caller gave no box of its own
  const char* path = "";    // the call that drew it
};

// A control of a window as its toolkit knows it.
struct DrawnControl {
  const void* id = nullptr;
  const void* parent = nullptr;  // the control it lies in; null at the top
  // In the top-level window's client coordinates: a child window's frame,
  // or the part of a view's frame that its picture covers.
  DrawnRect box;
  bool container = false;        // holds other controls (a group, a panel, a page)
  bool drawn = true;             // false for a layer that puts no pixel on the screen (a mouse layer)
  std::string name;              // for messages: a class or view type
};

// While one is alive, every text drawn by this layer (on any thread) is
// kept; the recorder answers what was drawn since it started.
class DrawingRecorder {
 public:
  DrawingRecorder();
  ~DrawingRecorder();
  DrawingRecorder(const DrawingRecorder&) = delete;
  DrawingRecorder& operator=(const DrawingRecorder&) = delete;
  std::vector<DrawnText> Texts() const;
  void Clear();
};

bool IsRecordingTexts();
void RecordDrawnText(DrawnText text);

// A string table's lookup that found no entry and answered the key itself
// tells it here, so a window that shows the key can be told apart from one
// that shows a text.
void NoteUnresolvedStringKey(std::u16string_view key);
bool IsUnresolvedStringKey(std::u16string_view text);

// A toolkit whose controls are not windows of their own (views drawn into
// one window) lists them for a window of its, and redraws all of them when
// asked; windows it does not own it leaves alone.
using ControlLister = void (*)(HWND window, std::vector<DrawnControl>& controls);
using ContentRedrawer = void (*)(HWND window);
void AddControlLister(ControlLister lister, ContentRedrawer redrawer);
// The listed controls of the window (not its child windows), in its client
// coordinates.
void ListToolkitControls(HWND window, std::vector<DrawnControl>& controls);
// Asks every toolkit to draw the window's controls anew.
void RedrawToolkitContent(HWND window);

}  // namespace platform::ui
