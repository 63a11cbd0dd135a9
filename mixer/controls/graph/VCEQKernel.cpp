#include "mixer/controls/graph/VCEQKernel.h"

#include <algorithm>
#include <cmath>
#include <vector>

FilterBase::~FilterBase() = default;

bool DirectForm2TransposeSOS<float>::IsStable() const {
  const double A1 = a1, A2 = a2;
  const double d = A1 * A1 - 4.0 * A2;
  if (d < 0) {
    // Complex poles of radius sqrt(a2).
    const double twiceRadius = std::sqrt(A1 * A1 - d);
    return -2.0 < twiceRadius && twiceRadius < 2.0;
  }
  const double s = std::sqrt(d);
  const double p = -A1 + s, q = -A1 - s;
  return -2.0 < p && p < 2.0 && -2.0 < q && q < 2.0;
}

float DirectForm2TransposeSOS<float>::Process(float x, float state[2]) const {
  const double y = double(b0) * x + state[1];
  state[1] = float(double(b1) * x + state[0] - double(a1) * y);
  state[0] = float(double(b2) * x - double(a2) * y);
  return float(y);
}

void DirectForm2TransposeSOS<float>::SetShelf(bool isLow, double w0, double G, double S) {
  if (G == 1.0) {
    b0 = 1, b1 = b2 = a1 = a2 = 0;
    return;
  }
  const double T = float(std::tan(w0 / 2.0));
  const double T2 = T * T;
  double A, d, c, e;
  if (G >= 1.0) {
    A = G, d = 1, c = float(std::pow(G, S)), e = 1;
  } else {
    A = 1, d = 1.0 / G, c = 1, e = 1.0 / double(float(std::pow(G, S)));
  }
  if (S < 0) c = e = std::min(c, e);
  const double h = std::sqrt(2.0 * A) * T / c;
  if (isLow) {
    const double g = std::sqrt(2.0 * d) * T / e;
    const double r = 1 + g + d * T2;
    b0 = float((1 + h + A * T2) / r);
    b1 = float(2 * (A * T2 - 1) / r);
    b2 = float((1 - h + A * T2) / r);
    a1 = float(2 * (d * T2 - 1) / r);
    a2 = float((1 - g + d * T2) / r);
  } else {
    const double g = std::sqrt(2.0 / d) * T / e;
    const double r = 1 + g + T2 / d;
    const double n = d + std::sqrt(2.0 * d) * T / e + T2;
    b0 = float((A + h + T2) / n);
    b1 = float(2 * (T2 - A) / n);
    b2 = float((A - h + T2) / n);
    a1 = float(2 * (T2 / d - 1) / r);
    a2 = float((1 - g + T2 / d) / r);
  }
}

namespace {

// Butterworth damping of each second-order section, by order.
float Damping(int order, int section) {
  static const float kTable[7][3] = {
      {0, 0, 0},
      {0, 0, 0},
      {0.70710677f, 0, 0},
      {0.5f, 0, 0},
      {0.9238795f, 0.38268343f, 0},
      {0.809017f, 0.309017f, 0},
      {0.9659258f, 0.70710677f, 0.25881904f},
  };
  if (order < 0 || order > 6 || section < 0 || section > 2) return 0;
  return kTable[order][section];
}

}  // namespace

void DirectForm2TransposeSOS<float>::SetHighLowPass(bool isLow, float w0, int order, int section) {
  b0 = 1, b1 = b2 = a1 = a2 = 0;
  if (order < 1) return;
  if (order == 1) {
    const float T = float(std::tan(double(w0) / 2.0));
    const float c = 1.0f / (T + 1.0f);
    if (isLow) {
      b0 = b1 = c * T;
    } else {
      b0 = c;
      b1 = -c;
    }
    b2 = 0;
    a1 = (T - 1.0f) * c;
    a2 = 0;
    return;
  }
  const float zeta = Damping(order, section);
  const float alpha = std::sin(w0) * zeta;
  const float e = 1.0f / (1.0f + alpha);
  const float c = std::cos(w0);
  if (isLow) {
    b0 = b2 = (0.5f - 0.5f * c) * e;
    b1 = 2.0f * b0;
  } else {
    b0 = b2 = (0.5f + 0.5f * c) * e;
    b1 = -2.0f * b0;
  }
  a1 = -2.0f * c * e;
  a2 = (1.0f - alpha) * e;
}

