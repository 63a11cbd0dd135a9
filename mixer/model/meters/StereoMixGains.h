// The four gains with which a stereo mix input feeds the left and right side
// of its mix: p (left to left), q (right to right), r (left to right) and
// s (right to left).
#pragma once

struct StereoGains {
  float p = 0;
  float q = 0;
  float r = 0;
  float s = 0;
};

// In balance mode the balance x (-1..1) attenuates the far side; otherwise
// the width w (-1..1) crossfades between straight (1) and swapped (-1).
StereoGains StereoMixGains(bool soloed, bool mixSoloed, float fader, bool balanceMode,
                           float balance, float width);
