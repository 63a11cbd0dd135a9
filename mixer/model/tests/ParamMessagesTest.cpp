// Parameter messages from the hardware: the wire addresses of the
// effects-mixer parameters in both directions, and the handler that turns
// received byte and float messages into Value updates and client calls.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "mixer/model/models/DevicePlenn16.h"
#include "mixer/model/models/DeviceTavrikmk3.h"
#include "mixer/model/models/DeviceVuvuzara3Hybrid.h"
#include "mixer/model/tests/ModelTestSupport.h"
#include "mixer/model/wire/ParamHandler.h"
#include "mixer/model/wire/ParamHandlerClient.h"
#include "mixer/model/wire/ParamIDTavrikmk3Converter.h"

using namespace model_test;

namespace {

ParamID In(uint32_t c, uint32_t s, uint32_t p) { return BuildParamID(kInputProperty, c, s, p); }
ParamID MixIn(uint32_t m, uint32_t i, uint32_t p) { return BuildParamID(kBusInputProperty, m, i, p); }
ParamID Bus(uint32_t m, uint32_t s, uint32_t p) { return BuildParamID(kBusProperty, m, s, p); }
ParamID Out(uint32_t o, uint32_t s, uint32_t p) { return BuildParamID(kOutputProperty, o, s, p); }

class WireAddresses : public ::testing::Test {
 protected:
  void SetUp() override { UseLocalizedWords(); }
  DeviceVuvuzara3Hybrid fDevice{TestDevice::MakeInfo(20)};
  ParamIDTavrikmk3Converter fConverter{&fDevice};
};

struct AddressCase {
  const char* fName;
  ParamID fID;
  uint32_t fAddress;
  int32_t fWidth;
  uint32_t fFlags;
};

const AddressCase kAddresses[] = {
    {"trim of input 5", In(5, kInput, kInputTrim), 0x01000205, 4, 0},
    {"stereo pair", In(4, kInput, kInputIsStereoPair), 0x01000104, 1, 2},
    {"instrument trim", In(2, kInput, kInstrumentTrim), 0x01000C02, 4, 0},
    {"eq enable", In(6, kEQ, kEQEnable), 0x01010006, 1, 0},
    {"lpf freq", In(6, kEQ_LPF, kEQFreq), 0x01080206, 4, 0},
    {"comp detector", In(6, kComp, kCompDetectorMode), 0x010A0606, 1, 0},
    {"leveler reduction", In(6, kLeveler, kLevelerReduction), 0x010B0306, 4, 0},
    {"input reverb send", In(6, kRevSend, kReverbSend), 0x010C0006, 4, 0},
    {"pan of input 3 in mix 2", MixIn(2, 3, kInputPan), 0x02050202, 4, 4},
    {"mute", MixIn(7, 0, kInputMute), 0x02020007, 1, 0},
    {"bal/width pref", MixIn(1, 2, kInputBalanceWidthPref), 0x02040401, 1, 4},
    {"bus assign of mix 1", Bus(1, kMix, kBusAssign), 0x02000001, 1, 1},
    {"bus fader", Bus(3, kMix, kBusFader), 0x02000203, 4, 0},
    {"bus reverb return", Bus(3, BusSection::kRevSendReturn, kReverbReturn), 0x02010103, 4, 0},
    {"output fader 6", Out(6, kOutput, kOutputFader), 0x030C0403, 4, 0},
    {"output mute", Out(4, kOutput, 10), 0x030C0302, 1, 0},
    {"output eq enable", Out(4, kEQ, kEQEnable), 0x03000002, 1, 0},
    {"output hpf gain", Out(4, kEQ_HPF, kEQType), 0x03010102, 1, 0},
    {"output leveler", Out(4, kLeveler, kLevelerEnable), 0x030A0002, 1, 0},
    {"talkback output", Out(4, kMaster, kTalkbackOutput), 0x030C0102, 1, 0},
    {"monitor level", BuildParamID(kDeviceProperty, 0, 0, kMonitorLevel), 0x00000000, 4, 0},
    {"talkback att", BuildParamID(kTalkbackProperty, 0, 0, kTalkbackAttLevel), 0x00000500, 4, 0},
    {"listenback enable", BuildParamID(kTalkbackProperty, 0, 0, kListenbackEnable), 0x00000200, 1, 0},
    {"reverb time", BuildParamID(kReverbProperty, 0, 0, kReverbTime), 0x04000500, 4, 0},
    {"reverb refs set", BuildParamID(kReverbProperty, 0, 0, kReverbRefsSet), 0x04000C00, 1, 0},
};

}  // namespace

