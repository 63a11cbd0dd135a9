// The tick values and labels of the scopes' axes, chosen to fit the number
// of labels a pane has room for, with the pixel of each tick in its pane.
// A range or step that is not positive and finite gives no ticks, and a
// tick whose pixel is not finite is left out, so stored ranges that went
// wrong cannot loop or place labels at nonsense positions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GraphPane;

struct AxisTick {
  float position;  // axis units: samples, or sample value
  float pixel;     // from the pane's left (x) or top (y) edge
  std::string label;
};

// A sample rate that is not positive and finite counts as 44100 Hz.
double ScopeSampleRate(double rate);

// 10^n, or 1 / 10^|n| for negative n (exact tenths rather than 10^-n).
double PowerOfTen(int n);

// The oscilloscope's time axis in samples, over the pane's x range.
void BuildSampleTicks(const GraphPane& pane, uint32_t maxCount, std::vector<AxisTick>& ticks);
// The time axis in seconds; positions stay in samples. stepOut gets the
// step in seconds (0 when there are no ticks).
void BuildSecondsTicks(const GraphPane& pane, uint32_t maxCount, double sampleRate, std::vector<AxisTick>& ticks,
                       double& stepOut);
// The amplitude axis of one pane; paneTop is added to the pixels (the
// bottom pane of a split screen).
void BuildAmplitudeTicks(const GraphPane& pane, uint32_t maxCount, float paneTop, std::vector<AxisTick>& ticks);
// The XY scope's axes: the range clamped to -1..1.
void BuildXYAxisTicks(const GraphPane& pane, uint32_t maxCount, bool vertical, std::vector<AxisTick>& ticks);

// "2ms", "500us", "1s"; 0 reads "0s".
std::string FormatTimeTick(double t, double step);
