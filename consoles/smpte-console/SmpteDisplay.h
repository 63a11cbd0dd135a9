// A timecode shown as hours:minutes:seconds:frames in bitmap digits over
// the display glass 10048, the conversions between a frame count and the
// four fields (drop-frame counting at 29.97), and, while its owner allows
// it, editing of the fields with mouse and keys.
#pragma once

#include <array>
#include <cstdint>

#include "consoles/smpte-console/Control.h"

namespace smpte_console {

class SmpteDisplay : public Control {
 public:
  static constexpr WORD kBackground = 10048;
  static constexpr WORD kDigitColour = 10046;
  static constexpr WORD kSelectedColour = 10047;
  static constexpr WORD kFirstDigitMask = 10049;
  static constexpr WORD kColonColour = 10062;
  static constexpr WORD kColonMask = 10059;
  static constexpr WORD kSemicolonColour = 10102;
  static constexpr WORD kSemicolonMask = 10101;
  static constexpr int kNoField = 255;

  enum FieldIndex : int { kHours = 0, kMinutes = 1, kSeconds = 2, kFrames = 3 };

  struct Field {
    int value = 0;
    int maximum = 0;
    uint32_t tensKey = 0;
    uint32_t unitsKey = 0;
    Rect rect;
  };

  explicit SmpteDisplay(Control* parent);

  void SetLocation(Point point);
  // fps100: frames per 100 seconds (2400, 2500, 2997 drop frame, 3000).
  void SetTime(uint32_t frames, int fps100);
  uint32_t FrameCount(int fps100) const;
  void SetDropFrame(bool dropFrame);
  bool IsDropFrame() const { return fDropFrame; }
  void SetEditable(bool editable) { fEditable = editable; }
  bool IsEditable() const { return fEditable; }
  // 0..3, or above 3 for none.
  void SelectField(int index);
  int SelectedField() const { return fSelected; }
  const Field& FieldAt(int index) const { return fFields[static_cast<size_t>(index)]; }
  void SetFieldValue(int index, int value);

  void Draw(GraphicContext& context) override;
  void MouseDown(Point local) override;
  void MouseDrag(Point local, bool fromTimer) override;
  void MouseUp() override;
  void KeyDown(int code) override;

 private:
  void Increment(int index);
  void Decrement(int index);

  std::array<Field, 4> fFields;
  int fSelected = kNoField;
  uint32_t fLastFrames = 0;
  int fSelectedValue = 0;
  bool fRestartTyping = false;
  bool fEditable = false;
  Point fPress = 0;
  bool fCursorHidden = false;
  bool fDropFrame = false;
};

}  // namespace smpte_console
