// Mixer-message packets through the interface driver's real control device:
// the console's transceiver sends each packet with SendMixerMessage (195)
// and takes the interface's with ReadMixerMessage (194); the recording
// method switch plays the driver, which moves the 260-byte records between
// the console and a simulated interface (a second transceiver) untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "mixer/Source/Device/BufferedQuorlaParamTransceiver.h"
#include "mixer/Source/Device/ClientApiServices.h"
#include "mixer/Source/Device/CoreDeviceHelpers.h"
#include "mixer/Source/Device/MixerMessageRecord.h"
#include "mixer/Source/Device/QuorlaParamMsgParser.h"
#include "mixer/Source/Device/tests/MixerMessageTestSupport.h"
#include "drivers/interface/tests/InterfaceTestSupport.h"

using namespace mixer_msg_test;

namespace {

constexpr uint64_t kDeviceID = 0x0000000300000011ull;
constexpr uint32_t kRead = 194;
constexpr uint32_t kSend = 195;

uint64_t U64At(const Bytes& bytes, size_t offset) {
  uint64_t v = 0;
  std::memcpy(&v, bytes.data() + offset, 8);
  return v;
}

class MixerMessageDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    fMachine = std::make_unique<interface_test::DriverMachine>();
    ASSERT_TRUE(fMachine->Loaded());
    auto& host = fMachine->Host();
    host.SetHandler(kSend, [this](const interface_testing::MethodCall&, ParamBlockReader& reader) {
      StatusBlock* status = reader.Status();
      const uint64_t device = reader.U64();
      const uint64_t address = reader.U64();
      ParamBlockReader::CheckCallerBuffer(address, sizeof(MixerMessageRecord), false, UserMode);
      if (device != kDeviceID) {
        status->code = 27;
        return 0u;
      }
      const auto* record = reinterpret_cast<const MixerMessageRecord*>(address);
      const uint32_t length = std::min(record->fLength, MixerMessageRecord::kCapacity);
      fToInterface.emplace_back(record->fBytes, record->fBytes + length);
      return 0u;
    });
    host.SetHandler(kRead, [this](const interface_testing::MethodCall&, ParamBlockReader& reader) {
      reader.Status();
      reader.U64();
      const uint64_t address = reader.U64();
      ParamBlockReader::CheckCallerBuffer(address, sizeof(MixerMessageRecord), true, UserMode);
      auto* record = reinterpret_cast<MixerMessageRecord*>(address);
      record->fLength = 0;
      if (!fToConsole.empty()) {
        const Bytes& packet = fToConsole.front();
        record->fLength = uint32_t(packet.size());
        std::memcpy(record->fBytes, packet.data(), packet.size());
        fToConsole.pop_front();
      }
      return 0u;
    });
  }
  void TearDown() override {
    zarnfw::DestroyApiSession();
    fMachine.reset();
  }

  // The console's exchange of one tick: every waiting packet in, then one out.
  void ConsoleTick() {
    for (;;) {
      MixerMessageRecord record{};
      CnslException error(__FILE__, __LINE__);
      zarnfw::ReadMixerMessage(error.Status(), kDeviceID, &record);
      ThrowIfApiError(error);
      if (record.fLength == 0) break;
      fConsoleAccepted.push_back(fConsole.ReceivePacket(record.fBytes, record.fLength));
    }
    MixerMessageRecord record{};
    fConsole.BuildPacket(record.fBytes, &record.fLength);
    CnslException error(__FILE__, __LINE__);
    zarnfw::SendMixerMessage(error.Status(), kDeviceID, &record);
    ThrowIfApiError(error);
  }
  // The interface answers each tick with one packet of its own.
  void InterfaceTick() {
    while (!fToInterface.empty()) {
      Receive(fInterface, fToInterface.front());
      fToInterface.pop_front();
    }
    fToConsole.push_back(Build(fInterface));
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      ConsoleTick();
      InterfaceTick();
    }
  }

  std::unique_ptr<interface_test::DriverMachine> fMachine;
  LogHandler fConsoleLog;
  LogHandler fInterfaceLog;
  BufferedQuorlaParamTransceiver fConsole{std::make_unique<QuorlaParamMsgParser>(&fConsoleLog)};
  BufferedQuorlaParamTransceiver fInterface{std::make_unique<QuorlaParamMsgParser>(&fInterfaceLog)};
  std::deque<Bytes> fToInterface;
  std::deque<Bytes> fToConsole;
  std::vector<bool> fConsoleAccepted;
};

}  // namespace

