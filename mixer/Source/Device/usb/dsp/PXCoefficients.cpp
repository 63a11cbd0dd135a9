#include "mixer/Source/Device/usb/dsp/PXCoefficients.h"

#include <algorithm>
#include <cmath>

#include "mixer/controls/PanLaws.h"

namespace Pennaplex::dsp {

namespace {

constexpr double kDbToLog2 = 0.166096404744368;
// 2π, π and π/2 as the DSP's design holds them: single precision, widened.
constexpr double kTwoPi = 6.2831854820251465;
constexpr double kPi = 3.1415927410125732;
constexpr double kHalfPi = 1.5707963705062866;
constexpr double k2p26 = 67108864.0;
constexpr double k2p27 = 134217728.0;
constexpr double k2p29 = 536870912.0;
constexpr double k2p31 = 2147483648.0;
constexpr uint32_t kUnityQ3_29 = 0x20000000;

double Limit(double x, double low, double high) { return x < low ? low : x > high ? high : x; }

Word Sign(int32_t v) { return Word(v); }

}  // namespace

Word Saturate(double x) {
  if (!(x > -k2p31)) return Word(0x80000000u);
  if (x >= 2147483647.0) return 0x7FFFFFFFu;
  return Word(int32_t(x));
}

Word RoundHalfAway(double x) { return Saturate(x + (x > 0 ? 0.5 : -0.5)); }

double DbToGain(double dB) { return std::pow(2.0, dB * kDbToLog2); }

double ClampFrequency(double hz) {
  if (!(hz > 20.0)) return 20.0;
  if (hz >= 20000.0) return 20000.0;
  return hz;
}

Word SmoothingWord(double rate) { return Saturate((1.0 - std::exp(-1.0 / (rate * 0.01 * 0.0625))) * k2p31); }

Word SineFrequencyWord(double hz, double rate) { return Saturate(hz * 2 / rate * k2p31); }

Word LevelWord(double dB) { return Saturate(DbToGain(dB) * k2p31); }

std::array<Word, 4> InputMatrixWords(double trimEvenDb, double trimOddDb, double width, bool stereo, bool midSide,
                                     bool oddIsMidOrLeft, bool invertEven, bool invertOdd) {
  const double gE = DbToGain(trimEvenDb);
  const double gO = DbToGain(trimOddDb);
  double el = 0, er = 0, ol = 0, orr = 0;
  if (!stereo) {
    el = invertEven ? -gE : gE;
    orr = invertOdd ? -gO : gO;
  } else if (midSide) {
    const double h = width * 0.5;
    if (!oddIsMidOrLeft) {
      el = 0.5, er = 0.5, ol = h, orr = -h;
    } else {
      el = h, er = -h, ol = 0.5, orr = 0.5;
    }
    if (invertEven) el = -el, er = -er;
    if (invertOdd) ol = -ol, orr = -orr;
    el *= gE, er *= gE, ol *= gE, orr *= gE;
  } else {
    // The equal-power law on the width: a the direct, b the cross gain.
    const StereoGains pan = EqualPowerPan(width);
    const double a = pan.fRight * gE, b = pan.fLeft * gE;
    if (!oddIsMidOrLeft) {
      el = a, er = b, ol = b, orr = a;
    } else {
      el = b, er = a, ol = a, orr = b;
    }
    if (invertEven) el = -el, ol = -ol;
    if (invertOdd) er = -er, orr = -orr;
  }
  return {Saturate(el * k2p29), Saturate(ol * k2p29), Saturate(er * k2p29), Saturate(orr * k2p29)};
}

std::array<Word, 2> MonoSendWords(double busGain, bool busMuted, double sendGain, double pan, bool inputMuted,
                                  bool inputSolo, bool anySolo) {
  StereoGains gains{0.0, 0.0};
  if (!inputMuted) gains = BalanceToGains(sendGain, pan, inputSolo, anySolo);
  const double m = double(float(busMuted ? 0.0 : busGain));
  return {Saturate(m * gains.fLeft * k2p29), Saturate(m * gains.fRight * k2p29)};
}

std::array<Word, 4> StereoSendWords(double busGain, bool busMuted, double sendGain, double balance, double width,
                                    bool balanceMode, bool inputMuted, bool inputSolo, bool anySolo) {
  StereoMatrixGains g{0.0, 0.0, 0.0, 0.0};
  if (!inputMuted && !(anySolo && !inputSolo) && sendGain != 0.0)
    g = BalanceWidthToGains(sendGain, balance, width, balanceMode);
  const double m = double(float(busMuted ? 0.0 : busGain));
  return {Saturate(m * g.fLeftToLeft * k2p29), Saturate(m * g.fLeftToRight * k2p29),
          Saturate(m * g.fRightToLeft * k2p29), Saturate(m * g.fRightToRight * k2p29)};
}

double PassSectionAngle(uint32_t order, uint32_t section) {
  const int numerator = (int(order / 2) - int(section)) * 2 - 1;
  return double(numerator) / (2.0 * order) * kPi;
}

std::array<Word, 9> PassFilterWords(double freqHz, uint32_t order, bool enabled, double rate) {
  const double w = freqHz * kTwoPi / rate;
  const double sgn = w > kHalfPi ? -1.0 : 1.0;
  const double cw = std::cos(w);
  const Word c = Saturate(cw * k2p31);
  const double s = std::sin(w);
  std::array<Word, 9> words{};
  uint32_t n = order;
  for (uint32_t i = 0; i < 3; ++i) {
    Word k = 0;
    int32_t mode = -1;
    if (n == 1) {
      k = Saturate((s + cw - 1) / (cw - s - 1) * k2p31);
      mode = enabled ? 0 : -1;
      n = 0;
    } else if (n >= 2) {
      const double t = std::sin(PassSectionAngle(order, i)) * 2 * s;
      k = Saturate((2 - t) * sgn / (t + 2) * k2p31);
      mode = enabled ? 1 : -1;
      n -= 2;
    }
    words[3 * i] = k;
    words[3 * i + 1] = c;
    words[3 * i + 2] = Sign(mode);
  }
  return words;
}

std::array<Word, 3> BandWords(double freqHz, double gainDb, double q, uint32_t type, bool enabled, double rate) {
  const double gain = enabled ? Limit(gainDb, -20.0, 20.0) : 0.0;
  const double f = ClampFrequency(freqHz);
  const double w = f * kTwoPi / rate;
  const double G = DbToGain(gain);
  // The DSP's bandwidth law narrows the quality factor to single precision.
  const float x = 3.01f - float(q);
  const float v = float(std::pow(2.0, double(x)));
  float qq = (v + 1) / ((v - 1) * 2);
  if (!(qq < 16.0f)) qq = 16.0f;
  else if (qq <= 0.4f) qq = 0.4f;
  const double qd = qq;
  double g = Limit(G, std::pow(2.0, -3.32192809488736), std::pow(2.0, 3.32192809488736));
  if (g < 1) g = 1 / g;
  double t;
  switch (type) {
    case 0:
      t = (((0.06790076029862 - g * 0.00272966913573) * g - 0.62008713765889) * g + 3.08925034592303) * qd;
      break;
    case 1:
      t = (g * 0.24102762131562 + 0.94395883259471) * qd;
      break;
    case 2:
      t = qd * 0.99403502283283;
      break;
    default:
      t = (g * 0.09527816404023 + 0.0531971871909) * qd;
      break;
  }
  const float bw = float(std::max(0.0, w * 0.333 - 0.075) + t);
  return {Saturate(f * 4096), Saturate(gain * k2p26), Saturate(double(bw) * k2p26)};
}

std::array<Word, 5> ShelfWords(bool lowShelf, double freqHz, double gainDb, double q, uint32_t type, bool enabled,
                               double rate) {
  if (type != 4) {
    const auto band = BandWords(freqHz, gainDb, q, type, enabled, rate);
    const double t = std::tan(ClampFrequency(freqHz) * kTwoPi / rate * 0.5);
    return {band[0], band[1], band[2], Saturate((t - 1) / (t + 1) * k2p31), kUnityQ3_29};
  }
  const double f = ClampFrequency(freqHz);
  const double d = enabled ? DbToGain(Limit(gainDb, -12.0, 12.0)) : 1.0;
  double t = std::tan(f * kTwoPi / rate * 0.5);
  if (d < 1) t = lowShelf ? t / d : t * d;
  const Word w3 = Saturate((t - 1) / (t + 1) * k2p31);
  const Word w4 = Saturate(d * k2p29);

  const float qn = (float(q) - 0.01f) / 2.99f + 0.0f;
  double g = DbToGain(gainDb);
  const double omega = freqHz * kTwoPi / rate;
  const bool boost = g >= 1;
  if (g < 1) g = 1 / g;
  double D;
  if (lowShelf) {
    const double e = std::log(omega) + 0.5698637595221749;
    const double f1 = e * 0.9934066545352607;
    const double e2 = e - 0.44196978314925006;
    const double s = e2 * 0.4240622111790603 / (std::fabs(e2) * 0.8481244223581206 + 2) + 0.5;
    D = s * s * (0.44196978314925006 - f1) + f1;
  } else {
    const double e = std::log(omega) - 0.4276027877517821;
    const double e2 = e - 0.28577759968336586;
    const double s = e2 * 0.6170226616278097 / (std::fabs(e2) * 1.2340453232556194 + 2) + 0.5;
    D = e * 1.0214434079164358 * (1 - s * s) + s * s * (e * 3.6420760595633124 - 0.755046154482889);
  }
  const double c = 1 - (g - 1) * double(qn) * 0.21833333333333332;
  const double A = boost ? c : 1 / c;
  const double B = (1 / c) * 0.446;
  const double fc = std::exp(D) * rate * 0.15915493866300567;
  return {Saturate(fc * 4096), enabled ? Saturate(20 * std::log10(A) * k2p26) : 0u, Saturate(B * k2p26), w3, w4};
}

std::array<Word, 8> CompressorWords(double thresholdDb, double kneeDb, double ratio, double makeupDb, double attackMs,
                                    double releaseMs, bool enabled, double rate) {
  const double h = rate * 0.0625;
  std::array<Word, 8> c{};
  c[0] = Saturate(thresholdDb * 8388608.0 + 369098752);
  c[1] = Saturate(kneeDb * 8388608.0);
  c[2] = Saturate((1 / ratio - 1) * k2p31);
  c[3] = Saturate((1 - std::exp(-1000 / (h * attackMs))) * k2p31);
  c[4] = Saturate((1 - std::exp(-1000 / (h * releaseMs))) * k2p31);
  c[5] = enabled ? 0 : 1;
  double w = 0, a = 0;
  if (enabled) {
    // The curve's static gain at 0 dBFS, in the DSP's single precision.
    const float T = float(thresholdDb), K = float(kneeDb), R = float(ratio);
    const float F = (R - 1) / R;
    float E;
    if (T - K > 0) {
      E = 0;
    } else if (T + K > 0) {
      const float D = -((T - K) / K);
      E = F * K * -0.25f * D * D;
    } else {
      E = T * F;
    }
    w = double(float(makeupDb) - E);
    a = w < 24 ? w : 24;
  }
  c[6] = Saturate(DbToGain(a) * k2p27);
  c[7] = Saturate(DbToGain(w - a) * k2p27);
  return c;
}

std::array<Word, 4> TimeConstantWords(double aMs, double bMs, double cMs, double rate) {
  const double d = rate * 0.0625 / 1000;
  const double e = std::tan(0.5 / (d * Limit(aMs, 10, 10000)));
  const double g = std::tan(0.5 / (d * Limit(bMs, 10, 10000)));
  const double hold = Limit(d * Limit(cMs, 100, 100000), 0, 2147483647.0);
  return {Saturate((1 - (1 - e) / (e + 1)) * k2p31), Saturate((1 - g) / (g + 1) * k2p31), Word(hold),
          cMs > 100000 ? 1u : 0u};
}

}  // namespace Pennaplex::dsp
