// The interface model and its base setups against the simulated interface:
// cable names, setting a setup's name (sent, activated, read back), the
// preset triggers per model and the patch replies of model 3.
#include "midiconsole/model/tests/AVModelTestSupport.h"

namespace {

using namespace midimodel_testing;

class BaseSetupAVTest : public AVModelTest {};

TEST_F(BaseSetupAVTest, CableNamesNeedMoreThanTwelveBytes) {
  StartUp(5);
  char small[12];
  std::memset(small, '#', sizeof small);
  fAV->GetCableName(0, 1, small, sizeof small);
  EXPECT_EQ(std::string(small, sizeof small), std::string(12, '#'));
  char name[13];
  fAV->GetCableName(0, 1, name, sizeof name);
  EXPECT_STREQ(name, "In 1");
  fAV->GetCableName(15, 0, name, sizeof name);
  EXPECT_STREQ(name, "Out 16");
  char model[32];
  fAV->GetModelName(model, sizeof model);
  EXPECT_STREQ(model, "MIDI Ferrow XT");
  EXPECT_EQ(fAV->GetMemoryRemaining(), 0x012C);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(BaseSetupAVTest, ANewNameIsPaddedSentActivatedAndReadBack) {
  StartUp(5);
  BaseSetupProvider* setups = fAV->GetBaseSetupProvider();
  setups->SetBaseSetupName(3, "Abc");
  ASSERT_TRUE(RunUntil("current"));
  Step();
  const std::vector<Bytes> sent = Sent();
  ASSERT_GE(sent.size(), 3u);
  ASSERT_EQ(sent[0].size(), 23u);
  EXPECT_EQ(sent[0][5], 0x20);
  EXPECT_EQ(sent[0][8], 3);
  EXPECT_EQ(std::string(sent[0].begin() + 10, sent[0].begin() + 22), "Abc         ");
  EXPECT_EQ(Label(sent[1]), "07 22 3");
  EXPECT_EQ(Label(sent[2]), "identity");
  // The interface now holds the name, is on setup 3, and the engine read
  // the name back with the start-up sequence.
  const Bytes stored = Stored(3, 0x07, 0x20);
  ASSERT_EQ(stored.size(), 23u);
  EXPECT_EQ(std::string(stored.begin() + 10, stored.begin() + 22), "Abc         ");
  EXPECT_EQ(fInterface->With([](auto& p) { return p.CurrentSetup(); }), 3);
  EXPECT_EQ(fEngine->CurrentSetupNumber(), 3);
  char name[13];
  EXPECT_EQ(setups->GetBaseSetupName(3, name), 12);
  EXPECT_STREQ(name, "Abc         ");
  ASSERT_FALSE(fModels.fLog.empty());
  EXPECT_EQ(fModels.fLog[0], "name 3");
  EXPECT_NE(std::find(fModels.fLog.begin(), fModels.fLog.end(), "current setup 3"), fModels.fLog.end());

  // A name longer than twelve keeps its first twelve characters.
  Forget();
  setups->SetBaseSetupName(4, "Thirteen chars");
  ASSERT_TRUE(RunUntil("current"));
  setups->GetBaseSetupName(4, name);
  EXPECT_STREQ(name, "Thirteen cha");
}

TEST_F(BaseSetupAVTest, SetupNumbersOutsideOneToEightAreIgnored) {
  StartUp(5);
  BaseSetupProvider* setups = fAV->GetBaseSetupProvider();
  char name[13] = "unchanged";
  for (uint8_t n : {0, 9, 255}) {
    SCOPED_TRACE(int(n));
    setups->SetBaseSetupName(n, "Bad");
    if (n != 9) setups->ActivateSetup(n);
    setups->SendBaseSetupName(n);
    EXPECT_EQ(setups->GetBaseSetupName(n, name), 0);
    EXPECT_STREQ(name, "");
    Step();
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(fModels.fLog.empty());
  }
  // A name reply for setup 9 is not stored in any record.
  Bytes stray = Stored(1, 0x07, 0x20);
  stray[8] = 9;
  std::memcpy(&stray[10], "Stray name  ", 12);
  FromInterface(stray);
  for (uint8_t n = 1; n <= 8; ++n) {
    setups->GetBaseSetupName(n, name);
    EXPECT_STRNE(name, "Stray name  ");
  }
  EXPECT_TRUE(fModels.fLog.empty());
}

// The factory presets are setups 9 to 16 of the interface: they are
// recalled like the user setups, though they have no record or name here.
TEST_F(BaseSetupAVTest, FactoryPresetsAreRecalledAndSeventeenIsNot) {
  StartUp(5);
  BaseSetupProvider* setups = fAV->GetBaseSetupProvider();
  setups->ActivateSetup(12);
  ASSERT_TRUE(RunUntil("current"));
  Step();
  const std::vector<Bytes> sent = Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(Label(sent[0]), "07 22 12");
  EXPECT_EQ(fInterface->With([](auto& p) { return p.CurrentSetup(); }), 12);
  EXPECT_NE(std::find(fModels.fLog.begin(), fModels.fLog.end(), "current setup 12"), fModels.fLog.end());
  setups->ActivateSetup(17);
  Step();
  EXPECT_TRUE(Sent().empty());
}

TEST_F(BaseSetupAVTest, TriggersOutsideOneToSixteenReadZeroAndChangeNothing) {
  StartUp(5);
  BaseSetupProvider* setups = fAV->GetBaseSetupProvider();
  uint8_t out[3] = {9, 9, 9};
  setups->GetPresetTrigger(17, out);
  EXPECT_EQ(Bytes(out, out + 3), (Bytes{0, 0, 0}));
  const Bytes before = Of(fEngine->fPresetTrigger);
  fEngine->fPresetTrigger.modified = 0;
  const uint8_t bytes[3] = {0x11, 0x22, 0x33};
  setups->SetPresetTrigger(0, bytes);
  setups->SetPresetTrigger(17, bytes);
  EXPECT_EQ(Of(fEngine->fPresetTrigger), before);
  EXPECT_EQ(fEngine->fPresetTrigger.modified, 0);
  // Trigger 1 is bytes 8-10, trigger 16 bytes 53-55, in the given order.
  setups->SetPresetTrigger(1, bytes);
  setups->SetPresetTrigger(16, bytes);
  EXPECT_EQ(fEngine->fPresetTrigger.modified, 1);
  EXPECT_EQ(Bytes(fEngine->fPresetTrigger.Bytes() + 8, fEngine->fPresetTrigger.Bytes() + 11), (Bytes{0x11, 0x22, 0x33}));
  EXPECT_EQ(Bytes(fEngine->fPresetTrigger.Bytes() + 53, fEngine->fPresetTrigger.Bytes() + 56),
            (Bytes{0x11, 0x22, 0x33}));
  setups->GetPresetTrigger(16, out);
  EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x11, 0x22, 0x33}));
}

