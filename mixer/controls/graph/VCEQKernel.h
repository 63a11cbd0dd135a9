// The magnitude response of one channel's seven-band EQ, in dB, at the
// frequencies a caller gives: the curves of the EQ graph and of the strips'
// EQ thumbnails. Every band is one or more second-order sections (shelf,
// Butterworth high-/low-pass, or a peaking band built as an all-pass
// lattice); the kernel multiplies the sections' squared magnitudes on the
// unit circle. Pure computation, UI thread.
#pragma once

#include <cstdint>

// A filter section.
class FilterBase {
 public:
  virtual ~FilterBase();
  virtual int Order() const = 0;
  virtual int NumeratorOrder() const = 0;
  virtual int DenominatorOrder() const = 0;
  virtual bool IsStable() const = 0;
};

template <typename T>
class DirectForm2TransposeSOS;

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2); new sections are
// the identity.
template <>
class DirectForm2TransposeSOS<float> : public FilterBase {
 public:
  int Order() const override { return 2; }
  int NumeratorOrder() const override { return 2; }
  int DenominatorOrder() const override { return 2; }
  // Both poles strictly inside the unit circle.
  bool IsStable() const override;
  // One sample through the transposed direct form II (arithmetic in double).
  float Process(float x, float state[2]) const;

  // A low or high shelf of linear gain G at w0 (radians per sample) with the
  // slope S (-0.25 .. 0.5) scaling the Butterworth term.
  void SetShelf(bool isLow, double w0, double gain, double slope);
  // One section of a Butterworth low- or high-pass of the order; order 1 is
  // the first-order section.
  void SetHighLowPass(bool isLow, float w0, int order, int section);

  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

template <typename T>
class AllPassLatticeSOS;

// H(z) = gd + ga A(z) with the second-order all-pass lattice A(z) of the
// reflection coefficients k1, k2.
template <>
class AllPassLatticeSOS<float> : public FilterBase {
 public:
  int Order() const override { return 2; }
  int NumeratorOrder() const override { return 2; }
  int DenominatorOrder() const override { return 2; }
  bool IsStable() const override;
  float Process(float x, float state[2]) const;
  // A peaking band of linear gain G at w0 with the bandwidth B (radians).
  void SetPeak(float w0, float gain, float bandwidth);

  float k1 = 0, k2 = 0, gd = 1, ga = 0;
};

// The effective Q of a peaking band of the bandwidth law `type` (5..8).
float PeakQ(int type, float w0, float gain, float nominalQ);

class VCEQKernel {
 public:
  // What the kernel reads of a channel's bands (band 0 HPF .. 6 LPF).
  class DataForUIBase {
   public:
    virtual int BandCount() = 0;
    // Radians per sample.
    virtual float Frequency(int band) = 0;
    virtual float GainDb(int band) = 0;
    // The band's Q control value.
    virtual float Q(int band) = 0;
    virtual int Order(int band) = 0;
    // 1 low shelf, 2 high shelf, 3 low-pass, 4 high-pass, 5..8 peaking.
    virtual int FilterType(int band) = 0;
    virtual bool IsBandEnabled(int band) = 0;

   protected:
    ~DataForUIBase() = default;
  };

  explicit VCEQKernel(float sampleRate);
  virtual ~VCEQKernel();

  // outDb[k] = the response at frequencies[k] Hz of the bands selected by
  // bandMask (bit i = band i).
  void ComputeResponse(DataForUIBase& data, const float* frequencies, float* outDb, uint32_t count,
                       uint32_t bandMask) const;
  // The same for each band of bandMask on its own (bandDb[i] for band i;
  // null skips it) and for all of them together (sumDb), on one set of
  // frequencies: each section is evaluated once for all, and every curve
  // reads as ComputeResponse answers it.
  void ComputeResponses(DataForUIBase& data, const float* frequencies, float* const bandDb[7], float* sumDb,
                        uint32_t count, uint32_t bandMask) const;
  // The coefficients of one section of a band.
  static void DesignSection(DataForUIBase& data, int band, int section, int filterOrder, double* b0, double* b1,
                            double* b2, double* a1, double* a2);

  float SampleRate() const { return fSampleRate; }
  // The highest frequency at which a band is modelled (Hz).
  float DisplayLimit() const { return fMaxFrequency; }

 private:
  float fSampleRate;
  float fMaxFrequency;
};
