// The protocol engine against the simulated multiport interface on the
// manual clock: the start-up request sequence per model, the identity of a
// networked pair, the restart after a lone F7, and the time-out of a step
// whose reply never comes.
#include "midiconsole/model/tests/EngineTestSupport.h"

namespace {

using namespace midimodel_testing;
using hardware::midiinterface::MultiportIdentity;
using hardware::midiinterface::MultiportProtocol;

MultiportIdentity Model(uint32_t model) {
  MultiportIdentity identity;
  identity.model = model;
  return identity;
}

std::vector<std::string> StartRequests() {
  return {"identity", "07 28 1", "07 28 2", "07 28 3", "07 28 4", "07 28 5",
          "07 28 6",  "07 28 7", "07 28 8", "gsid?",   "07 21"};
}

// After the setup answer, the requests of models 5 and 6 and of model 3.
std::vector<std::string> PassRequests(bool chronvale) {
  std::vector<std::string> pass;
  if (chronvale) {
    pass = {"07 2D", "02 1B 2", "02 30 8", "02 30 0"};
  } else {
    pass = {"07 33", "02 30 0"};
  }
  // The settled global parameters (bit 3 of byte 14 was set) go back
  // before the memory request.
  for (const char* r : {"02 1B 0", "02 1C", "02 0C", "07 26", "02 1D", "02 1F", "mmc 42 01 03"}) pass.push_back(r);
  return pass;
}

class StartupTest : public EngineTest {};

TEST_F(StartupTest, RefreshDataSendsTheTabledRequestsAndEndsWithDataIsCurrent) {
  struct Case {
    uint32_t model;
    uint32_t inputs, outputs;
  } cases[] = {{5, 8, 8}, {6, 4, 6}, {3, 8, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Attach(Model(c.model));
    EXPECT_EQ(fEngine->GetDescription().inputCables, c.inputs);
    EXPECT_EQ(fEngine->GetDescription().outputCables, c.outputs);
    fEngine->RefreshData();
    EXPECT_EQ(fEngine->StartupState(), 1u);
    ASSERT_TRUE(RunUntil("current"));
    std::vector<std::string> expected = StartRequests();
    // The GSID reply asks for the unique ID before the setup answer comes.
    expected.push_back("id?");
    for (const auto& r : PassRequests(c.model == 3)) expected.push_back(r);
    EXPECT_EQ(Requests(), expected);
    EXPECT_EQ(fEngine->StartupState(), 0u);
    EXPECT_EQ(fRecorder.Count("current"), 1u);
    // What the interface holds is now the data image.
    const Bytes smpte = fInterface->With([](MultiportProtocol& p) { return p.Stored(1, 0x02, 0x0D); });
    EXPECT_EQ(Bytes(fEngine->CurrentRecord().fSMPTE.Bytes(), fEngine->CurrentRecord().fSMPTE.Bytes() + 22), smpte);
    EXPECT_EQ(fEngine->fGlobalParameters.Byte(14) & 0x08, 0);
    EXPECT_TRUE(fEngine->CurrentRecord().fLoaded);
    EXPECT_TRUE(fEngine->HasUniqueID());
    EXPECT_EQ(fEngine->DeviceVersion()[1], 1);
    EXPECT_EQ(fEngine->DeviceVersion()[3], 3);
    // The MMC read answer reaches the models as an unknown message.
    Step();
    ASSERT_FALSE(fRecorder.fUnknown.empty());
    EXPECT_EQ(fRecorder.fUnknown.back()[3], 0x07);
    // Model 3 waited 250 ms between the two bulk dump requests.
    EXPECT_EQ(fLoopCalls, c.model == 3 ? std::vector<unsigned>{250} : std::vector<unsigned>{});
    EXPECT_TRUE(fBoxes.Boxes().empty());
    fEngine->RemoveDependent(&fRecorder);
    fRecorder.RemoveProvider(fEngine);
    fEngine->Release();
    fEngine = nullptr;
    fRecorder.Reset();
    fLoopCalls.clear();
  }
}

TEST_F(StartupTest, ModelThreeGoesOnOnlyWithACurveTableWhoseByteSixHasBitZero) {
  Attach(Model(3));
  fInterface->With([](MultiportProtocol& p) {
    p.SetCurveTableFlags(0x02);
    return 0;
  });
  fEngine->RefreshData();
  for (int k = 0; k < 50; ++k) Step();
  EXPECT_EQ(fEngine->StartupState(), 9u);
  EXPECT_EQ(fRecorder.Count("curve 2"), 1u);  // the pedal models still hear it
  EXPECT_EQ(Requests().back(), "07 2D");
  // A table with the bit moves it on.
  fInterface->SendToHost([] {
    Bytes table(137, 0);
    table[0] = 0xF0, table[3] = 0x33, table[4] = 0x07, table[5] = 0x16, table[6] = 0x01, table[136] = 0xF7;
    return table;
  }());
  ASSERT_TRUE(RunUntil("current"));
}

TEST_F(StartupTest, ANetworkedIdentityGivesSixteenCablesAndStartsNothing) {
  MultiportIdentity identity = Model(6);
  identity.networked = true;
  Attach(identity);
  fEngine->RefreshData();
  const Bytes networked = hardware::midiinterface::IdentityReply(identity, true);
  fEngine->ReceiveSysEx(networked.data(), networked.size());
  EXPECT_TRUE(fEngine->IsNetworked());
  EXPECT_EQ(fEngine->GetDescription().inputCables, 16u);
  EXPECT_EQ(fEngine->GetDescription().outputCables, 16u);
  EXPECT_EQ(fEngine->StartupState(), 1u);
  EXPECT_EQ(Requests(), std::vector<std::string>{"identity"});
  // The pair answers for itself as well: that answer starts the sequence.
  ASSERT_TRUE(RunUntil("current"));
  EXPECT_EQ(fRecorder.Count("bulk 0"), 1u);
}

TEST_F(StartupTest, ALoneF7DuringStartUpRestartsIt) {
  Attach(Model(5));
  fInterface->With([](MultiportProtocol& p) {
    p.InjectBeforeNextReply(0x07, 0x22, Bytes{0xF7});
    return 0;
  });
  fEngine->RefreshData();
  ASSERT_TRUE(RunUntil("current"));
  size_t identities = 0;
  for (const auto& r : Requests()) identities += r == "identity";
  EXPECT_EQ(identities, 2u);
  EXPECT_EQ(fRecorder.Count("current"), 1u);
  // Outside the start-up a lone F7 is just an unknown message (once the
  // answer to the closing MMC command is in).
  Step();
  Step();
  fRecorder.fUnknown.clear();
  fInterface->SendToHost(Bytes{0xF7});
  Step();
  Step();
  ASSERT_EQ(fRecorder.fUnknown.size(), 1u);
  EXPECT_EQ(fRecorder.fUnknown[0], Bytes{0xF7});
  EXPECT_EQ(fEngine->StartupState(), 0u);
}

TEST_F(StartupTest, AWithheldReplyEndsThePassWithACommunicationsError) {
  Attach(Model(5));
  fInterface->With([](MultiportProtocol& p) {
    p.WithholdNextReply(0x02, 0x0F);
    return 0;
  });
  fEngine->RefreshData();
  for (int k = 0; k < 100; ++k) Step();  // one second
  EXPECT_EQ(fEngine->StartupState(), 8u);
  EXPECT_TRUE(fBoxes.Boxes().empty());
  for (int k = 0; k < 150; ++k) Step();
  EXPECT_EQ(fEngine->StartupState(), 0u);
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(fBoxes.Boxes()[0].text, u"A communications error occurred");
  EXPECT_EQ(fBoxes.Boxes()[0].caption, u"Brennaford Error");
  EXPECT_EQ(fRecorder.Count("current"), 0u);
  // The order of the requests is the tabled one up to the unanswered step.
  std::vector<std::string> requests = Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back(), "02 1F");
  // A refresh starts over and completes.
  fEngine->RefreshData();
  ASSERT_TRUE(RunUntil("current"));
  EXPECT_EQ(fBoxes.Boxes().size(), 1u);
}

TEST_F(StartupTest, BrokenFramingAndForeignMessagesGoToTheUnknownListeners) {
  Attach(Model(5));
  ::testing::internal::CaptureStdout();
  const Bytes unframed{0xF0, 0x00, 0x00, 0x33, 0x02, 0x0C, 0x00, 0x01};
  fEngine->ReceiveSysEx(unframed.data(), unframed.size());
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("failed zarnSysExTest, msg[msgSize-1] = 0x1, should be 0xf7"), std::string::npos);
  ASSERT_EQ(fRecorder.fUnknown.size(), 1u);
  EXPECT_EQ(fRecorder.fUnknown[0], unframed);
  EXPECT_EQ(fRecorder.Count("global"), 0u);
  EXPECT_EQ(fRecorder.fActivity, 1);
  // A message of another maker's group is not handled and still counts as
  // activity.
  const Bytes otherGroup{0xF0, 0x00, 0x00, 0x33, 0x09, 0x01, 0x00, 0xF7};
  fEngine->ReceiveSysEx(otherGroup.data(), otherGroup.size());
  EXPECT_EQ(fRecorder.fUnknown.size(), 1u);
  EXPECT_EQ(fRecorder.fActivity, 2);
}

