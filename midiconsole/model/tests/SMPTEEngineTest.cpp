// The SMPTE engine against the simulated interface: the write rule (an
// equal value sends and tells nothing), the frame-format byte, the MMC
// offset write, the level table, requests before the setup is loaded, the
// status bit that asks for the settings again, and the global flag held
// while an engine exists.
#include "midiconsole/model/SMPTEEngineAV.h"

#include "midiconsole/model/tests/AVModelTestSupport.h"

namespace {

using namespace midimodel_testing;

class SMPTEEngineTest : public AVModelTest {
 protected:
  SMPTEEngineProvider* Smpte() { return fAV->GetSMPTEEngineProvider(); }
  Bytes SyncStatus(uint8_t flags) {
    Bytes m(21, 0);
    const uint8_t head[] = {0xF0, 0x00, 0x00, 0x33, 0x02, 0x50, 0x00, 1, 2, 3, 4, flags};
    std::memcpy(m.data(), head, sizeof head);
    m[20] = 0xF7;
    return m;
  }
};

TEST_F(SMPTEEngineTest, AStoredValueSendsAndTellsNothing) {
  StartUp(5);
  SMPTEEngineProvider* e = Smpte();
  Forget();
  e->SetFrameFormat(e->GetFrameFormat());
  e->SetFreewheel(e->GetFreewheel());
  e->SetLTCOutputLevel(e->GetLTCOutputLevel());
  e->SetMMCID(e->GetMMCID());
  e->SetSyncSource(e->GetSyncSource());
  e->SetSampleRate(e->GetSampleRate());
  e->SetSyncFlag(e->GetSyncFlag());
  for (uint8_t i = 0; i < 16; ++i) e->SetSyncRouting(i, e->GetSyncRouting(i));
  for (uint8_t i = 0; i < 24; ++i) e->SetMMCRouting(i, e->GetMMCRouting(i));
  e->SetStillFrameSensitivity(e->GetStillFrameSensitivity());
  e->SetGlobalFlag(0x02, e->IsGlobalFlagSet(0x02));
  e->SetSyncOption(0x04, e->IsSyncOptionSet(0x04));
  e->SetLTCOutputLevel(8);  // no such level
  e->SetSyncRouting(16, 1);  // past the sixteen routing bytes
  e->SetMMCRouting(24, 1);
  Step();
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(fModels.fLog.empty());
  EXPECT_EQ(e->GetSyncRouting(16), 0);
}

TEST_F(SMPTEEngineTest, EachSetterWritesItsByteSendsItsMessageAndTells) {
  StartUp(5);
  SMPTEEngineProvider* e = Smpte();
  SMPTEMsg& smpte = fEngine->CurrentRecord().fSMPTE;
  smpte.SetByte(8, 0x02);
  smpte.modified = 0;
  Forget();
  e->SetFreewheel(5);
  EXPECT_EQ(smpte.Byte(8), 0x2A);
  Step();
  std::vector<Bytes> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), 22u);
  EXPECT_EQ(sent[0][8], 0x2A);
  EXPECT_EQ(Stored(fEngine->CurrentSetupNumber(), 0x02, 0x0D), sent[0]);
  EXPECT_EQ(fModels.fLog, (std::vector<std::string>{"freewheel 5"}));
  EXPECT_EQ(smpte.modified, 0);

  struct Case {
    const char* what;
    std::function<void()> set;
    size_t length;
    std::string told;
  } cases[] = {
      {"format", [&] { e->SetFrameFormat(3); }, 22, "format 3"},
      {"level", [&] { e->SetLTCOutputLevel(6); }, 22, "level 6"},
      {"mmc id", [&] { e->SetMMCID(0x15); }, 18, "mmc id 21"},
      {"sync source", [&] { e->SetSyncSource(static_cast<uint8_t>(e->GetSyncSource() ^ 1)); }, 58, ""},
      {"sync routing", [&] { e->SetSyncRouting(3, static_cast<uint8_t>(e->GetSyncRouting(3) ^ 1)); }, 58, ""},
      {"still frame", [&] { e->SetStillFrameSensitivity(0x11); }, 58, "still frame 17"},
      {"sample rate", [&] { e->SetSampleRate(static_cast<uint8_t>((e->GetSampleRate() + 1) & 7)); }, 58, "-"},
      {"global flag", [&] { e->SetGlobalFlag(0x84, !e->IsGlobalFlagSet(0x84)); }, 18, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fModels.fLog.clear();
    c.set();
    Step();
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), c.length);
    if (std::string(c.told) == "-")
      EXPECT_TRUE(fModels.fLog.empty());
    else if (!c.told.empty())
      EXPECT_EQ(fModels.fLog, (std::vector<std::string>{c.told}));
    else
      EXPECT_EQ(fModels.fLog.size(), 1u);
  }
  EXPECT_EQ(smpte.Byte(8), 0x2B);
  EXPECT_EQ(e->GetLTCOutputLevel(), 6);
  EXPECT_EQ(smpte.Byte(9), 9);
  // The chain offset waits for the next sync message; the generator state
  // and start time always go.
  e->SetADATChainOffsetHours(2);
  Step();
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(fEngine->CurrentRecord().fSync.modified, 1);
  e->SetGeneratorRunning(false);
  e->SetGeneratorRunning(false);
  SYNCCOUNT start;
  start.hours = 1;
  start.minutes = 2;
  start.seconds = 3;
  start.frames = 4;
  e->SetStartTime(start);
  Step();
  EXPECT_EQ(Sent().size(), 3u);
  EXPECT_EQ(e->GetStartTime(), start);
  EXPECT_FALSE(e->IsGeneratorRunning());
}

