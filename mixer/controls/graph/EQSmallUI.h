// The EQ thumbnail of an effects-mixer channel strip (82 x 89): a small
// graph of the strip's EQ, each shown band's response as a filled area and
// the sum as a line, over five small knobs of which the selected band's
// gain, frequency and Q (bands 1..5) or the HPF and LPF frequencies (bands
// 0 and 6) are shown. Alt-click on the graph switches the selected band
// off and on. DataForUI is how the EQ kernel reads a channel's bands from
// the device's Values. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/ui/View.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/graph/VCEQKernel.h"
#include "mixer/model/values/UIControl.h"

class Device;
class SmallKnobController;
class Value;
namespace Orvanta {
class PngImage;
}

class DataForUI final : public VCEQKernel::DataForUIBase {
 public:
  DataForUI(uint32_t channel, bool output, float sampleRate, Device* device);

  int BandCount() override { return 7; }
  // The frequency Value in Hz times 2 pi / rate; 500 without one.
  float Frequency(int band) override;
  float GainDb(int band) override;
  float Q(int band) override;
  // The type Value plus 1; 2 without one.
  int Order(int band) override;
  int FilterType(int band) override;
  // The on/off Value's position is exactly 1.
  bool IsBandEnabled(int band) override;

  // The Value of a band's parameter (kEQFreq .. kEQType), or null.
  Value* GetBandValue(int band, uint32_t parameter);
  void SetChannel(uint32_t channel, bool output) {
    fChannel = channel;
    fOutput = output;
  }

  uint32_t fChannel;
  uint8_t fOutput;
  float fRadiansPerSample;
  float fSampleRate;
  Device* fDevice;
};

class EQSmallUI : public Orvanta::View, public GraphPaneListener, public UIControl {
 public:
  static constexpr int kBands = 7;

  explicit EQSmallUI(Device* device);
  ~EQSmallUI() override;

  void SetBand(uint32_t strip, int band, bool output, bool showAll);
  void Unbind();
  void SetScale(int index);
  void RecomputeCurves();
  // Bands drawn: 127 with show-all, else the selected band (0 and 6 go
  // together).
  uint32_t BandMask() const;

  void Draw(Orvanta::DrawingContext& context) override;
  void SelectionChanged(uint32_t, GraphControlPoint*) override {}
  void BackgroundClicked(int modifiers, bool doubleClick) override;
  void TextChanged(Value*, const UString&) override {}
  void PositionChanged(Value* value, float position) override;

  GraphPane& Pane() { return *fPane; }
  GraphData* BandData(int band) const { return fBandData[band]; }
  GraphData* SumData() const { return fSum; }
  SmallKnobController& Knob(int i) { return *fKnobs[i]; }
  uint32_t PointCount() const { return fPointCount; }

  Device* fDevice;
  uint32_t fStrip = 0;
  uint32_t fChannel = 0;
  int fBand = 0;
  uint8_t fOutput = 0;
  uint8_t fShowAll = 0;
  int fScale = 3;
  uint8_t fEQOn = 1;
  Value* fFrequency[kBands] = {};
  Value* fGain[kBands] = {};
  Value* fQ[kBands] = {};
  Value* fOnOff[kBands] = {};
  Value* fType[kBands] = {};
  Value* fEQEnable = nullptr;

 private:
  void Listen(Value*& slot, Value* value);

  std::unique_ptr<VCEQKernel> fKernel;
  std::unique_ptr<DataForUI> fData;
  std::unique_ptr<GraphPane> fPane;
  GraphData* fBandData[kBands] = {};
  GraphData* fSum = nullptr;
  uint32_t fPointCount = 0;
  // Gain, frequency, Q, HPF frequency, LPF frequency.
  std::unique_ptr<SmallKnobController> fKnobs[5];
  Orvanta::PngImage* fBackground;
};
