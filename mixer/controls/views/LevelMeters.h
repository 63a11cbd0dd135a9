// The console's level meters, each a LevelMeterView with its own size,
// meter picture, channel tables and scale:
//
//   BusInputLevel        11 x 183 (tall, over-range) or 11 x 171 (short), "Level"
//   BusInputLevelLegacy  11 x 171, linear, "Level"
//   OutputLevelStereo    11 x 80, filled bars under the "OutputLevelStereo" overlay
//   MeterBridgeLevel     5 x 67 (pages make it 9 or 18 wide), "MeterSmall"
//   MeterBridgeBigLevel  203 x 13 horizontal, "MeterBig"
//   MeterBridgeBusDots (8), ...4, ...5   62 x 30 dots, "MeterBus"
//   DynamicsLevels       115 x 49 horizontal, gain reduction from the right, "DynamicsLevel"
//   DynamicsLevelsSmall  18 x 47 upright, gain reduction from the top, "DynamicsSmallLevel"
//   LevelerLevel         129 x 6 from the right, "LevelerLevel"
//   PCIClipIndicator     6 x 6 lamp, "TrimClipIndicator"
//
// A meter picture holds the lit, secondary and unlit looks as frames of the
// meter's size; a meter draws the unlit frame, then the lit frame clipped
// to its level bars and peak marks, then the secondary frame clipped to its
// RMS bars and clip marks. Bars are drawn only while the bound channel
// count matches the selected channel table. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "mixer/controls/views/LevelMeterView.h"

// {start, end} pixel extent of one channel across the bar direction.
struct MeterChannelSpan {
  int start;
  int end;
};

class BusInputLevel : public LevelMeterView {
 public:
  BusInputLevel();
  void BindStereo(Value* left, Value* right) override;
  void BindMono(Value* value) override;
  void ShowOverRange(bool on);
  bool IsTall() const { return fTall; }
  void Draw(Orvanta::DrawingContext& context) override;

 private:
  Orvanta::PngImage* fImage;
  const std::vector<MeterChannelSpan>* fTable = nullptr;
  bool fTall = true;
};

class BusInputLevelLegacy : public LevelMeterView {
 public:
  BusInputLevelLegacy();
  void BindStereo(Value* left, Value* right) override;
  void BindMono(Value* value) override;
  void Draw(Orvanta::DrawingContext& context) override;

 private:
  Orvanta::PngImage* fImage;
  const std::vector<MeterChannelSpan>* fTable = nullptr;
};

class OutputLevelStereo : public LevelMeterView {
 public:
  OutputLevelStereo();
  void BindStereo(Value* left, Value* right) override;
  void Draw(Orvanta::DrawingContext& context) override;

 private:
  Orvanta::PngImage* fImage;
  const std::vector<MeterChannelSpan>* fTable = nullptr;
};

class MeterBridgeLevel : public LevelMeterView {
 public:
  MeterBridgeLevel();
  void Draw(Orvanta::DrawingContext& context) override;
  // 0 over-range scale, first frame set; 1 plain scale, second set; 2 clip mark only.
  int32_t fMeterStyle = 0;
  uint32_t fWidth = 5;
  uint32_t fHeight = 67;

 private:
  Orvanta::PngImage* fImage;
};

class MeterBridgeBigLevel : public LevelMeterView {
 public:
  MeterBridgeBigLevel();
  void BindStereo(Value* left, Value* right) override;
  void BindMono(Value* value) override;
  void Draw(Orvanta::DrawingContext& context) override;
  // 0 over-range scale (lower rows), 1 plain scale (upper rows).
  int32_t fMode = 1;

 private:
  Orvanta::PngImage* fImage;
  const std::vector<MeterChannelSpan>* fTable = nullptr;
};

class MeterBridgeBusDots : public LevelMeterView {
 public:
  MeterBridgeBusDots();
  // One Value per dot (count 8) or a left/right pair per dot (count 16);
  // null entries leave their dots dark.
  void BindMonoBuses(Value* const values[8]);
  void BindStereoBuses(Value* const values[16]);
  bool SupportsFeature(int feature) override;
  // Toggles the brightness mode of every bus-dot meter of the process.
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void Draw(Orvanta::DrawingContext& context) override;

  static bool BrightnessMode();
  static void SetBrightnessMode(bool on);
  // Dot i's strength: 0 dark, else 0.01..1.
  float DotStrength(uint32_t dot) const;

 protected:
  Orvanta::PngImage* fImage;
};

class MeterBridgeBusDots4 : public MeterBridgeBusDots {
 public:
  void Draw(Orvanta::DrawingContext& context) override;
};

class MeterBridgeBusDots5 : public MeterBridgeBusDots {
 public:
  void Draw(Orvanta::DrawingContext& context) override;
};

class DynamicsLevels : public LevelMeterView {
 public:
  DynamicsLevels();
  void BindThree(Value* input, Value* output, Value* reduction);
  void BindFive(Value* inL, Value* inR, Value* outL, Value* outR, Value* reduction);
  void BindSecondaryFour(Value* const values[4]);
  void Draw(Orvanta::DrawingContext& context) override;

 private:
  Orvanta::PngImage* fImage;
  const std::vector<MeterChannelSpan>* fTable = nullptr;
};

class DynamicsLevelsSmall : public LevelMeterView {
 public:
  DynamicsLevelsSmall();
  void BindStereo(Value* left, Value* right) override;
  void BindThree(Value* a, Value* b, Value* c);
  void Draw(Orvanta::DrawingContext& context) override;

 private:
  Orvanta::PngImage* fImage;
  const std::vector<MeterChannelSpan>* fTable = nullptr;
};

class LevelerLevel : public LevelMeterView {
 public:
  LevelerLevel();
  void Draw(Orvanta::DrawingContext& context) override;

 private:
  Orvanta::PngImage* fImage;
};

class PCIClipIndicator : public LevelMeterView {
 public:
  PCIClipIndicator();
  void Draw(Orvanta::DrawingContext& context) override;
  // The lamp's frame now: 0 off, 1 between, 2 on.
  int Frame() const;

 private:
  Orvanta::PngImage* fImage;
};