TEST_F(SMPTEEngineTest, TheOffsetGoesAsAnMmcWriteWithTheFormatsTypeBits) {
  StartUp(5);
  SMPTEEngineProvider* e = Smpte();
  e->SetFrameFormat(kFormat25);
  Forget();
  SYNCCOUNT offset;
  offset.hours = 1;
  offset.minutes = 2;
  offset.seconds = 3;
  offset.frames = 4;
  e->SetTimebaseOffset(offset);
  EXPECT_EQ(e->GetTimebaseOffset(), offset);
  Step();
  const std::vector<Bytes> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  const uint8_t id = e->GetMMCID();
  EXPECT_EQ(sent[0], (Bytes{0xF0, 0x7F, id, 0x06, 0x40, 0x06, 0x03, 0x21, 0x02, 0x03, 0x04, 0x00, 0xF7}));
  const struct {
    uint8_t format, bits;
  } types[] = {{0, 0x00}, {1, 0x20}, {2, 0x40}, {3, 0x60}, {4, 0x60}, {5, 0x00}};
  for (const auto& t : types) EXPECT_EQ(TimecodeTypeBits(t.format), t.bits) << int(t.format);
}

TEST_F(SMPTEEngineTest, LevelBytesMapThroughTheTable) {
  const uint8_t bytes[8] = {4, 3, 2, 1, 0, 10, 9, 8};
  for (uint8_t k = 0; k < 8; ++k) {
    EXPECT_EQ(SMPTEEngineAV::kLevelTable[k], bytes[k]);
    EXPECT_EQ(SMPTEEngineAV::LevelIndex(bytes[k]), k);
  }
  for (uint8_t odd : {5, 6, 7, 11, 0x7F}) EXPECT_EQ(SMPTEEngineAV::LevelIndex(odd), 0) << int(odd);
}

TEST_F(SMPTEEngineTest, RequestsWaitForALoadedSetup) {
  MultiportIdentity identity;
  fInterface = std::make_unique<hardware::midiinterface::MultiportInterface>(identity);
  fAV = new MidiInterfaceAV(LocationOf(fInterface->PortName(), identity.model));
  fEngine = fAV->GetMediator();
  fEngine->AddReference();
  fEngine->AddDependent(&fRecorder);
  fEngine->Open();
  Smpte()->RequestGlobals();
  Smpte()->RequestSMPTESettings();
  Step();
  EXPECT_TRUE(Sent().empty());
  fEngine->RefreshData();
  ASSERT_TRUE(RunUntil("current"));
  Step();
  Forget();
  Smpte()->RequestGlobals();
  Smpte()->RequestSMPTESettings();
  Step();
  std::vector<std::string> labels;
  for (const Bytes& m : Sent()) labels.push_back(Label(m) + " " + std::to_string(m.size()));
  EXPECT_EQ(labels, (std::vector<std::string>{"02 1C 8", "02 1D 8"}));
}

