// The parser feeding the console's parameter handler: packets received from
// an effects-mixer interface update the model's Values through the wire
// addresses and tell the core device's side of the handler what else the
// change affects.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mixer/Source/Device/BufferedQuorlaParamTransceiver.h"
#include "mixer/Source/Device/QuorlaParamMsgParser.h"
#include "mixer/Source/Device/tests/MixerMessageTestSupport.h"
#include "mixer/model/models/DeviceTavrikmk3.h"
#include "mixer/model/tests/ModelTestSupport.h"
#include "mixer/model/wire/ParamHandler.h"
#include "mixer/model/wire/ParamHandlerClient.h"
#include "mixer/model/wire/ParamIDTavrikmk3Converter.h"

using mixer_msg_test::Build;
using mixer_msg_test::CallLog;
using mixer_msg_test::Receive;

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
  void ActiveIOChanged(float value) override { fLog.push_back("active " + mixer_msg_test::Num(value)); }
  CallLog fLog;
};

// The console's transceiver parses into the model's handler; a second
// transceiver plays the interface. Both are linked before each test.
class MixerMessagesToModel : public ::testing::Test {
 protected:
  void SetUp() override {
    model_test::UseLocalizedWords();
    fDevice = std::make_unique<DeviceTavrikmk3>(model_test::TestDevice::MakeInfo(12));
    fConverter = std::make_unique<ParamIDTavrikmk3Converter>(fDevice.get());
    fHandler = std::make_unique<ParamHandler>(&fClient, fConverter.get());
    fConsole = std::make_unique<BufferedQuorlaParamTransceiver>(
        std::make_unique<QuorlaParamMsgParser>(fHandler.get()));
    for (int i = 0; i < 4; ++i) Exchange();
    ASSERT_EQ(fConsole->LinkState(), 2u);
    ASSERT_EQ(fInterface.LinkState(), 2u);
  }
  void Exchange() {
    Receive(fInterface, Build(*fConsole));
    Receive(*fConsole, Build(fInterface));
  }

  RecordingClient fClient;
  mixer_msg_test::LogHandler fInterfaceLog;
  BufferedQuorlaParamTransceiver fInterface{std::make_unique<QuorlaParamMsgParser>(&fInterfaceLog)};
  std::unique_ptr<DeviceTavrikmk3> fDevice;
  std::unique_ptr<ParamIDTavrikmk3Converter> fConverter;
  std::unique_ptr<ParamHandler> fHandler;
  std::unique_ptr<BufferedQuorlaParamTransceiver> fConsole;
};

}  // namespace

TEST_F(MixerMessagesToModel, HardwareChangesReachTheirValues) {
  Value* phase = fDevice->GetInputValue(4, kInput, kInputPhaseInv);
  Value* pan = fDevice->GetBusInputValue(2, 3, kInputPan);
  Value* assign = fDevice->GetBusValue(5, kMix, kBusAssign);
  ASSERT_NE(phase, nullptr);
  ASSERT_NE(pan, nullptr);
  ASSERT_NE(assign, nullptr);
  const float faders[3] = {0.5f, 0.25f, 1.0f};
  fInterface.BeginBurst();
  fInterface.WriteByte(ParamIDToWireAddress(phase->GetParamID()), 1);
  fInterface.WriteFloat(ParamIDToWireAddress(pan->GetParamID()), 0.25f);
  fInterface.WriteByte(0x02000005, 9);  // bus assignment of mix 5
  fInterface.WriteFloats(0x020A0300, 3, faders);  // input 8's fader in mixes 0 to 2
  fInterface.EndBurst();
  fInterface.WriteHash(0x12345678u, 7);
  Exchange();
  Exchange();
  EXPECT_EQ(phase->GetValue(), 1.0f);
  EXPECT_EQ(pan->GetValue(), 0.25f);
  EXPECT_EQ(assign->GetValue(), 9.0f);
  for (uint32_t m = 0; m < 3; ++m)
    EXPECT_EQ(fDevice->GetBusInputValue(m, 8, kInputFader)->GetValue(), faders[m]) << m;
  // The hash went into the queue at once, ahead of the batch the burst
  // opened when the packet was built.
  EXPECT_EQ(fClient.fLog, (CallLog{"hash 7 305419896", "flags 0", "assign 5 9", "flags 1", "pan 3 2"}));
}

// A message split over two packets changes its Value only when complete.
TEST_F(MixerMessagesToModel, SplitMessageChangesTheValueOnce) {
  Value* trim = fDevice->GetInputValue(3, kInput, kInputTrim);
  ASSERT_NE(trim, nullptr);
  std::string filler(240, 'n');
  fInterface.WriteText(filler.c_str());  // 242 bytes
  // The end of a burst flushes behind the queued text: "b" at 242, the
  // float's nine bytes from 243, three of them in the first packet.
  fInterface.BeginBurst();
  fInterface.WriteFloat(ParamIDToWireAddress(trim->GetParamID()), 6.0f);
  fInterface.EndBurst();
  Receive(*fConsole, Build(fInterface));
  EXPECT_EQ(trim->GetValue(), 0.0f);
  Receive(*fConsole, Build(fInterface));
  EXPECT_EQ(trim->GetValue(), 6.0f);
  EXPECT_TRUE(fClient.fLog.empty());  // floats without flags tell nobody
}

// A damaged stream changes no Value: the packet with an unknown token is
// rejected and the link drops before the message after it.
TEST_F(MixerMessagesToModel, MalformedPayloadChangesNothingAfterIt) {
  Value* phase = fDevice->GetInputValue(1, kInput, kInputPhaseInv);
  ASSERT_NE(phase, nullptr);
  const uint32_t address = ParamIDToWireAddress(phase->GetParamID());
  const mixer_msg_test::Bytes payload =
      mixer_msg_test::Cat({{0x7A}, mixer_msg_test::MsgI(1, address)});
  EXPECT_FALSE(Receive(*fConsole, mixer_msg_test::Packet(2, fConsole->LastSequenceReceived() + 1, payload)));
  EXPECT_EQ(fConsole->LinkState(), 0u);
  EXPECT_EQ(phase->GetValue(), 0.0f);
  EXPECT_TRUE(fClient.fLog.empty());
}