// Every listed parameter maps to its address, and the address finds the same
// Value back with the width and flags of the table.
TEST_F(WireAddresses, RoundTripOfRepresentativeParameters) {
  for (const AddressCase& c : kAddresses) {
    SCOPED_TRACE(c.fName);
    EXPECT_EQ(ParamIDToWireAddress(c.fID), c.fAddress);
    const WireParam p = fConverter.FindWireParam(c.fAddress);
    Value* expected = fDevice.GetValueByID(c.fID);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(p.fValue, expected);
    EXPECT_EQ(p.fWidth, c.fWidth);
    EXPECT_EQ(p.fReserved, 0);
    EXPECT_EQ(p.fFlags, c.fFlags);
  }
}

// Every parameter the table holds either has no address or comes back to
// its own Value (or its stereo partner's shared one, or the even output of
// an output pair).
TEST_F(WireAddresses, EveryAddressOfTheTableFindsItsValue) {
  int mapped = 0;
  auto check = [&](ParamID id, Value* v, ParamID expectedID) {
    const uint32_t address = ParamIDToWireAddress(id);
    if (address == kNoWireAddress || !v) return;
    ++mapped;
    const WireParam p = fConverter.FindWireParam(address);
    EXPECT_NE(p.fWidth, 0) << std::hex << id;
    ASSERT_NE(p.fValue, nullptr) << std::hex << id;
    EXPECT_EQ(p.fValue->GetParamID(), expectedID) << std::hex << id;
  };
  for (uint32_t c = 0; c < 28; ++c)
    for (uint32_t s = 0; s <= 12; ++s)
      for (uint32_t p = 1; p <= 29; ++p) {
        Value* v = fDevice.GetInputValue(c, s, p);
        check(In(c, s, p), v, v ? v->GetParamID() : 0);
      }
  for (uint32_t o = 0; o < 32; ++o)
    for (uint32_t s = 0; s <= 13; ++s)
      for (uint32_t p = 1; p <= 13; ++p) {
        Value* v = fDevice.GetOutputValue(o, s, p);
        check(Out(o, s, p), v, Out(o & ~1u, s, p));
      }
  for (uint32_t m = 0; m < 8; ++m)
    for (uint32_t i = 0; i < 28; ++i)
      for (uint32_t p = 1; p <= 7; ++p) {
        Value* v = fDevice.GetBusInputValue(m, i, p);
        check(MixIn(m, i, p), v, v ? v->GetParamID() : 0);
      }
  EXPECT_GT(mapped, 4000);
}

TEST_F(WireAddresses, ParametersWithoutAddress) {
  const ParamID none[] = {
      In(2, kInput, kInputBoost),
      In(2, kInput, kInputLongName),
      In(2, kInput, kInstrumentMode),  // received only
      In(2, kComp, kCompKnee),
      In(2, kInput, kInputLevelPre),
      MixIn(1, 1, kChannelDisplayedPan),
      Bus(1, 2, 1),
      Out(1, kOutput, kOutputLevel),
      BuildParamID(kTalkbackProperty, 0, 0, kTalkbackLink),
      BuildParamID(kDeviceProperty, 0, 0, kSampleRate),
      BuildParamID(kReverbProperty, 0, 1, kReverbTime),
      BuildParamID(kHostInputProperty, 1, 0, kHostInputAssign),
      BuildParamID(kHostOutputProperty, 1, 0, 1),
      BuildParamID(0, 1, 0, 1),
  };
  for (ParamID id : none) EXPECT_EQ(ParamIDToWireAddress(id), kNoWireAddress) << std::hex << id;
  EXPECT_EQ(ParamIDToWireAddress(BuildParamID(kDeviceProperty, 0, 0, kActiveIOID)), 0x00000700u);
}

