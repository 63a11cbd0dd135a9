// The axis mapping of the graph panes: signed-logarithmic, 0 at the low end
// and 1 at the high end; magnitudes below 1 count as 1.
#pragma once

struct LogScale {
  float fLow = 0.0f;
  float fHigh = 1.0f;
  double fOffset = 0.0;
  double fScale = 1.0;

  // sign(x) · log10(max(|x|, 1)), sign −1 below 0 and +1 otherwise.
  static double SignedLog(double x);
  // Recomputes the offset and the scale from the range ends.
  void SetRange();
  double Map(double x) const { return fOffset + fScale * SignedLog(x); }
};
