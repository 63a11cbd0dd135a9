// The console's timecode display: four two-digit fields (hours, minutes,
// seconds, frames) over a skin picture, showing and editing one timecode
// value that its client keeps. It follows the device's configuration:
// every change of it refreshes the fields. Two skins, the FireWire
// console's and the PCI console's.
#pragma once

#include <memory>

#include "framework/ui/View.h"
#include "video/lib/TimeCode.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "videoconsole/controls/DigitPair.h"

namespace Orvanta {

class TimecodeView : public View, public TimecodeNumberListener, public VideoConfig::Listener {
 public:
  // The owner of the value.
  class Client {
   public:
    virtual ~Client() = default;
    virtual void SetTimecode(const TCOffset& offset) = 0;
    virtual void GetTimecode(TCOffset& offset) = 0;
    // A field lost the focus.
    virtual void EditingEnded() = 0;
  };

  static constexpr int kNoField = 4;

  TimecodeView(Client& client, int backgroundImage, VideoConfigPtr config, const TimecodeStyle& style);
  ~TimecodeView() override;

  virtual float LabelIndent();
  // Shows the client's value.
  virtual void Refresh();

  const TimecodeStyle& GetStyle() const { return *fStyle; }
  DigitPair& GetField(int index) { return *fFields[index]; }
  uint32_t GetRateCode() const { return fRateCode; }

  // TimecodeNumberListener
  void MoveFocus(int fieldIndex, bool backward) override;
  void Carry(int fieldIndex, bool up) override;
  bool SkipsFramesZeroAndOne() override;
  void Commit() override;
  void Revert() override;
  void EditingEnded() override;
  void FocusedFieldChanged(int fieldIndex) override;
  // VideoConfig::Listener
  void ConfigChanged() override;

  void Draw(DrawingContext& context) override;

 protected:
  // The ":" separators (";" before the frames in drop-frame) in the
  // colour of the skin.
  void DrawSeparators(DrawingContext& context, const Color& separators);
  static float FieldX(int index);

 private:
  int fBackgroundImage;
  uint32_t fRateCode = 3;
  Client& fClient;
  std::unique_ptr<TimecodeStyle> fStyle;
  std::unique_ptr<DigitPair> fFields[4];
  VideoConfigPtr fConfig;
};

class FireWireTimecodeView : public TimecodeView {
 public:
  FireWireTimecodeView(Client& client, VideoConfigPtr config);
  static TimecodeStyle Style();
};

// Lights the field that has the focus with a picture of its own.
class PCITimecodeView : public TimecodeView {
 public:
  PCITimecodeView(Client& client, VideoConfigPtr config);
  static TimecodeStyle Style();
  float LabelIndent() override;
  void FocusedFieldChanged(int fieldIndex) override;
  int GetFocusedField() const { return fFocusedField; }
  void Draw(DrawingContext& context) override;

 private:
  int fFocusedField = kNoField;
};

// The display of the configuration's kind (PCI, else FireWire); none for a
// configuration of neither kind (or none).
std::unique_ptr<TimecodeView> CreateTimecodeViewFor(VideoConfigPtr config, TimecodeView::Client& client);

}  // namespace Orvanta