TEST_F(WireAddresses, ReceivedAddressesEdgeCases) {
  // Area 4 and area 0 ignore the index byte.
  EXPECT_EQ(fConverter.FindWireParam(0x04000533).fValue, fDevice.GetReverbValue(0, kReverbTime));
  EXPECT_EQ(fConverter.FindWireParam(0x000005FF).fValue, fDevice.GetDeviceValue(kTalkbackAttLevel));
  // Output pairs answer with the even channel.
  EXPECT_EQ(fConverter.FindWireParam(0x030C0403).fValue,
            fDevice.GetOutputValue(6, kOutput, kOutputFader));
  // The active-I/O address has no Value but width and flag.
  const WireParam active = fConverter.FindWireParam(0x00000700);
  EXPECT_EQ(active.fValue, nullptr);
  EXPECT_EQ(active.fWidth, 4);
  EXPECT_EQ(active.fFlags, WireParam::kActiveIOFlag);
  // The instrument mode is found though it is never sent.
  EXPECT_EQ(fConverter.FindWireParam(0x01000D03).fValue,
            fDevice.GetInputValue(3, kInput, kInstrumentMode));
  // A known address for a channel the model lacks keeps width and flags.
  const WireParam beyond = fConverter.FindWireParam(0x0200001E);  // bus assign, mix 30
  EXPECT_EQ(beyond.fValue, nullptr);
  EXPECT_EQ(beyond.fWidth, 1);
  EXPECT_EQ(beyond.fFlags, WireParam::kBusAssignFlag);
  const WireParam beyondPan = fConverter.FindWireParam(0x02200209);  // pan, input 30
  EXPECT_EQ(beyondPan.fValue, nullptr);
  EXPECT_EQ(beyondPan.fFlags, WireParam::kMixInputPanFlag);

  auto empty = [](const WireParam& p) {
    return p.fValue == nullptr && p.fWidth == 0 && p.fReserved == 0 && p.fFlags == 0;
  };
  for (uint32_t address : {0x05000000u, 0xFF000000u, 0x00010000u, 0x04010500u, 0x00000800u,
                           0x04000F00u, 0x010D0000u, 0x01000E00u, 0x030D0000u, 0x02000300u})
    EXPECT_TRUE(empty(fConverter.FindWireParam(address))) << std::hex << address;
  ParamIDTavrikmk3Converter orphan(nullptr);
  EXPECT_TRUE(empty(orphan.FindWireParam(0x01000205)));
}

namespace {

class RecordingClient : public ParamHandlerClient {
 public:
  void MixInputPanChanged(uint32_t input, uint32_t mix) override {
    fLog.push_back("pan " + std::to_string(input) + " " + std::to_string(mix));
  }
  void BusAssignChanged(uint32_t mix, uint32_t assignment) override {
    fLog.push_back("assign " + std::to_string(mix) + " " + std::to_string(assignment));
  }
  void AddChangeFlags(uint32_t flags) override { fLog.push_back("flags " + std::to_string(flags)); }
  void HashMessage(uint8_t byte, uint32_t word) override {
    fLog.push_back("hash " + std::to_string(byte) + " " + std::to_string(word));
  }
  void ActiveIOChanged(float value) override { fLog.push_back("active " + Num(value)); }
  CallLog fLog;
};

class ParamMessages : public ::testing::Test {
 protected:
  void SetUp() override { UseLocalizedWords(); }

  // Counts the announcements a Value makes to its listeners.
  RecordingListener* Watch(Value* v, const std::string& name) {
    fListeners.push_back(std::make_unique<RecordingListener>(&fValueLog, name));
    v->AddListener(fListeners.back().get());
    return fListeners.back().get();
  }
  void TearDown() override {
    for (auto& l : fListeners)
      if (l->fLastValue) l->fLastValue->RemoveListener(l.get());
  }

