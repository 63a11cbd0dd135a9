// The names of ParamID fields and parameter descriptions.
#include <gtest/gtest.h>

#include "framework/core/UString.h"
#include "mixer/model/params/ParamIDNames.h"

namespace {

UString Text(const char* text) { return UString(text, UString::kASCII); }

TEST(ParamIDLayout, FieldsPackAndUnpack) {
  const ParamID id = BuildParamID(kInputProperty, 3, kEQ_HPF, kEQBandEnabled);
  EXPECT_EQ(id, 0x01030204u);
  EXPECT_EQ(KindOfParamID(0xFEDCBA98u), 0xFEu);
  EXPECT_EQ(ChannelOfParamID(0xFEDCBA98u), 0xDCu);
  EXPECT_EQ(SectionOfParamID(0xFEDCBA98u), 0xBAu);
  EXPECT_EQ(ParameterOfParamID(0xFEDCBA98u), 0x98u);
  EXPECT_EQ(WithChannel(id, 9), 0x01090204u);
  EXPECT_EQ(WithSection(id, 8), 0x01030804u);
  EXPECT_EQ(WithParameter(id, 1), 0x01030201u);
}

TEST(ParamIDNames, Description) {
  EXPECT_EQ(ParamIDName(BuildParamID(1, 3, 2, 4)), Text("kInputProperty 3 kEQ_HPF kEQBandEnabled"));
  EXPECT_EQ(ParamIDName(BuildParamID(2, 1, 7, 3)), Text("kBusInputProperty 1 7 kInputPan"));
  EXPECT_EQ(ParamIDName(BuildParamID(9, 0, 0, 1)),
            Text("kHostOutputProperty 0 NOTFOUND NOTFOUND"));
  EXPECT_EQ(ParamIDName(BuildParamID(0, 255, 0, 0)), Text("NOTFOUND 255 NOTFOUND NOTFOUND"));
}

TEST(ParamIDNames, FieldNamesAndTheirGaps) {
  struct Case {
    const char* what;
    UString got;
    const char* want;
  } cases[] = {
      {"kind 0", PropertyKindName(0), "NOTFOUND"},
      {"kind 10", PropertyKindName(10), "NOTFOUND"},
      {"kind 9", PropertyKindName(9), "kHostOutputProperty"},
      {"channel", ChannelNumberName(42), "42"},
      {"section 1/13", SectionName(1, 13), "NOTFOUND"},
      {"section 2/7", SectionName(2, 7), "7"},
      {"section 4/12", SectionName(4, 12), "kRevSendReturn"},
      {"section 1/12", SectionName(1, 12), "kRevSend"},
      {"section 3/1", SectionName(3, 1), "kRevSendReturn"},
      {"section 4/13", SectionName(4, 13), "kMaster"},
      {"section 7/0", SectionName(7, 0), "kAlgo"},
      {"section 8/0", SectionName(8, 0), "kHostInput"},
      {"section 9/0", SectionName(9, 0), "NOTFOUND"},
      {"section 6/5", SectionName(6, 5), "5"},
      {"param 1/0/14", ParamName(1, 0, 14), "NOTFOUND"},
      {"param 1/0/29", ParamName(1, 0, 29), "kInputClipIndicator"},
      {"param 1/1/2", ParamName(1, 1, 2), "NOTFOUND"},
      {"param 1/1/1", ParamName(1, 1, 1), "kEQEnable"},
      {"param 1/10/11", ParamName(1, 10, 11), "NOTFOUND"},
      {"param 1/10/13", ParamName(1, 10, 13), "kCompGainReduction"},
      {"param 4/10/7", ParamName(4, 10, 7), "kCompKnee"},
      {"param 2/7/3", ParamName(2, 7, 3), "kInputPan"},
      {"param 2/200/11", ParamName(2, 200, 11), "kPostFaderLevelMeterRms"},
      {"param 5/0/21", ParamName(5, 0, 21), "NOTFOUND"},
      {"param 6/0/21", ParamName(6, 0, 21), "kPinkAmp"},
      {"param 5/0/22", ParamName(5, 0, 22), "kTalkbackInput"},
      {"param 6/0/22", ParamName(6, 0, 22), "kTalkbackInput"},
      {"param 5/9/28", ParamName(5, 9, 28), "kTalkbackLink"},
      {"param 6/0/6", ParamName(6, 0, 6), "NOTFOUND"},
      {"param 6/0/32", ParamName(6, 0, 32), "kRevtrackChangelist"},
      {"param 7/1/1", ParamName(7, 1, 1), "NOTFOUND"},
      {"param 7/0/15", ParamName(7, 0, 15), "kReverbWidth"},
      {"param 8/1/1", ParamName(8, 1, 1), "NOTFOUND"},
      {"param 8/0/1", ParamName(8, 0, 1), "kHostInputAssign"},
      {"param 4/0/10", ParamName(4, 0, 10), "NOTFOUND"},
      {"param 4/0/13", ParamName(4, 0, 13), "kOutputLevelRms"},
      {"param 4/13/3", ParamName(4, 13, 3), "kListenbackOutput"},
      {"param 1/13/1", ParamName(1, 13, 1), "NOTFOUND"},
      {"param 3/0/10", ParamName(3, 0, 10), "kBusOutputName"},
      {"param 3/1/3", ParamName(3, 1, 3), "kReverbSendPan"},
      {"param 3/2/1", ParamName(3, 2, 1), "NOTFOUND"},
      {"param 9/0/1", ParamName(9, 0, 1), "NOTFOUND"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, Text(c.want)) << c.what;
}

}  // namespace
