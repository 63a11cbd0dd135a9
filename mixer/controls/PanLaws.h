// The equal-power pan and balance laws of the console's DSP mixer
// coefficients. All of them use a quarter-cycle cosine whose ends are exact,
// so hard pans give exact zeros.
#pragma once

struct StereoGains {
  double fLeft;
  double fRight;
};

struct StereoMatrixGains {
  double fLeftToLeft;
  double fRightToRight;
  double fLeftToRight;
  double fRightToLeft;
};

// The quarter-cycle law: cos(t × π/2) with π/2 taken at single precision;
// exactly 1 at t = 0 and exactly 0 at t = 1.
double QuarterCosine(double t);

// pan from −1 (left) to +1 (right); both gains are −3 dB in the centre.
StereoGains EqualPowerPan(double pan);
// Both gains are 0 when the gain is 0, or when the second flag is set
// without the first.
StereoGains BalanceToGains(double gain, double balance, bool firstFlag, bool secondFlag);
// Balance mode: only the side away from which the balance turns is
// attenuated, no cross feed. Width mode: width 1 is full stereo, 0 sums
// both channels into each at −3 dB, −1 swaps them.
StereoMatrixGains BalanceWidthToGains(double gain, double balance, double width, bool balanceMode);
