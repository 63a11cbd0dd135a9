#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mixer/osc/OSCAddressSpace.h"
#include "mixer/osc/OSCRouter.h"
#include "mixer/osc/OSCText.h"

namespace {

std::string Bytes(const UString& text) { return OSCTo7Bit(text); }
UString U(const char* text) { return UString(text, UString::kASCII); }

std::vector<UString> Parts(const char* address) {
  std::vector<UString> parts;
  SplitOSCUrl(U(address), parts);
  return parts;
}

struct Conversion {
  const char* address;
  bool found;
  int32_t kind, index, section, parameter;
};

class AddressConversion : public ::testing::TestWithParam<Conversion> {
 protected:
  void SetUp() override { BuildOSCNameTables(); }
};

TEST_P(AddressConversion, ReadsTheFourParts) {
  const Conversion& c = GetParam();
  int32_t kind, index, section, parameter;
  EXPECT_EQ(ConvertOSCUrlToGlobalID(Parts(c.address), kind, index, section, parameter), c.found);
  EXPECT_EQ(kind, c.kind);
  EXPECT_EQ(index, c.index);
  EXPECT_EQ(section, c.section);
  EXPECT_EQ(parameter, c.parameter);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressConversion,
    ::testing::Values(
        Conversion{"/in/3/lmf/f", true, 1, 3, 4, 1},
        Conversion{"/bin/0/5/fade", true, 2, 0, 5, 4},
        Conversion{"/tb/7/9/tbin", true, 5, 0, 0, 22},
        Conversion{"/in/x/in/trm", true, 1, 0, 0, 2},
        // outgoing-only names are not read back
        Conversion{"/in/3/in/kInputDefaultName", false, 1, 3, 0, -1},
        Conversion{"/in/3/in/kInputLongName", true, 1, 3, 0, 8},
        Conversion{"/out/2/rsr/rs", true, 4, 2, 12, 1},
        Conversion{"/bus/2/rsr/rs", true, 3, 2, 1, 1},
        // the input reverb send section is "rvs"
        Conversion{"/in/2/rsr/rs", false, 1, 2, -1, -1},
        Conversion{"/in/2/rvs/rs", true, 1, 2, 12, 1},
        Conversion{"/out/0/mas/tbo", true, 4, 0, 13, 2},
        Conversion{"/dev/5/5/actv", true, 6, 0, 0, 2},
        Conversion{"/dev/0/0/actb", false, 6, 0, 0, -1},
        Conversion{"/rev/0/rva/time", true, 7, 0, 0, 3},
        Conversion{"/hsti/1/hin/hia", true, 8, 1, 0, 1},
        Conversion{"/zz/1/in/trm", false, -1, -1, -1, -1},
        Conversion{"/in/1/zz/trm", false, 1, 1, -1, -1},
        Conversion{"/in/1/in/zz", false, 1, 1, 0, -1}));

TEST(AddressTokens, TheReverseOfAnIDGivesItsTokens) {
  UString category, index, section, parameter;
  ConvertGlobalIDToOSCUrlParts(BuildParamID(5, 7, 9, 22), category, index, section, parameter);
  EXPECT_EQ(Bytes(category) + "/" + Bytes(index) + "/" + Bytes(section) + "/" + Bytes(parameter),
            "tb/7/9/tbin");
  // what the input side refuses, the output side still writes
  ConvertGlobalIDToOSCUrlParts(BuildParamID(1, 3, 0, 9), category, index, section, parameter);
  EXPECT_EQ(Bytes(category) + "/" + Bytes(index) + "/" + Bytes(section) + "/" + Bytes(parameter),
            "in/3/in/kInputDefaultName");
  // host outputs have no tokens
  ConvertGlobalIDToOSCUrlParts(BuildParamID(9, 4, 0, 1), category, index, section, parameter);
  EXPECT_EQ(Bytes(category) + "/" + Bytes(index) + "/" + Bytes(section) + "/" + Bytes(parameter),
            "NOTFOUND/4/NOTFOUND/NOTFOUND");
  EXPECT_EQ(Bytes(OSCParameterToken(1, 0, 14)), "NOTFOUND");
  EXPECT_EQ(Bytes(OSCParameterToken(2, 17, 9)), "cdf");
  EXPECT_EQ(Bytes(OSCSectionToken(2, 17)), "17");
  EXPECT_EQ(Bytes(OSCParameterToken(6, 0, 1)), "actb");
}

TEST(AddressTokens, EveryIncomingTokenRoundTrips) {
  BuildOSCNameTables();
  // Every parameter that has an incoming token comes back as the same ID.
  int checked = 0;
  for (uint32_t kind : {1u, 3u, 4u, 7u, 8u}) {
    for (uint32_t section = 0; section < 14; ++section) {
      for (uint32_t parameter = 0; parameter < 40; ++parameter) {
        UString c, i, s, p;
        ConvertGlobalIDToOSCUrlParts(BuildParamID(kind, 2, section, parameter), c, i, s, p);
        if (Bytes(s) == "NOTFOUND" || Bytes(p) == "NOTFOUND") continue;
        int32_t k, n, sec, par;
        if (!ConvertOSCUrlToGlobalID({c, i, s, p}, k, n, sec, par)) continue;  // outgoing only
        EXPECT_EQ(BuildParamID(uint32_t(k), uint32_t(n), uint32_t(sec), uint32_t(par)),
                  BuildParamID(kind, 2, section, parameter))
            << Bytes(c) << "/" << Bytes(s) << "/" << Bytes(p);
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 80);
}

TEST(AddressSplitting, EmptyPartsAreSkippedAndFiveAreKept) {
  std::vector<UString> parts = Parts("//in///3/eq/en");
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(Bytes(parts[0]) + Bytes(parts[1]) + Bytes(parts[2]) + Bytes(parts[3]), "in3eqen");
  parts = Parts("/a/b/c/d/e/f/g");
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(Bytes(parts[4]), "e");
  EXPECT_EQ(SplitOSCUrl(U("///"), parts), 0);
  EXPECT_TRUE(parts.empty());
  // characters beyond 7 bits become spaces before splitting
  SplitOSCUrl(UString(u"/in/\u00e93/in"), parts);
  EXPECT_EQ(Bytes(parts[1]), " 3");
}

TEST(AddressSplitting, JoinPutsASlashBeforeEachPart) {
  EXPECT_EQ(Bytes(JoinOSCUrl(U("in"), U("0"), U("in"), U("stm"), U("ON"))), "/in/0/in/stm/ON");
  EXPECT_EQ(StereoPartnerChannel(3), 2);
  EXPECT_EQ(StereoPartnerChannel(4), 5);
}

TEST(Router, MapsBothWaysAndLeavesOthers) {
  OSCRouter router;
  router.AddRoute(U("/1/fader1"), U("/bin/0/0/fade"));
  EXPECT_EQ(Bytes(router.ClientToHost(U("/1/fader1"))), "/bin/0/0/fade");
  EXPECT_EQ(Bytes(router.HostToClient(U("/bin/0/0/fade"))), "/1/fader1");
  EXPECT_EQ(Bytes(router.ClientToHost(U("/bin/0/0/fade"))), "/bin/0/0/fade");
  EXPECT_EQ(Bytes(router.HostToClient(U("/other"))), "/other");
  router.Clear();
  EXPECT_EQ(Bytes(router.ClientToHost(U("/1/fader1"))), "/1/fader1");
}

}  // namespace
