// The save walk over the eight base setups, setup numbers above 8, the
// factory reset with the unique ID, and the unique-ID reply's length.
#include "midiconsole/model/tests/EngineTestSupport.h"

namespace {

using namespace midimodel_testing;
using hardware::midiinterface::MultiportIdentity;
using hardware::midiinterface::MultiportProtocol;

class SaveWalkTest : public EngineTest {
 protected:
  void StartUp(uint32_t model, bool networked = false) {
    MultiportIdentity identity;
    identity.model = model;
    identity.networked = networked;
    Attach(identity);
    fEngine->RefreshData();
    ASSERT_TRUE(RunUntil("current"));
    Step();
    ClearRequests();
    fRecorder.Reset();
  }
  void Activate(uint8_t setup) {
    Bytes activate{0xF0, 0x00, 0x00, 0x33, 0x07, 0x22, 0x00, 0x00, setup, 0xF7};
    fInterface->With([&](MultiportProtocol& p) { return p.Take(activate.data(), activate.size()).size(); });
  }
};

TEST_F(SaveWalkTest, EverySetupGetsAFullPassAndTheRememberedOneComesBack) {
  for (uint32_t model : {5u, 3u}) {
    SCOPED_TRACE(model);
    StartUp(model);
    // The interface is on setup 5; the engine learns it by a refresh.
    Activate(5);
    fEngine->RefreshData();
    ASSERT_TRUE(RunUntil("current"));
    Step();
    EXPECT_EQ(fEngine->CurrentSetupNumber(), 5);
    ClearRequests();
    fRecorder.Reset();

    fEngine->BeginSaveWalk();
    EXPECT_TRUE(fEngine->IsSaveWalking());
    ASSERT_TRUE(RunUntil("walk done"));
    // While walking the models heard nothing but activity.
    // (The next pass may have begun in the same tick.)
    ASSERT_FALSE(fRecorder.fLog.empty());
    EXPECT_EQ(fRecorder.fLog.front(), "walk done");
    EXPECT_FALSE(fEngine->IsSaveWalking());
    EXPECT_EQ(fEngine->CurrentSetupNumber(), 5);
    ASSERT_TRUE(RunUntil("current"));
    // One more pass re-read setup 5, this time with the notifications.
    EXPECT_EQ(fRecorder.Count("bulk 0"), 1u);
    EXPECT_EQ(fRecorder.Count("global"), 1u);
    // Model 3 is asked for its setup as well: two answers.
    EXPECT_EQ(fRecorder.Count("setup"), model == 3 ? 2u : 1u);
    // The walk sent the current name first, then activated 1 to 8 in turn
    // and the remembered setup last, each followed by a full pass.
    const std::vector<std::string> requests = Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0], "07 20");
    std::vector<std::string> activations;
    size_t syncRequests = 0;
    for (const auto& r : requests) {
      if (r.rfind("07 22", 0) == 0) activations.push_back(r);
      syncRequests += r == "02 1F";
    }
    EXPECT_EQ(activations, (std::vector<std::string>{"07 22 1", "07 22 2", "07 22 3", "07 22 4", "07 22 5", "07 22 6",
                                                     "07 22 7", "07 22 8", "07 22 5"}));
    EXPECT_EQ(syncRequests, 9u);
    // Each record holds its own setup's data.
    for (uint8_t setup = 1; setup <= 8; ++setup) {
      EXPECT_TRUE(fEngine->Record(setup).fLoaded) << int(setup);
      const Bytes sync = fInterface->With([&](MultiportProtocol& p) { return p.Stored(setup, 0x02, 0x0F); });
      EXPECT_EQ(Bytes(fEngine->Record(setup).fSync.Bytes(), fEngine->Record(setup).fSync.Bytes() + 58), sync)
          << int(setup);
      const Bytes pedal = fInterface->With([&](MultiportProtocol& p) { return p.Stored(setup, 0x07, 0x32); });
      if (model != 3) {
        EXPECT_EQ(Bytes(fEngine->Record(setup).fPedalType2.Bytes(), fEngine->Record(setup).fPedalType2.Bytes() + 212),
                  pedal);
      }
    }
    EXPECT_EQ(fInterface->With([](MultiportProtocol& p) { return p.CurrentSetup(); }), 5);
    fEngine->RemoveDependent(&fRecorder);
    fRecorder.RemoveProvider(fEngine);
    fEngine->Release();
    fEngine = nullptr;
    fRecorder.Reset();
  }
}

TEST_F(SaveWalkTest, AReplyThatNeverComesEndsTheWalkWithACommunicationsError) {
  StartUp(5);
  // Setup 1's bulk dump is withheld: the walk waits there, then gives up.
  fInterface->With([](MultiportProtocol& p) {
    p.WithholdNextReply(0x02, 0x20);
    return 0;
  });
  fEngine->BeginSaveWalk();
  for (int k = 0; k < 100; ++k) Step();
  EXPECT_TRUE(fEngine->IsSaveWalking());
  EXPECT_EQ(fEngine->StartupState(), 5u);
  for (int k = 0; k < 150; ++k) Step();
  EXPECT_FALSE(fEngine->IsSaveWalking());
  EXPECT_EQ(fEngine->StartupState(), 0u);
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(fBoxes.Boxes()[0].text, u"A communications error occurred");
  EXPECT_EQ(fRecorder.Count("walk done"), 0u);
  EXPECT_EQ(fRecorder.Count("walk failed"), 1u);
  EXPECT_EQ(Requests().back(), "02 30 0");
  EXPECT_EQ(fEngine->CurrentSetupNumber(), 1);
  EXPECT_FALSE(fEngine->Record(1).fLoaded);
  // The interface was left on setup 1; a refresh reads it completely.
  fEngine->RefreshData();
  ASSERT_TRUE(RunUntil("current"));
  EXPECT_TRUE(fEngine->Record(1).fLoaded);
}

