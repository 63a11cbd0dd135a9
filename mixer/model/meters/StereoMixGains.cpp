#include "mixer/model/meters/StereoMixGains.h"

StereoGains StereoMixGains(bool soloed, bool mixSoloed, float fader, bool balanceMode,
                           float balance, float width) {
  StereoGains g;
  if ((mixSoloed && !soloed) || fader == 0) return g;
  if (balanceMode) {
    const float cut = fader * (1 - balance * balance);
    g.p = balance >= 0 ? cut : fader;
    g.q = balance >= 0 ? fader : cut;
    return g;
  }
  const float d = 0.5f * width + 0.5f;
  g.p = g.q = fader * (2 * d - d * d);
  g.r = g.s = fader * (1 - d * d);
  return g;
}
