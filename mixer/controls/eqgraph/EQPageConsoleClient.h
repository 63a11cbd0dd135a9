// The console contents' side of the EQ page and of the EQ graphs: the gain
// scale the strips' EQ thumbnails follow, the compact-strip switch, the band
// a graph's user picked and a change of a graph's frequency axis. The
// effects-mixer and USB console contents and the spectral analysis window
// implement it. UI thread only.
#pragma once

#include <cstdint>

class GraphControlPoint;
class VCEQGraphView;

class EQPageConsoleClient {
 public:
  virtual ~EQPageConsoleClient() = default;
  // The scale index 0..3 (+-3, 6, 12, 24 dB) for every strip's EQ thumbnail.
  virtual void SetEQScale(int index) = 0;
  virtual void SetCompactStrips(bool compact) = 0;
  virtual bool IsCompactStrips() = 0;
  // A band point was picked on a graph (null point and band 0 when none is).
  virtual void BandSelected(GraphControlPoint* point, int band, VCEQGraphView* graph) = 0;
  virtual void SetEQPageFlag(bool flag) = 0;
  virtual bool GetEQPageFlag() = 0;
  virtual void FrequencyScaleChanged() = 0;
};

// The EQ page as its sections and its graph see it: the band under the
// pointer or of a newly selected band point (0..6), 255 when the pointer
// left.
class EQPageSectionUIClient {
 public:
  virtual ~EQPageSectionUIClient() = default;
  virtual void BandHovered(uint32_t band) = 0;
};
