#include "mixer/Source/Device/ChannelDescriptor.h"

#include <gtest/gtest.h>

#include "framework/core/UString.h"

namespace {

// One side of one model in one state, channel by channel from channel 0:
// each entry a connector kind and number; kind -1 marks an invalid channel.
struct LayoutCase {
  const char* what;
  int32_t type;
  int32_t rate;
  int32_t inA, inB, outA, outB;
  bool output;
  uint32_t first;
  std::vector<ChannelDescriptor> expected;
};

constexpr ChannelDescriptor X = kInvalidChannel;

ChannelDescriptor D(int32_t kind, uint32_t number) { return {kind, number}; }

TEST(ChannelDescriptor, Layouts) {
  const LayoutCase kCases[] = {
      {"type 12 outputs at quad rate", 12, 4, 0, 0, 0, 0, true, 0,
       {X, X, D(kConnectorAnalog, 1), D(kConnectorAnalog, 2)}},
      {"type 12 outputs at quad rate, end", 12, 4, 0, 0, 2, 2, true, 9,
       {D(kConnectorAnalog, 8), X, X, X, X, X}},
      {"type 12 inputs at 88.2 kHz, bank A TOSLink", 12, 2, 1, 0, 0, 0, false, 10,
       {D(kConnectorSPDIF, 1), D(kConnectorSPDIF, 2), D(kConnectorTOSLinkA, 1),
        D(kConnectorTOSLinkA, 2), X}},
      {"type 12 inputs at 96 kHz, A ADAT, B TOSLink", 12, 3, 2, 1, 0, 0, false, 11,
       {D(kConnectorSPDIF, 2), D(kConnectorADATA, 1), D(kConnectorADATA, 2),
        D(kConnectorADATA, 3), D(kConnectorADATA, 4), X, X, X, X, D(kConnectorTOSLinkB, 1),
        D(kConnectorTOSLinkB, 2), X}},
      {"type 12 outputs at 48 kHz: phones, then bank A ADAT", 12, 1, 0, 0, 2, 0, true, 11,
       {D(kConnectorSPDIF, 2), D(kConnectorPhones, 1), D(kConnectorPhones, 2),
        D(kConnectorADATA, 1), D(kConnectorADATA, 2)}},
      {"type 12 outputs at 96 kHz: no phones", 12, 3, 0, 0, 0, 0, true, 0,
       {D(kConnectorMain, 1), D(kConnectorMain, 2), D(kConnectorAnalog, 1)}},
      {"type 18 outputs at 96 kHz, bank B ADAT", 18, 3, 0, 0, 0, 2, true, 21,
       {X, D(kConnectorADATB, 1), D(kConnectorADATB, 2), D(kConnectorADATB, 3),
        D(kConnectorADATB, 4), X}},
      {"type 24 inputs at quad rate keep TOSLink, not ADAT", 24, 5, 1, 2, 0, 0, false, 10,
       {D(kConnectorSPDIF, 1), D(kConnectorSPDIF, 2), D(kConnectorTOSLinkA, 1),
        D(kConnectorTOSLinkA, 2), X, X, X, X, X, X, X}},
      {"type 18 outputs at quad rate keep TOSLink A", 18, 4, 0, 0, 1, 2, true, 13,
       {D(kConnectorPhones, 2), D(kConnectorTOSLinkA, 1), D(kConnectorTOSLinkA, 2), X, X, X,
        X, X, X, X, X, X}},
      {"type 13 inputs at quad rate: analog only", 13, 4, 2, 2, 0, 0, false, 7,
       {D(kConnectorAnalog, 8), X, X, X, X, X}},
      {"type 20 outputs at 44.1 kHz with both banks ADAT", 20, 0, 0, 0, 2, 2, true, 12,
       {D(kConnectorSPDIF, 1), D(kConnectorSPDIF, 2), D(kConnectorPhones, 1),
        D(kConnectorPhones, 2), D(kConnectorADATA, 1), D(kConnectorADATA, 2),
        D(kConnectorADATA, 3), D(kConnectorADATA, 4), D(kConnectorADATA, 5),
        D(kConnectorADATA, 6), D(kConnectorADATA, 7), D(kConnectorADATA, 8),
        D(kConnectorADATB, 1)}},
      {"type 15 outputs at quad rate", 15, 4, 0, 0, 2, 2, true, 7,
       {D(kConnectorAnalog, 8), X, X, X, X, D(kConnectorPhones, 1), D(kConnectorPhones, 2),
        X}},
      {"type 22 inputs at 192 kHz, bank A TOSLink", 22, 5, 1, 0, 0, 0, false, 7,
       {D(kConnectorAnalog, 4), D(kConnectorTOSLink, 1), D(kConnectorTOSLink, 2), X}},
      {"type 22 inputs at 192 kHz, bank A ADAT", 22, 5, 2, 0, 0, 0, false, 8, {X, X}},
      {"type 22 outputs at 96 kHz, bank A ADAT; bank B unused", 22, 3, 0, 0, 2, 2, true, 4,
       {D(kConnectorAnalog, 1), D(kConnectorAnalog, 2), D(kConnectorADAT, 1),
        D(kConnectorADAT, 2), D(kConnectorADAT, 3), D(kConnectorADAT, 4), X}},
      {"type 2 inputs, bank A TOSLink", 2, 0, 1, 0, 0, 0, false, 8,
       {D(kConnectorMicGuitar, 1), D(kConnectorMicGuitar, 2), D(kConnectorTOSLink, 1),
        D(kConnectorTOSLink, 2), X}},
      {"type 2 inputs, bank A off", 2, 0, 0, 0, 0, 0, false, 10,
       {D(kConnectorSPDIF, 1), D(kConnectorSPDIF, 2), D(kConnectorADAT, 1)}},
      {"type 2 outputs, bank A ADAT", 2, 0, 0, 0, 2, 0, true, 10,
       {D(kConnectorMain, 1), D(kConnectorMain, 2), D(kConnectorSPDIF, 1),
        D(kConnectorSPDIF, 2), D(kConnectorADAT, 1)}},
      {"type 4 outputs, bank A TOSLink", 4, 0, 0, 0, 1, 0, true, 10,
       {D(kConnectorAESEBU, 1), D(kConnectorAESEBU, 2), D(kConnectorTOSLink, 1),
        D(kConnectorTOSLink, 2), X}},
      {"type 17 inputs", 17, 0, 0, 0, 0, 0, false, 0,
       {D(kConnectorMic, 1), D(kConnectorGuitar, 1), D(kConnectorLine, 1),
        D(kConnectorLine, 2), D(kConnectorFromHost, 1), D(kConnectorFromHost, 2), X}},
      {"type 23 inputs", 23, 0, 0, 0, 0, 0, false, 4,
       {D(kConnectorAux, 1), D(kConnectorAux, 2), X}},
      {"type 23 outputs", 23, 0, 0, 0, 0, 0, true, 0,
       {D(kConnectorMainHost, 1), D(kConnectorMainHost, 2), D(kConnectorLine, 1)}},
      {"type 11 outputs: SDI", 11, 5, 0, 0, 0, 0, true, 23,
       {D(kConnectorADAT, 8), D(kConnectorSDI, 1), D(kConnectorSDI, 2)}},
      {"type 9 outputs", 9, 0, 0, 0, 0, 0, true, 1,
       {D(kConnectorMain, 2), D(kConnectorPhones, 1), D(kConnectorPhones, 2),
        D(kConnectorADAT, 1)}},
      {"type 21 inputs", 21, 0, 0, 0, 0, 0, false, 0,
       {D(kConnectorMicLine, 1), D(kConnectorMicLine, 2), D(kConnectorMicGuitar, 1),
        D(kConnectorMicGuitar, 2), D(kConnectorSPDIF, 1), D(kConnectorSPDIF, 2), X}},
      {"type 6 inputs", 6, 0, 0, 0, 0, 0, false, 0,
       {D(kConnectorMicInst, 1), D(kConnectorMicInst, 2), D(kConnectorAnalog, 1)}},
      {"an unknown rate counts as a base rate", 12, -1, 0, 0, 0, 0, true, 12,
       {D(kConnectorPhones, 1)}},
  };
  for (const LayoutCase& c : kCases) {
    for (size_t i = 0; i < c.expected.size(); ++i) {
      const uint32_t channel = c.first + uint32_t(i);
      const ChannelDescriptor d =
          DescribeChannel(c.type, c.rate, c.inA, c.inB, c.outA, c.outB, channel, c.output);
      EXPECT_EQ(d, c.expected[i]) << c.what << ", channel " << channel << ": got {" << d.kind
                                  << ", " << d.number << "}";
    }
  }
}

TEST(ChannelDescriptor, TypesWithoutLayoutDescribeNothing) {
  for (int32_t type : {0, 1, 5, 19, 25, 1000, -3}) {
    for (uint32_t channel : {0u, 1u, 12u, 31u}) {
      EXPECT_EQ(DescribeChannel(type, 0, 2, 2, 2, 2, channel, false), kInvalidChannel) << type;
      EXPECT_EQ(DescribeChannel(type, 0, 2, 2, 2, 2, channel, true), kInvalidChannel) << type;
    }
  }
}

TEST(ChannelDescriptor, KindNames) {
  const struct {
    int32_t kind;
    const char16_t* name;
    const char16_t* name4;
    const char16_t* name3;
  } kCases[] = {
      {-1, u"Invalid", u"Inv", u"Inv"},     {0, u"Mic", u"Mic", u"Mic"},
      {1, u"Guitar", u"Guit", u"Git"},      {5, u"Main", u"Main", u"Mn"},
      {6, u"Main", u"Main", u"Mn"},         {10, u"Analog", u"Anlg", u"Anl"},
      {12, u"S/PDIF", u"SPDF", u"SPD"},     {15, u"TOSLink A", u"TOSA", u"TSA"},
      {19, u"ADAT B", u"ADTB", u"ADB"},     {24, u"From Host", u"HOST", u"HST"},
      {25, u"Aux", u"AUX", u"AUX"},         {26, u"Unknown", u"--", u"--"},
      {-2, u"Unknown", u"--", u"--"},       {1000, u"Unknown", u"--", u"--"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ConnectorKindName(c.kind), UString(c.name)) << c.kind;
    EXPECT_EQ(ConnectorKindName4(c.kind), UString(c.name4)) << c.kind;
    EXPECT_EQ(ConnectorKindName3(c.kind), UString(c.name3)) << c.kind;
  }
}

}  // namespace