  DeviceTavrikmk3 fDevice{TestDevice::MakeInfo(12)};
  ParamIDTavrikmk3Converter fConverter{&fDevice};
  RecordingClient fClient;
  ParamHandler fHandler{&fClient, &fConverter};
  CallLog fValueLog;
  std::vector<std::unique_ptr<RecordingListener>> fListeners;
};

}  // namespace

TEST_F(ParamMessages, ByteUpdatesAndAnnouncesOnlyAChange) {
  Value* phase = fDevice.GetInputValue(4, kInput, kInputPhaseInv);
  Watch(phase, "phase");
  fHandler.HandleByte(0x01000004, 1);
  EXPECT_EQ(phase->GetValue(), 1.0f);
  EXPECT_TRUE(phase->IsValid());
  EXPECT_EQ(fValueLog, (CallLog{"listener:phase 1 0"}));
  fHandler.HandleByte(0x01000004, 1);  // same number: stored value kept, nobody told
  EXPECT_EQ(fValueLog.size(), 1u);
  EXPECT_EQ(fClient.fLog, (CallLog{"flags 0", "flags 0"}));
}

TEST_F(ParamMessages, ByteSideEffectsInOrder) {
  // A pan-flagged byte: the balance/width preference of input 2 in mix 3.
  fHandler.HandleByte(0x02040403, 1);
  // The bus assignment of mix 5, then the stereo pairing of input 6.
  fHandler.HandleByte(0x02000005, 9);
  fHandler.HandleByte(0x01000106, 1);
  // An unlisted address still reports flags 0.
  fHandler.HandleByte(0x01FF0000, 1);
  EXPECT_EQ(fClient.fLog, (CallLog{"pan 2 3", "flags 4", "assign 5 9", "flags 1", "flags 2",
                                   "flags 0"}));
  EXPECT_EQ(fDevice.GetBusValue(5, kMix, kBusAssign)->GetValue(), 9.0f);
  EXPECT_EQ(fDevice.GetInputValue(6, kInput, kInputIsStereoPair)->GetValue(), 1.0f);
  EXPECT_EQ(fDevice.GetInputValue(7, kInput, kInputIsStereoPair)->GetValue(), 1.0f);
}

TEST_F(ParamMessages, ByteRunsAddressIndexesFromZero) {
  const uint8_t bytes[3] = {1, 0, 1};
  fHandler.HandleBytes(0x01000005, 3, bytes);  // phase, index byte 5
  EXPECT_EQ(fDevice.GetInputValue(0, kInput, kInputPhaseInv)->GetValue(), 1.0f);
  EXPECT_EQ(fDevice.GetInputValue(1, kInput, kInputPhaseInv)->GetValue(), 0.0f);
  EXPECT_FALSE(fDevice.GetInputValue(1, kInput, kInputPhaseInv)->IsValid());  // equal: untouched
  EXPECT_EQ(fDevice.GetInputValue(2, kInput, kInputPhaseInv)->GetValue(), 1.0f);
  EXPECT_EQ(fDevice.GetInputValue(5, kInput, kInputPhaseInv)->GetValue(), 0.0f);
  EXPECT_EQ(fClient.fLog.size(), 3u);
  // Bus assignments of mixes 0 and 1 in one run: the client hears the
  // element's index as the mix.
  fClient.fLog.clear();
  const uint8_t assigns[2] = {4, 6};
  fHandler.HandleBytes(0x02000007, 2, assigns);
  EXPECT_EQ(fClient.fLog, (CallLog{"assign 0 4", "flags 1", "assign 1 6", "flags 1"}));
  fClient.fLog.clear();
  fHandler.HandleBytes(0x02000007, 0, assigns);
  EXPECT_TRUE(fClient.fLog.empty());
}

