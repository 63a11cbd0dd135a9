#include "consoles/smpte-console/SmpteDisplay.h"

#include <algorithm>

#include "consoles/smpte-console/GraphicContext.h"
#include "platform/ui/qt/surfaces.h"

namespace smpte_console {
namespace {

constexpr int kFieldLefts[4] = {16, 64, 112, 165};
constexpr int kInitialMaxima[4] = {23, 59, 59, 30};

bool Inside(const Rect& r, Point p) {
  const int h = PointH(p);
  const int v = PointV(p);
  return v >= r.top && v <= r.bottom && h >= r.left && h <= r.right;
}

}  // namespace

SmpteDisplay::SmpteDisplay(Control* parent) : Control(parent) {
  for (int i = 0; i < 4; ++i) {
    Field& f = fFields[static_cast<size_t>(i)];
    f.maximum = kInitialMaxima[i];
    f.rect = Rect{16, static_cast<int16_t>(kFieldLefts[i]), 34, static_cast<int16_t>(kFieldLefts[i] + 40)};
    SetFieldValue(i, 0);
  }
}

void SmpteDisplay::SetLocation(Point point) { SetLocationFromBitmap(point, kBackground); }

void SmpteDisplay::SetFieldValue(int index, int value) {
  Field& f = fFields[static_cast<size_t>(index)];
  f.value = std::clamp(value, 0, f.maximum);
  f.tensKey = static_cast<uint32_t>(kFirstDigitMask + f.value / 10) << 16;
  f.unitsKey = static_cast<uint32_t>(kFirstDigitMask + f.value % 10) << 16;
}

void SmpteDisplay::Increment(int index) {
  const Field& f = fFields[static_cast<size_t>(index)];
  SetFieldValue(index, f.value >= f.maximum ? 0 : f.value + 1);
}

void SmpteDisplay::Decrement(int index) {
  const Field& f = fFields[static_cast<size_t>(index)];
  SetFieldValue(index, f.value <= 0 ? f.maximum : f.value - 1);
}

void SmpteDisplay::SetTime(uint32_t frames, int fps100) {
  if (fEditable) SelectField(kNoField);
  if (frames == fLastFrames) return;
  fLastFrames = frames;
  const uint32_t r = static_cast<uint32_t>(fps100);
  const uint32_t c = 6 * r;               // frames per ten minutes
  const uint32_t d = (r + 3) / 100;       // whole frames per second
  const uint32_t e = c / 10;              // frames per minute (1798 at 29.97)
  const uint32_t g = frames / c;          // ten-minute blocks
  uint32_t f = frames - g * c;
  const uint32_t skip = (r == 2997 && f > 2) ? 2 : 0;
  const uint32_t l = (f - skip) / e;      // minute within the block
  f -= e * l;
  SetFieldValue(kHours, static_cast<int>(g / 6));
  SetFieldValue(kMinutes, static_cast<int>(l + (g % 6) * 10));
  SetFieldValue(kSeconds, static_cast<int>(f / d));
  // The last frame label of a second is d - 1: a maximum of d would let
  // the user type a frame the rate does not have.
  fFields[kFrames].maximum = static_cast<int>(d) - 1;
  SetFieldValue(kFrames, static_cast<int>(f % d));
  Redraw();
}

uint32_t SmpteDisplay::FrameCount(int fps100) const {
  const uint32_t r = static_cast<uint32_t>(fps100);
  const uint32_t h = static_cast<uint32_t>(fFields[kHours].value);
  const uint32_t m = static_cast<uint32_t>(fFields[kMinutes].value);
  const uint32_t s = static_cast<uint32_t>(fFields[kSeconds].value);
  const uint32_t f = static_cast<uint32_t>(fFields[kFrames].value);
  return ((r + 3) / 100) * s + (m / 10 + 6 * h) * 6 * r + (m % 10) * (6 * r / 10) + f;
}

void SmpteDisplay::SetDropFrame(bool dropFrame) {
  if (dropFrame == fDropFrame) return;
  fDropFrame = dropFrame;
  Redraw();
}

void SmpteDisplay::SelectField(int index) {
  if (index > 3) {
    if (fSelected != kNoField) {
      fSelected = kNoField;
      SetKeyFocus(false);
    }
    return;
  }
  SetKeyFocus(true);
  fSelected = index;
  fSelectedValue = fFields[static_cast<size_t>(index)].value;
  fRestartTyping = true;
}

void SmpteDisplay::Draw(GraphicContext& context) {
  context.DrawBitmap(kBackground, MakePoint(0, 0));
  const uint32_t colon = static_cast<uint32_t>(kColonMask) << 16 | kColonColour;
  context.DrawBitmap(colon, MakePoint(56, 16));
  context.DrawBitmap(colon, MakePoint(104, 16));
  if (fDropFrame)
    context.DrawBitmap(static_cast<uint32_t>(kSemicolonMask) << 16 | kSemicolonColour, MakePoint(153, 18));
  else
    context.DrawBitmap(colon, MakePoint(153, 16));
  for (int i = 0; i < 4; ++i) {
    const Field& f = fFields[static_cast<size_t>(i)];
    const WORD colour = i == fSelected ? kSelectedColour : kDigitColour;
    context.DrawBitmap(f.tensKey | colour, MakePoint(f.rect.left, f.rect.top));
    context.DrawBitmap(f.unitsKey | colour, MakePoint(f.rect.left + 20, f.rect.top));
  }
}

void SmpteDisplay::MouseDown(Point local) {
  if (!fEditable) return;
  SelectField(kNoField);
  for (int i = 0; i < 4; ++i) {
    if (!Inside(fFields[static_cast<size_t>(i)].rect, local)) continue;
    SelectField(i);
    for (int below = i + 1; below < 4; ++below) SetFieldValue(below, 0);
    break;
  }
  fPress = local;
  if (!fCursorHidden) {
    ShowCursor(FALSE);
    fCursorHidden = true;
  }
  Redraw();
}

void SmpteDisplay::MouseDrag(Point local, bool) {
  if (!fEditable || fSelected == kNoField) return;
  if (PointV(local) == PointV(fPress)) return;
  if (PointV(local) > PointV(fPress))
    Decrement(fSelected);
  else
    Increment(fSelected);
  MoveCursorTo(fPress);
  Redraw();
}

void SmpteDisplay::MouseUp() {
  if (!fCursorHidden) return;
  ShowCursor(TRUE);
  fCursorHidden = false;
}

void SmpteDisplay::KeyDown(int code) {
  if (!fEditable || fSelected == kNoField) return;
  switch (code) {
    case 1:  // Escape
      SetFieldValue(fSelected, fSelectedValue);
      SelectField(kNoField);
      break;
    case 2:  // Return
      SelectField(kNoField);
      break;
    case 4:  // Tab
      SelectField(fSelected + 1 > 3 ? kNoField : fSelected + 1);
      break;
    case 5:  // Up
      Increment(fSelected);
      fRestartTyping = true;
      break;
    case 6:  // Down
      Decrement(fSelected);
      fRestartTyping = true;
      break;
    default:
      if (code < '0' || code > '9') return;
      if (fRestartTyping) {
        SetFieldValue(fSelected, code - '0');
        fRestartTyping = false;
      } else {
        SetFieldValue(fSelected, fFields[static_cast<size_t>(fSelected)].value * 10 + (code - '0'));
        SelectField(fSelected + 1 > 3 ? kNoField : fSelected + 1);
      }
      break;
  }
  Redraw();
}

}  // namespace smpte_console