// A reply cut short, or one holding a byte SysEx cannot carry, poisons
// nothing: the start-up ends, the data image keeps only 7-bit data, and the
// messages the engine builds from it (the MMC device ID among them) reach
// the interface whole, so a refresh reads it to the end again.
TEST_F(StartupTest, AShortOrEightBitReplyLeavesNoByteTheWireCannotCarry) {
  const Bytes shortGlobals{0xF0, 0x00, 0x00, 0x33, 0x02, 0x0C, 0x00, 0x01, 0x12, 0xF7};
  const Bytes eightBitGlobals{0xF0, 0x00, 0x00, 0x33, 0x02, 0x0C, 0x00, 0x01, 0x12, 0x9F, 0x00, 0x03,
                              0x01, 0x20, 0x01, 0x00, 0x00, 0xF7};
  for (const Bytes& reply : {shortGlobals, eightBitGlobals}) {
    SCOPED_TRACE(reply.size());
    Attach(Model(5));
    fEngine->RefreshData();
    ASSERT_TRUE(RunUntil("current"));
    fInterface->SendToHost(reply);
    Step();
    Step();
    const GlobalParameters& globals = fEngine->fGlobalParameters;
    const Bytes stored(globals.Bytes(), globals.Bytes() + globals.Length());
    ASSERT_EQ(stored.size(), 18u);
    for (size_t k = 1; k + 1 < stored.size(); ++k) EXPECT_EQ(stored[k] & 0x80, 0) << "byte " << k;
    EXPECT_EQ(stored.back(), 0xF7);
    ClearRequests();
    fRecorder.Reset();
    fEngine->RefreshData();
    ASSERT_TRUE(RunUntil("current"));
    fInterface->With([](MultiportProtocol& p) {
      for (const Bytes& m : p.Received()) {
        EXPECT_EQ(m.front(), 0xF0);
        EXPECT_EQ(m.back(), 0xF7);
        for (size_t k = 1; k + 1 < m.size(); ++k) EXPECT_EQ(m[k] & 0x80, 0);
      }
      return 0;
    });
    EXPECT_EQ(fRecorder.Count("current"), 1u) << "read to the end once";
    fEngine->RemoveDependent(&fRecorder);
    fRecorder.RemoveProvider(fEngine);
    fEngine->Release();
    fEngine = nullptr;
  }
}

}  // namespace