TEST_F(SaveWalkTest, ASetupAboveEightStoresIntoTheNinthRecord) {
  StartUp(5);
  const Bytes activate{0xF0, 0x00, 0x00, 0x33, 0x07, 0x22, 0x00, 0x00, 12, 0xF7};
  fEngine->ReceiveSysEx(activate.data(), activate.size());
  EXPECT_EQ(fEngine->CurrentSetupNumber(), 12);
  EXPECT_EQ(&fEngine->CurrentRecord(), &fEngine->Record(0));
  EXPECT_NE(&fEngine->CurrentRecord(), &fEngine->Record(8));
  Bytes smpte(22, 0x05);
  smpte[0] = 0xF0, smpte[1] = 0, smpte[2] = 0, smpte[3] = 0x33, smpte[4] = 0x02, smpte[5] = 0x0D, smpte[6] = 0;
  smpte[21] = 0xF7;
  fEngine->ReceiveSysEx(smpte.data(), smpte.size());
  EXPECT_EQ(fEngine->Record(12).fSMPTE.Byte(7), 0x05);
  EXPECT_NE(fEngine->Record(8).fSMPTE.Byte(7), 0x05);
  EXPECT_EQ(fRecorder.Count("setup"), 1u);
  // A non-zero index byte where 0 is required is not stored.
  smpte[6] = 1;
  smpte[7] = 0x06;
  fEngine->ReceiveSysEx(smpte.data(), smpte.size());
  EXPECT_EQ(fEngine->Record(12).fSMPTE.Byte(7), 0x05);
  EXPECT_EQ(fRecorder.Count("smpte"), 1u);
}

TEST_F(SaveWalkTest, FullResetStepsTwentyTimesAndWritesTheLearnedIdentityBack) {
  struct Case {
    bool networked;
    size_t uniqueIDReply;
    bool writesID;
  } cases[] = {{false, 16, true}, {true, 16, true}, {false, 14, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.networked);
    SCOPED_TRACE(c.uniqueIDReply);
    MultiportIdentity identity;
    identity.model = 6;
    identity.networked = c.networked;
    identity.box = 3;
    Attach(identity);
    fInterface->With([&](MultiportProtocol& p) {
      p.SetUniqueIDReplyLength(c.uniqueIDReply);
      return 0;
    });
    fEngine->RefreshData();
    ASSERT_TRUE(RunUntil("current"));
    Step();
    EXPECT_EQ(fEngine->HasUniqueID(), c.writesID);
    uint8_t learned[5] = {};
    fEngine->GetUniqueID(learned);
    EXPECT_EQ(learned[0], c.writesID ? 0x11 : 0x00);  // a 14-byte reply leaves the ID as it was
    EXPECT_EQ(fEngine->BoxNumber(), 3);
    const uint8_t byte8 = fEngine->fGlobalParameters.Byte(8);
    ClearRequests();
    fRecorder.Reset();
    fLoopCalls.clear();
    fEngine->FullReset();
    EXPECT_EQ(fLoopCalls, std::vector<unsigned>(20, 100u));
    EXPECT_GE(fRecorder.fActivity, 20);
    std::vector<std::string> expected{"02 0E"};
    if (c.writesID) expected.push_back("write id");
    if (c.networked) expected.push_back("02 0C");
    EXPECT_EQ(Requests(), expected);
    const uint8_t* id = fInterface->With([](MultiportProtocol& p) { return p.UniqueID(); });
    EXPECT_EQ(id[0], c.writesID ? 0x11 : 0x00);
    EXPECT_EQ(id[4], c.writesID ? 0x55 : 0x00);
    if (c.networked) {
      const Bytes global = fInterface->With([](MultiportProtocol& p) { return p.Stored(0, 0x02, 0x0C); });
      ASSERT_EQ(global.size(), 18u);
      EXPECT_EQ(global[8], ((byte8 | 4) & 0x3F));
      EXPECT_EQ(fEngine->fGlobalParameters.modified, 0);
    }
    EXPECT_EQ(fInterface->With([](MultiportProtocol& p) { return p.FullResets(); }), 1);
    fEngine->RemoveDependent(&fRecorder);
    fRecorder.RemoveProvider(fEngine);
    fEngine->Release();
    fEngine = nullptr;
    fRecorder.Reset();
    fInterface.reset();
  }
}

TEST_F(SaveWalkTest, SetUniqueIDWritesItWithTheBoxNumber) {
  StartUp(5);
  const uint8_t id[5] = {9, 8, 7, 6, 5};
  fEngine->SetUniqueID(id);
  EXPECT_EQ(Requests(), std::vector<std::string>{"write id"});
  const uint8_t* stored = fInterface->With([](MultiportProtocol& p) { return p.UniqueID(); });
  EXPECT_EQ(Bytes(stored, stored + 5), Bytes(id, id + 5));
  // MMC commands go to the interface's device ID (global byte 9).
  const uint8_t stop[] = {0x01};
  ClearRequests();
  fEngine->SendMmc(stop, 1);
  platform::winmm::WaitForDelivery();
  const Bytes sent = fInterface->With([](MultiportProtocol& p) { return p.Received().back(); });
  EXPECT_EQ(sent, (Bytes{0xF0, 0x7F, fEngine->fGlobalParameters.Byte(9), 0x06, 0x01, 0xF7}));
}

}  // namespace