bool AllPassLatticeSOS<float>::IsStable() const { return std::fabs(k1) <= 1.0f && std::fabs(k2) <= 1.0f; }

float AllPassLatticeSOS<float>::Process(float x, float state[2]) const {
  const float oldS1 = state[1];
  const float f = x - k2 * state[1];
  const float g = f - k1 * state[0];
  state[1] = k1 * g + state[0];
  state[0] = g;
  return ga * (k2 * f + oldS1) + gd * x;
}

void AllPassLatticeSOS<float>::SetPeak(float w0, float G, float B) {
  if (G == 1.0f) {
    k1 = k2 = 0, gd = 1, ga = 0;
    return;
  }
  const double f = double(std::sqrt(1.0f / G)) * std::tan(double(B) / 2.0);
  k1 = -std::cos(w0);
  k2 = float((1.0 - f) / (1.0 + f));
  gd = (G + 1.0f) * 0.5f;
  ga = (1.0f - G) * 0.5f;
}

// The smallest effective Q of a peaking band. The deep-cut end of the first
// bandwidth law's polynomial turns negative (below about -23 dB, a gain the
// hardware or a remote client can report), which would give a negative
// bandwidth and a meaningless curve.
static constexpr float kMinimumPeakQ = 0.1f;

float PeakQ(int type, float w0, float G, float R) {
  double g = std::min(G, 10.0f);
  if (g < 1.0) g = 1.0 / g;
  double p;
  switch (type) {
    case 5:
      p = ((0.06790076029862 - 0.00272966913573 * g) * g - 0.62008713765889) * g + 3.08925034592303;
      break;
    case 6:
      p = 0.24102762131562 * g + 0.94395883259471;
      break;
    case 7:
      p = 0.99403502283283;
      break;
    default:
      p = 0.09527816404023 * g + 0.0531971871909;
      break;
  }
  const float q = float(std::max(0.0, 0.333 * w0 - 0.075) + p * R);
  return std::max(q, kMinimumPeakQ);
}

VCEQKernel::VCEQKernel(float sampleRate) : fSampleRate(sampleRate) {
  const double x = double(sampleRate) * 0.5 - 20.0;
  const double l = std::log10(x);
  const double e = std::floor(l);
  const double d = std::floor(std::pow(10.0, l - e));
  fMaxFrequency = float(d * std::pow(10.0, e));
}

VCEQKernel::~VCEQKernel() = default;

void VCEQKernel::DesignSection(DataForUIBase& data, int band, int section, int filterOrder, double* b0,
                               double* b1, double* b2, double* a1, double* a2) {
  const int type = data.FilterType(band);
  if (type == 1 || type == 2) {
    const float slope = (data.Q(band) - 0.01f) * 0.75f / 2.99f - 0.25f;
    const float G = std::exp2(data.GainDb(band) * 0.1660964f);
    DirectForm2TransposeSOS<float> s;
    s.SetShelf(type == 1, data.Frequency(band), G, slope);
    *b0 = s.b0, *b1 = s.b1, *b2 = s.b2, *a1 = s.a1, *a2 = s.a2;
  } else if (type == 3 || type == 4) {
    DirectForm2TransposeSOS<float> s;
    s.SetHighLowPass(type == 3, data.Frequency(band), filterOrder, section);
    *b0 = s.b0, *b1 = s.b1, *b2 = s.b2, *a1 = s.a1, *a2 = s.a2;
  } else {
    const float w0 = data.Frequency(band);
    const float G = std::exp2(data.GainDb(band) * 0.1660964f);
    const float o = float(std::pow(2.0, double(3.01f - data.Q(band))));
    float R = (o + 1.0f) / (2.0f * (o - 1.0f));
    // o = 1 divides by zero: +inf, and so the narrowest band.
    if (R >= 16.0f || std::isnan(R)) R = 16.0f;
    else if (!(R > 0.4f)) R = 0.4f;
    const float qe = PeakQ(type, w0, G, R);
    float B = w0 / qe;
    const float cap = 3.1101768f;
    B = B - 0.5f * (std::fabs(B - cap) + (B - cap));
    AllPassLatticeSOS<float> s;
    s.SetPeak(w0, G, B);
    const double k1 = s.k1, k2 = s.k2, gd = s.gd, ga = s.ga;
    *b0 = ga * k2 + gd;
    *b1 = (1 + k2) * k1;
    *a1 = *b1;
    *b2 = gd * k2 + ga;
    *a2 = k2;
  }
}