// Both ends start down and link within a few ticks; every operation carries
// the device id and the record's address, and each record holds exactly
// the packet the transceiver built.
TEST_F(MixerMessageDriver, LinkFormsThroughTheDriver) {
  Ticks(4);
  EXPECT_EQ(fConsole.LinkState(), 2u);
  EXPECT_EQ(fInterface.LinkState(), 2u);
  int reads = 0, sends = 0;
  for (const interface_testing::MethodCall& call : fMachine->Host().Calls()) {
    if (call.selector != kRead && call.selector != kSend) continue;
    ASSERT_GE(call.paramBytes.size(), 24u);
    EXPECT_EQ(U64At(call.paramBytes, 8), kDeviceID);
    EXPECT_NE(U64At(call.paramBytes, 16), 0u);
    (call.selector == kRead ? reads : sends)++;
  }
  EXPECT_EQ(sends, 4);
  EXPECT_EQ(reads, 4 + 3);  // one empty read ends each tick's intake
  EXPECT_EQ(fConsoleAccepted, (std::vector<bool>{true, true, true}));
}

// Once linked, a burst written on the console arrives at the interface as
// one batch, and the interface's changes arrive at the console's parser.
TEST_F(MixerMessageDriver, ValuesCrossInBothDirections) {
  Ticks(4);
  fToInterface.clear();
  fConsole.BeginBurst();
  fConsole.WriteByte(0x01000004, 1);
  fConsole.WriteFloat(0x02050202, -0.5f);
  fConsole.EndBurst();
  ConsoleTick();
  ASSERT_EQ(fToInterface.size(), 1u);
  const Bytes sent = fToInterface.front();
  EXPECT_EQ(sent, Packet(2, 4, Cat({{'b'}, MsgI(1, 0x01000004), MsgF(0x02050202, -0.5f), {'e'}})));
  InterfaceTick();
  EXPECT_EQ(fInterfaceLog.fLog, (CallLog{"b", "i 01000004 1", "f 02050202 -0.5", "e"}));

  const uint8_t run[3] = {7, 8, 9};
  fInterface.WriteBytes(0x03000000, 3, run);
  fInterface.WriteHash(0xCAFE, 3);
  // The hash is queued at once; the run waits in the map until the queue is
  // empty, so it goes out one packet later.
  Ticks(2);
  EXPECT_EQ(fConsoleLog.fLog, (CallLog{"# 0000CAFE 3"}));
  ConsoleTick();
  EXPECT_EQ(fConsoleLog.fLog, (CallLog{"# 0000CAFE 3", "I 03000000 3: 7 8 9"}));
}

// A damaged packet from the driver (a 7-byte record) drops the console's
// link; the next ticks rebuild it and traffic flows again.
TEST_F(MixerMessageDriver, DamagedPacketDropsAndRebuildsTheLink) {
  Ticks(4);
  fToConsole.push_back(Bytes{2, 9, 'a', 0, 0, 0, 0});
  ConsoleTick();
  EXPECT_FALSE(fConsoleAccepted.back());
  EXPECT_EQ(fConsole.LinkState(), 0u);
  InterfaceTick();  // the console's packet [0 ...] takes the interface down
  EXPECT_EQ(fInterface.LinkState(), 0u);
  Ticks(4);
  EXPECT_EQ(fConsole.LinkState(), 2u);
  EXPECT_EQ(fInterface.LinkState(), 2u);
  fConsole.WriteByte(0x10, 1);
  Ticks(1);
  EXPECT_EQ(fInterfaceLog.fLog.back(), "i 00000010 1");
}

// A driver error on the operation reaches the caller as CnslException.
TEST_F(MixerMessageDriver, DriverErrorIsThrown) {
  MixerMessageRecord record{};
  record.fLength = 4;
  CnslException error(__FILE__, __LINE__);
  zarnfw::SendMixerMessage(error.Status(), kDeviceID + 1, &record);
  EXPECT_EQ(error.code, 27u);
  EXPECT_THROW(ThrowIfApiError(error), CnslException);
}
