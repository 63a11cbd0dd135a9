// The axis mapping of the graph panes, linear or signed-logarithmic: 0 at
// the low end and 1 at the high end. On a log axis magnitudes below 1 count
// as 1 and negative values map with a negative sign.
#pragma once

struct LogScale {
  float lo = 0;
  float hi = 1;
  double offset = 0;
  double scale = 1;
  bool log = false;

  // sign(x) · log10(max(|x|, 1)), sign −1 below 0 and +1 otherwise.
  static double SignedLog(double x);
  // Value to a fraction 0..1 of the axis.
  float Map(float v) const;
  // The range rule: recomputes scale and offset from lo, hi and log.
  void SetRange();
  void Set(float low, float high, bool logarithmic) {
    lo = low, hi = high, log = logarithmic;
    SetRange();
  }
  // A fraction of the axis back to a value (the sign is not restored on a
  // log axis).
  float Unmap(float fraction) const;
};