TEST_F(SMPTEEngineTest, AChangeOfTheTimecodeBitAsksForTheSettingsAgain) {
  StartUp(5);
  const struct {
    uint8_t flags;
    bool asks;
  } steps[] = {{0x00, false}, {0x02, true}, {0x03, false}, {0x01, true}, {0x00, false}};
  for (const auto& s : steps) {
    SCOPED_TRACE(int(s.flags));
    fModels.fLog.clear();
    FromInterface(SyncStatus(s.flags));
    Step();
    std::vector<std::string> labels;
    for (const Bytes& m : Sent()) labels.push_back(Label(m));
    if (s.asks) {
      ASSERT_FALSE(labels.empty());
      EXPECT_EQ(labels[0], "02 1D");
    } else {
      EXPECT_TRUE(labels.empty());
    }
    ASSERT_FALSE(fModels.fLog.empty());
    EXPECT_EQ(fModels.fLog[0], "sync status");
  }
  EXPECT_EQ(Smpte()->GetMeasuredTimebase(), 0x1234u);
}

TEST_F(SMPTEEngineTest, ReceivedSettingsTellOnlyWhatChanged) {
  StartUp(5);
  Bytes smpte = Stored(fEngine->CurrentSetupNumber(), 0x02, 0x0D);
  ASSERT_EQ(smpte.size(), 22u);
  Forget();
  FromInterface(smpte);
  // Nothing changed: only the level is always told (and the routing page
  // re-reads its time-code mask).
  EXPECT_EQ(fModels.fLog.size(), 2u);
  EXPECT_EQ(fModels.fLog[0].rfind("level", 0), 0u);
  EXPECT_EQ(fModels.fLog[1], "routings");
  smpte[8] = 0x19;
  smpte[12] = 0x05;
  fModels.fLog.clear();
  FromInterface(smpte);
  std::vector<std::string> told;
  for (const auto& t : fModels.fLog)
    if (t != "routings") told.push_back(t);
  ASSERT_EQ(told.size(), 4u);
  EXPECT_EQ(told[0], "format 1");
  EXPECT_EQ(told[1], "freewheel 3");
  EXPECT_EQ(told[3].rfind("timecode", 0), 0u);
}

TEST_F(SMPTEEngineTest, TheEngineHoldsItsGlobalFlagWhileItExists) {
  StartUp(5);
  Bytes global = Stored(0, 0x02, 0x0C);
  ASSERT_EQ(global.size(), 18u);
  EXPECT_EQ(global[14] & SMPTEEngineAV::kEnginePresentFlag, SMPTEEngineAV::kEnginePresentFlag);
  EXPECT_TRUE(Smpte()->IsGlobalFlagSet(SMPTEEngineAV::kEnginePresentFlag));
  // The interface model goes while the engine (held here) keeps the port
  // open: the clearing write reaches the interface.
  Collect();
  fAV->Release();
  fAV = nullptr;
  Step();
  global = Stored(0, 0x02, 0x0C);
  EXPECT_EQ(global[14] & SMPTEEngineAV::kEnginePresentFlag, 0);
  const std::vector<Bytes> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], global);
}

// The whole model goes at once (its window destroyed): the engine's
// clearing write is the last the port sends, and the port's close delivers
// it before it lets go of the output.
TEST_F(SMPTEEngineTest, TheClearingWriteReachesTheInterfaceWhenThePortClosesRightAfter) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    StartUp(5);
    ASSERT_EQ(Stored(0, 0x02, 0x0C)[14] & SMPTEEngineAV::kEnginePresentFlag, SMPTEEngineAV::kEnginePresentFlag);
    Collect();
    Detach();
    Step();
    const Bytes global = Stored(0, 0x02, 0x0C);
    ASSERT_EQ(global.size(), 18u);
    EXPECT_EQ(global[14] & SMPTEEngineAV::kEnginePresentFlag, 0);
    const std::vector<Bytes> sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), global);
  }
}

}  // namespace