TEST_F(BaseSetupAVTest, PresetTriggersGoAsEightPatchesOnModelThreeAndOneMessageElsewhere) {
  for (uint32_t model : {3u, 5u, 6u}) {
    SCOPED_TRACE(model);
    if (fAV) {
      Collect();
      fAV->Release();
      fEngine->RemoveDependent(&fRecorder);
      fRecorder.RemoveProvider(fEngine);
      fEngine->Release();
      fAV = nullptr;
      fEngine = nullptr;
    }
    StartUp(model);
    BaseSetupProvider* setups = fAV->GetBaseSetupProvider();
    for (uint8_t n = 1; n <= 16; ++n) {
      const uint8_t bytes[3] = {n, static_cast<uint8_t>(n + 0x20), static_cast<uint8_t>(n + 0x40)};
      setups->SetPresetTrigger(n, bytes);
    }
    setups->RequestPresetTriggers();
    Step();
    std::vector<Bytes> sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(Label(sent[0]), model == 3 ? "07 2F" : "07 31");
    fModels.fLog.clear();
    // The reply overwrote what was set: set it again.
    for (uint8_t n = 1; n <= 16; ++n) {
      const uint8_t bytes[3] = {n, static_cast<uint8_t>(n + 0x20), static_cast<uint8_t>(n + 0x40)};
      setups->SetPresetTrigger(n, bytes);
    }
    setups->SendPresetTriggers();
    Step();
    sent = Sent();
    if (model == 3) {
      ASSERT_EQ(sent.size(), 8u);
      for (uint8_t i = 1; i <= 8; ++i) {
        const Bytes& patch = sent[i - 1];
        ASSERT_EQ(patch.size(), 32u);
        EXPECT_EQ(patch[5], 0x27);
        EXPECT_EQ(patch[8], i);
        EXPECT_EQ(patch[21], i);
        EXPECT_EQ(Bytes(patch.begin() + 28, patch.begin() + 31), (Bytes{i, uint8_t(i + 0x20), uint8_t(i + 0x40)}));
      }
    } else {
      ASSERT_EQ(sent.size(), 1u);
      ASSERT_EQ(sent[0].size(), 57u);
      EXPECT_EQ(sent[0][5], 0x30);
      EXPECT_EQ(Bytes(sent[0].begin() + 53, sent[0].begin() + 56), (Bytes{16, 0x30, 0x50}));
      EXPECT_EQ(fEngine->fPresetTrigger.modified, 0);
      EXPECT_EQ(Stored(0, 0x07, 0x30), sent[0]);
    }
    EXPECT_EQ(fModels.fLog, (std::vector<std::string>{"triggers"}));
  }
}

TEST_F(BaseSetupAVTest, APatchReplyFillsItsTriggerOnlyWhenItsNumbersAgree) {
  StartUp(3);
  BaseSetupProvider* setups = fAV->GetBaseSetupProvider();
  auto patch = [](uint8_t first, uint8_t second) {
    Bytes m(32, 0);
    const uint8_t head[] = {0xF0, 0x00, 0x00, 0x33, 0x07, 0x27};
    std::memcpy(m.data(), head, sizeof head);
    m[8] = first;
    m[21] = second;
    m[28] = 0x0A;
    m[29] = 0x0B;
    m[30] = 0x0C;
    m[31] = 0xF7;
    return m;
  };
  struct Case {
    uint8_t first, second;
    bool filled;
  } cases[] = {{2, 2, true}, {8, 8, true}, {2, 3, false}, {9, 9, false}, {0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.first));
    const uint8_t zero[3] = {0, 0, 0};
    for (uint8_t n = 1; n <= 16; ++n) setups->SetPresetTrigger(n, zero);
    const Bytes before = Of(fEngine->fPresetTrigger);
    fModels.fLog.clear();
    FromInterface(patch(c.first, c.second));
    EXPECT_EQ(fModels.fLog, (std::vector<std::string>{"triggers"}));
    uint8_t out[3];
    if (c.filled) {
      setups->GetPresetTrigger(c.first, out);
      EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x0A, 0x0B, 0x0C}));
    } else {
      // The header and the other triggers stay as they were.
      EXPECT_EQ(Of(fEngine->fPresetTrigger), before);
    }
  }
}

}  // namespace