void VCEQKernel::ComputeResponse(DataForUIBase& data, const float* frequencies, float* outDb, uint32_t count,
                                 uint32_t bandMask) const {
  float* const none[7] = {};
  ComputeResponses(data, frequencies, none, outDb, count, bandMask);
}

void VCEQKernel::ComputeResponses(DataForUIBase& data, const float* frequencies, float* const bandDb[7],
                                  float* sumDb, uint32_t count, uint32_t bandMask) const {
  // The products of the squared magnitudes: of all the bands (sum), and of
  // the band being walked (band), in the same order as for each alone.
  std::vector<double> num(count, 1.0), den(count, 1.0), bandNum, bandDen;
  const double s = 6.2831854820251465 / double(fSampleRate);
  const float limit = float(double(fMaxFrequency) * s * 1.00001);
  // e^{jx} of each frequency, once for all the sections.
  std::vector<double> cosines, sines;
  auto unitCircle = [&] {
    if (!cosines.empty() || count == 0) return;
    cosines.resize(count);
    sines.resize(count);
    for (uint32_t k = 0; k < count; ++k) {
      const double x = double(frequencies[k]) * s;
      cosines[k] = std::cos(x);
      sines[k] = std::sin(x);
    }
  };
  // 10 log10 of a power ratio as the natural log times 10 / ln 10: the
  // library's natural log is the quicker, and the two agree far below a
  // float's precision.
  auto decibels = [count](const std::vector<double>& n, const std::vector<double>& d, float* out) {
    constexpr double kDbPerNeper = 4.3429448190325182765;  // 10 / ln 10
    for (uint32_t k = 0; k < count; ++k) out[k] = n[k] == 0.0 ? -144.0f : float(kDbPerNeper * std::log(n[k] / d[k]));
  };
  for (int band = 0; band < 7; ++band) {
    if (!(bandMask & (1u << band)) || !data.IsBandEnabled(band)) continue;
    const int order = data.Order(band);
    const int type = data.FilterType(band);
    const int sections = (type == 3 || type == 4) ? (order + 1) / 2 : 1;
    float* const own = bandDb[band];
    if (own) {
      bandNum.assign(count, 1.0);
      bandDen.assign(count, 1.0);
    }
    for (int j = 0; j < sections; ++j) {
      double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
      const int sectionOrder = (j == sections - 1 && (order & 1)) ? 1 : order;
      if (data.Frequency(band) <= limit) DesignSection(data, band, j, sectionOrder, &b0, &b1, &b2, &a1, &a2);
      unitCircle();
      for (uint32_t k = 0; k < count; ++k) {
        const double c = cosines[k], sn = sines[k];
        // Horner's rule in e^{jx}: (b2 e^{jx} + b1) e^{jx} + b0.
        double nr = b2 * c + b1, ni = b2 * sn;
        double tr = nr * c - ni * sn + b0, ti = nr * sn + ni * c;
        double dr = a2 * c + a1, di = a2 * sn;
        double ur = dr * c - di * sn + 1.0, ui = dr * sn + di * c;
        const double n = tr * tr + ti * ti, d = ur * ur + ui * ui;
        num[k] *= n;
        den[k] *= d;
        if (own) {
          bandNum[k] *= n;
          bandDen[k] *= d;
        }
      }
    }
    if (own) decibels(bandNum, bandDen, own);
  }
  if (sumDb) decibels(num, den, sumDb);
}
