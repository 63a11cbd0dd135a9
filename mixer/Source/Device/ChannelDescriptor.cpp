#include "mixer/Source/Device/ChannelDescriptor.h"

#include <iterator>

#include "framework/core/UString.h"

namespace {

// Channels first .. first + count - 1 are numbers 1 .. count of one connector.
struct ChannelRange {
  uint32_t first;
  uint32_t count;
  int32_t kind;
};

// The ranges of one side of one model in one state.
class ChannelLayout {
 public:
  void Add(uint32_t first, uint32_t count, int32_t kind) {
    if (fCount < kMaxRanges && count > 0) fRanges[fCount++] = {first, count, kind};
  }
  ChannelDescriptor Find(uint32_t channel) const {
    for (int i = 0; i < fCount; ++i) {
      const ChannelRange& r = fRanges[i];
      if (channel >= r.first && channel - r.first < r.count)
        return {r.kind, channel - r.first + 1};
    }
    return kInvalidChannel;
  }

 private:
  static constexpr int kMaxRanges = 12;
  ChannelRange fRanges[kMaxRanges];
  int fCount = 0;
};

enum RateClass { k1x = 1, k2x = 2, k4x = 4 };

RateClass RateClassOf(int32_t rateIndex) {
  switch (rateIndex) {
    case 2: case 3: return k2x;
    case 4: case 5: return k4x;
    default: return k1x;  // 0, 1 and a rate the table does not know
  }
}

// An optical bank of the two-bank models (bank letters A and B) or of the
// one-bank model (no letter). TOSLink at quad rate only where `tosLinkAt4x`.
void AddOpticalBank(ChannelLayout& layout, uint32_t first, int32_t mode, RateClass rate,
                    int32_t tosLinkKind, int32_t adatKind, bool tosLinkAt4x) {
  if (mode == kOpticalTOSLink) {
    if (rate != k4x || tosLinkAt4x) layout.Add(first, 2, tosLinkKind);
  } else if (mode == kOpticalADAT) {
    if (rate == k1x) layout.Add(first, 8, adatKind);
    if (rate == k2x) layout.Add(first, 4, adatKind);
  }
}

void AddBanksAB(ChannelLayout& layout, uint32_t firstA, uint32_t firstB, int32_t modeA,
                int32_t modeB, RateClass rate, bool tosLinkAt4x) {
  AddOpticalBank(layout, firstA, modeA, rate, kConnectorTOSLinkA, kConnectorADATA, tosLinkAt4x);
  AddOpticalBank(layout, firstB, modeB, rate, kConnectorTOSLinkB, kConnectorADATB, tosLinkAt4x);
}

// The single optical bank of types 2 and 4: TOSLink in place of the coaxial
// S/PDIF pair, or the S/PDIF pair and eight ADAT channels in every other mode.
void AddSingleBank(ChannelLayout& layout, uint32_t first, int32_t mode) {
  if (mode == kOpticalTOSLink) {
    layout.Add(first, 2, kConnectorTOSLink);
  } else {
    layout.Add(first, 2, kConnectorSPDIF);
    layout.Add(first + 2, 8, kConnectorADAT);
  }
}

ChannelLayout LayoutOf(int32_t type, RateClass rate, int32_t inA, int32_t inB, int32_t outA,
                       int32_t outB, bool output) {
  ChannelLayout l;
  const bool below4x = rate != k4x;
  switch (type) {
    case 2:  // Tavrikmk2
      if (!output) {
        l.Add(0, 8, kConnectorAnalog);
        l.Add(8, 2, kConnectorMicGuitar);
        AddSingleBank(l, 10, inA);
      } else {
        l.Add(0, 2, kConnectorPhones);
        l.Add(2, 8, kConnectorAnalog);
        l.Add(10, 2, kConnectorMain);
        AddSingleBank(l, 12, outA);
      }
      break;
    case 3:  // KeldorHD
      if (!output) {
        l.Add(0, 8, kConnectorAnalog);
        l.Add(8, 2, kConnectorAESEBU);
        l.Add(10, 8, kConnectorADAT);
      } else {
        l.Add(0, 2, kConnectorPhones);
        l.Add(2, 8, kConnectorAnalog);
        l.Add(10, 2, kConnectorMain);
        l.Add(12, 2, kConnectorAESEBU);
        l.Add(14, 8, kConnectorADAT);
      }
      break;
    case 4:  // Ostrel
      if (!output) {
        l.Add(0, 8, kConnectorAnalog);
        l.Add(8, 2, kConnectorAESEBU);
        AddSingleBank(l, 10, inA);
      } else {
        l.Add(0, 2, kConnectorPhones);
        l.Add(2, 8, kConnectorAnalog);
        l.Add(10, 2, kConnectorAESEBU);
        AddSingleBank(l, 12, outA);
      }
      break;
    case 6:  // Lorvak
      if (!output) {
        l.Add(0, 2, kConnectorMicInst);
        l.Add(2, 2, kConnectorAnalog);
        l.Add(4, 2, kConnectorSPDIF);
      } else {
        l.Add(0, 2, kConnectorMain);
        l.Add(2, 2, kConnectorAnalog);
        l.Add(4, 2, kConnectorSPDIF);
        l.Add(6, 2, kConnectorPhones);
      }
      break;
    case 7:  // Vindle
      if (!output) {
        l.Add(0, 8, kConnectorAnalog);
        l.Add(8, 2, kConnectorSPDIF);
      } else {
        l.Add(0, 2, kConnectorPhones);
        l.Add(2, 8, kConnectorAnalog);
        l.Add(10, 2, kConnectorMain);
        l.Add(12, 2, kConnectorSPDIF);
      }
      break;
    case 8:  // Sollen8
      if (!output) {
        l.Add(0, 8, kConnectorAnalog);
        l.Add(8, 8, kConnectorADAT);
      } else {
        l.Add(0, 2, kConnectorPhones);
        l.Add(2, 2, kConnectorMain);
        l.Add(4, 8, kConnectorADAT);
      }
      break;
    case 9:  // Sollen8USB
      if (!output) {
        l.Add(0, 8, kConnectorMicInst);
        l.Add(8, 8, kConnectorADAT);
      } else {
        l.Add(0, 2, kConnectorMain);
        l.Add(2, 2, kConnectorPhones);
        l.Add(4, 8, kConnectorADAT);
      }
      break;
    case 10:  // Quiven3
    case 11:  // Quiven4
      l.Add(0, 8, kConnectorAnalog);
      l.Add(8, 8, kConnectorAESEBU);
      l.Add(16, 8, kConnectorADAT);
      l.Add(24, 8, kConnectorSDI);
      break;
    case 12:  // Tavrikmk3
      if (!output) {
        l.Add(0, 2, kConnectorMic);
        l.Add(2, 8, kConnectorAnalog);
        if (below4x) {
          l.Add(10, 2, kConnectorSPDIF);
          AddBanksAB(l, 12, 20, inA, inB, rate, false);
        }
      } else if (below4x) {
        l.Add(0, 2, kConnectorMain);
        l.Add(2, 8, kConnectorAnalog);
        l.Add(10, 2, kConnectorSPDIF);
        if (rate == k1x) l.Add(12, 2, kConnectorPhones);
        AddBanksAB(l, 14, 22, outA, outB, rate, false);
      } else {
        l.Add(2, 8, kConnectorAnalog);
      }
      break;
    case 13:  // Vuvuzara3
    case 20:  // Vuvuzara3Hybrid
      if (!output) {
        l.Add(0, 8, kConnectorAnalog);
        if (below4x) {
          l.Add(8, 2, kConnectorAESEBU);
          l.Add(10, 2, kConnectorSPDIF);
          AddBanksAB(l, 12, 20, inA, inB, rate, false);
        }
      } else {
        l.Add(0, 2, kConnectorMain);
        l.Add(2, 8, kConnectorAnalog);
        if (below4x) {
          l.Add(10, 2, kConnectorAESEBU);
          l.Add(12, 2, kConnectorSPDIF);
          if (rate == k1x) l.Add(14, 2, kConnectorPhones);
          AddBanksAB(l, 16, 24, outA, outB, rate, false);
        }
      }
      break;
    case 14:  // ZudovaDu3
    case 16:  // ZudovaDu3Hybrid
      if (!output) {
        l.Add(0, 8, kConnectorAnalog);
        l.Add(8, 2, kConnectorSPDIF);
      } else {
        l.Add(0, 2, kConnectorMain);
        l.Add(2, 8, kConnectorAnalog);
        l.Add(10, 2, kConnectorSPDIF);
        l.Add(12, 2, kConnectorPhones);
      }
      break;
    case 15:  // VavaraZo3
      if (!output) {
        l.Add(0, 8, kConnectorAnalog);
        if (below4x) {
          l.Add(8, 2, kConnectorAESEBU);
          l.Add(10, 2, kConnectorSPDIF);
          AddBanksAB(l, 12, 20, inA, inB, rate, false);
        }
      } else {
        l.Add(0, 8, kConnectorAnalog);
        l.Add(12, 2, kConnectorPhones);
        if (below4x) {
          l.Add(8, 2, kConnectorAESEBU);
          l.Add(10, 2, kConnectorSPDIF);
          AddBanksAB(l, 14, 22, outA, outB, rate, false);
        }
      }
      break;
    case 17:  // Pennaplex
    case 23:  // PennaplexII
      if (!output) {
        l.Add(0, 1, kConnectorMic);
        l.Add(1, 1, kConnectorGuitar);
        l.Add(2, 2, kConnectorLine);
        l.Add(4, 2, type == 17 ? kConnectorFromHost : kConnectorAux);
      } else {
        l.Add(0, 2, kConnectorMainHost);
        l.Add(2, 2, kConnectorLine);
        l.Add(4, 2, kConnectorPhones);
        l.Add(6, 2, kConnectorSPDIF);
      }
      break;
    case 18:  // Tavrikmk3Hybrid
    case 24:  // Tavrikx
      if (!output) {
        l.Add(0, 2, kConnectorMic);
        l.Add(2, 8, kConnectorAnalog);
        l.Add(10, 2, kConnectorSPDIF);
        AddBanksAB(l, 12, 20, inA, inB, rate, true);
      } else {
        l.Add(0, 2, kConnectorMain);
        l.Add(2, 8, kConnectorAnalog);
        l.Add(10, 2, kConnectorSPDIF);
        l.Add(12, 2, kConnectorPhones);
        AddBanksAB(l, 14, 22, outA, outB, rate, true);
      }
      break;
    case 21:  // Sollen4
      if (!output) {
        l.Add(0, 2, kConnectorMicLine);
        l.Add(2, 2, kConnectorMicGuitar);
        l.Add(4, 2, kConnectorSPDIF);
      } else {
        l.Add(0, 2, kConnectorMain);
        l.Add(2, 2, kConnectorAnalog);
        l.Add(4, 2, kConnectorSPDIF);
        l.Add(6, 2, kConnectorPhones);
      }
      break;
    case 22:  // Plenn16
      if (!output) {
        l.Add(0, 2, kConnectorMic);
        l.Add(2, 2, kConnectorGuitar);
        l.Add(4, 4, kConnectorAnalog);
        AddOpticalBank(l, 8, inA, rate, kConnectorTOSLink, kConnectorADAT, true);
      } else {
        l.Add(0, 2, kConnectorMain);
        l.Add(2, 2, kConnectorPhones);
        l.Add(4, 2, kConnectorAnalog);
        AddOpticalBank(l, 6, outA, rate, kConnectorTOSLink, kConnectorADAT, true);
      }
      break;
    default:  // 0, 1, 5, 19 and unknown types have no layout
      break;
  }
  return l;
}

struct KindNames {
  const char* name;
  const char* name4;
  const char* name3;
};

constexpr KindNames kKindNames[] = {
    {"Mic", "Mic", "Mic"},         {"Guitar", "Guit", "Git"},
    {"Mic/Guitar", "Mic", "Mic"},  {"Mic/Inst.", "Mic", "Mic"},
    {"Mic/Line", "Mic", "Mic"},    {"Main", "Main", "Mn"},
    {"Main", "Main", "Mn"},        {"Line", "Line", "Lin"},
    {"Line Out", "LinO", "LnO"},   {"Line In", "LnIn", "LnI"},
    {"Analog", "Anlg", "Anl"},     {"Phones", "Phns", "Phn"},
    {"S/PDIF", "SPDF", "SPD"},     {"AES/EBU", "AES", "AES"},
    {"TOSLink", "TOS", "TOS"},     {"TOSLink A", "TOSA", "TSA"},
    {"TOSLink B", "TOSB", "TSB"},  {"ADAT", "ADAT", "ADT"},
    {"ADAT A", "ADTA", "ADA"},     {"ADAT B", "ADTB", "ADB"},
    {"ADAT C", "ADTC", "ADC"},     {"TDIF", "TDIF", "TDF"},
    {"SDI", "SDI", "SDI"},         {"USB", "USB", "USB"},
    {"From Host", "HOST", "HST"},  {"Aux", "AUX", "AUX"},
};
constexpr KindNames kInvalidNames = {"Invalid", "Inv", "Inv"};
constexpr KindNames kUnknownNames = {"Unknown", "--", "--"};

const KindNames& NamesOf(int32_t kind) {
  if (kind == kConnectorInvalid) return kInvalidNames;
  if (kind >= 0 && kind < int32_t(std::size(kKindNames))) return kKindNames[kind];
  return kUnknownNames;
}

}  // namespace

ChannelDescriptor DescribeChannel(int32_t deviceType, int32_t rateIndex, int32_t inputBankA,
                                  int32_t inputBankB, int32_t outputBankA,
                                  int32_t outputBankB, uint32_t channel, bool output) {
  return LayoutOf(deviceType, RateClassOf(rateIndex), inputBankA, inputBankB, outputBankA,
                  outputBankB, output)
      .Find(channel);
}

UString ConnectorKindName(int32_t kind) { return UString(NamesOf(kind).name, UString::kASCII); }
UString ConnectorKindName4(int32_t kind) { return UString(NamesOf(kind).name4, UString::kASCII); }
UString ConnectorKindName3(int32_t kind) { return UString(NamesOf(kind).name3, UString::kASCII); }