TEST_F(ParamMessages, FloatsUpdateValuesAndReportPanAndActiveIO) {
  Value* pan = fDevice.GetBusInputValue(2, 3, kInputPan);
  Watch(pan, "pan");
  fHandler.HandleFloat(0x02050202, 0.25f);
  EXPECT_EQ(pan->GetValue(), 0.25f);
  EXPECT_EQ(fValueLog.size(), 1u);
  // The active-I/O address has no Value: only the client hears it.
  fHandler.HandleFloat(0x00000700, 258.0f);
  // A float at a flag-1 address updates the Value but reports no
  // assignment, and floats add no change flags.
  fHandler.HandleFloat(0x02000002, 3.0f);
  EXPECT_EQ(fClient.fLog, (CallLog{"pan 3 2", "active 258"}));
  EXPECT_EQ(fDevice.GetBusValue(2, kMix, kBusAssign)->GetValue(), 3.0f);

  const float faders[3] = {0.5f, 0.25f, 1.0f};
  fHandler.HandleFloats(0x020A0309, 3, faders);  // input 8's fader, index byte 9
  for (uint32_t m = 0; m < 3; ++m)
    EXPECT_EQ(fDevice.GetBusInputValue(m, 8, kInputFader)->GetValue(), faders[m]) << m;
}

TEST_F(ParamMessages, NaNCountsAsAChange) {
  Value* trim = fDevice.GetInputValue(3, kInput, kInputTrim);
  Watch(trim, "trim");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  fHandler.HandleFloat(0x01000203, nan);
  fHandler.HandleFloat(0x01000203, nan);
  EXPECT_EQ(fValueLog.size(), 2u);
  fHandler.HandleFloat(0x01000203, 6.0f);
  EXPECT_EQ(trim->GetValue(), 6.0f);
}

TEST_F(ParamMessages, BatchesTextAndHashMessages) {
  fHandler.BeginBatch();
  fHandler.BeginBatchB();
  fHandler.All();
  fHandler.HandleText("ignored");
  fHandler.EndBatch();
  EXPECT_TRUE(fClient.fLog.empty());
  fHandler.HandleHash(0x12345678u, 7);
  EXPECT_EQ(fClient.fLog, (CallLog{"hash 7 305419896"}));
}

TEST_F(ParamMessages, WithoutConverterOnlyHashMessagesArrive) {
  ParamHandler handler(&fClient, nullptr);
  Value* phase = fDevice.GetInputValue(0, kInput, kInputPhaseInv);
  const uint8_t bytes[2] = {1, 1};
  const float floats[2] = {1.0f, 1.0f};
  handler.HandleByte(0x01000000, 1);
  handler.HandleBytes(0x01000000, 2, bytes);
  handler.HandleFloat(0x00000700, 1.0f);
  handler.HandleFloats(0x01000200, 2, floats);
  EXPECT_EQ(phase->GetValue(), 0.0f);
  EXPECT_TRUE(fClient.fLog.empty());
  handler.HandleHash(1, 2);
  EXPECT_EQ(fClient.fLog, (CallLog{"hash 2 1"}));
}

TEST_F(ParamMessages, WithoutClientValuesStillUpdate) {
  ParamHandler handler(nullptr, &fConverter);
  handler.HandleByte(0x02000001, 5);
  handler.HandleFloat(0x00000700, 1.0f);
  handler.HandleHash(1, 2);
  EXPECT_EQ(fDevice.GetBusValue(1, kMix, kBusAssign)->GetValue(), 5.0f);
}

// A constant assignment of the type-22 model ignores the hardware's report;
// the client still hears of it.
TEST_F(ParamMessages, ConstantAssignmentsIgnoreReports) {
  DevicePlenn16 plenn(TestDevice::MakeInfo(22));
  ParamIDTavrikmk3Converter converter(&plenn);
  ParamHandler handler(&fClient, &converter);
  handler.HandleByte(0x02000007, 3);
  EXPECT_EQ(plenn.GetBusValue(7, kMix, kBusAssign)->GetValue(), 254.0f);
  EXPECT_EQ(fClient.fLog, (CallLog{"assign 7 3", "flags 1"}));
}
