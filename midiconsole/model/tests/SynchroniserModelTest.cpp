// The synchroniser's model: its creation, the SMPTE and sync mapping to
// properties, the transport with its chained machines, the video overlay
// and the empty models, against the simulated synchroniser.
#include <gtest/gtest.h>

#include "midiconsole/model/DestListDQV.h"
#include "midiconsole/model/GSProperty.h"
#include "midiconsole/model/SMPTEEngineDQV.h"
#include "midiconsole/model/SourceListDQV.h"
#include "midiconsole/model/TransportDQV.h"
#include "midiconsole/model/tests/DQVTestSupport.h"

namespace midimodel_testing {
namespace {

using gsproperty::Key;

class SynchroniserModelTest : public DQVModelTest {
 protected:
  // The box's property changed on its front panel, and the engine's copy
  // and reactions after the report.
  void BoxSets(const Bytes& key, const Bytes& value) {
    fBox->ChangeProperty(key, value);
    Step();
  }
  // Reports a property that the box does not report by itself.
  void Reported(const Bytes& key, const Bytes& value) {
    Bytes m{0xF0, 0x00, 0x00, 0x33, 0x20, fEngine->BoxNumber(), 0x01, 0x00};
    m.insert(m.end(), key.begin(), key.end());
    m.push_back(static_cast<uint8_t>(value.size()));
    m.insert(m.end(), value.begin(), value.end());
    m.push_back(0xF7);
    FromBox(m);
  }
  Bytes Stored(const Bytes& key) {
    const GSProperty* p = fEngine->FindProperty(key);
    return p ? p->value : Bytes{};
  }
  std::string Write(const Bytes& key, const Bytes& value) {
    Bytes m{0xF0, 0x00, 0x00, 0x33, 0x20, fEngine->BoxNumber(), 0x01, 0x01};
    m.insert(m.end(), key.begin(), key.end());
    m.push_back(static_cast<uint8_t>(value.size()));
    m.insert(m.end(), value.begin(), value.end());
    m.push_back(0xF7);
    return Hex(m);
  }
};

TEST_F(SynchroniserModelTest, CreationBuildsTheEngineAndFiveSubModelsAndSendsNothing) {
  Attach();
  ASSERT_NE(fModel->GetDestListProvider(), nullptr);
  ASSERT_NE(fModel->GetSMPTEEngineProvider(), nullptr);
  ASSERT_NE(fModel->GetSourceListProvider(), nullptr);
  ASSERT_NE(fModel->GetTransportProvider(), nullptr);
  ASSERT_NE(fModel->GetVideoProvider(), nullptr);
  EXPECT_EQ(fModel->GetBaseSetupProvider(), nullptr);
  EXPECT_EQ(fModel->GetKnobListProvider(), nullptr);
  EXPECT_EQ(fModel->GetPedalListProvider(), nullptr);
  // The interface and every sub-model hold the engine; all but the output
  // cables listen to it (and the test's log).
  EXPECT_EQ(fEngine->ReferenceCount(), 6);
  EXPECT_EQ(fEngine->DependentCount(), 5u + 1u);
  const InterfaceModelInfo info = fModel->GetModelId();
  EXPECT_EQ(info.modelId, kModelDigitalChronvale);
  EXPECT_EQ(info.modelIdAgain, kModelDigitalChronvale);
  char name[32];
  fModel->GetModelName(name, sizeof name);
  EXPECT_STREQ(name, "Digital Chronvale");
  for (int k = 0; k < 5; ++k) Step();
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(fBox->HostAttached());
  Detach();
  EXPECT_FALSE(fBox->HostAttached()) << "the engine went with the model and closed its ports";
}

TEST_F(SynchroniserModelTest, TheInterfaceModelPassesDataIsCurrentOnAndDoesNothingForTheMultiportSlots) {
  StartUp();
  uint8_t id[5] = {1, 2, 3, 4, 5};
  fModel->GetUniqueID(id);
  EXPECT_EQ(id[0], 1);
  fModel->SetUniqueID(id);
  fModel->SendPanic(1);
  char cable[32] = "unchanged";
  fModel->GetCableName(0, 1, cable, sizeof cable);
  EXPECT_STREQ(cable, "unchanged");
  EXPECT_EQ(fModel->GetMemoryRemaining(), 0);
  Step();
  EXPECT_TRUE(Sent().empty());
  FromBox(Report({0x40}));
  EXPECT_EQ(fLog.Starting("current"), (std::vector<std::string>{"current 0", "current 2"}));
}

TEST_F(SynchroniserModelTest, TheEmptyModelsCountCablesAndSendNothing) {
  StartUp();
  DestListProvider* dest = fModel->GetDestListProvider();
  SourceListProvider* source = fModel->GetSourceListProvider();
  EXPECT_EQ(dest->GetOutputCount(), 2u);
  EXPECT_EQ(source->GetCableCount(), 2u);
  dest->SetChannelize(0, 0, 5);
  dest->SetChannelMute(0, 0, 1);
  dest->SetSystemMute(0, 1);
  dest->SendMutes();
  dest->SendChannelize();
  source->SetInputChannelize(0, 0, 5);
  source->SetInputChannelMute(0, 0, 1);
  source->SetInputSystemMute(0, 1);
  source->SetRoute(0, 1, true);
  source->SendRoutings();
  source->SendInputMutes();
  source->SendInputChannelize();
  EXPECT_EQ(dest->GetChannelize(0, 0) + dest->GetChannelMute(0, 0) + dest->GetSystemMute(0), 0);
  EXPECT_EQ(source->GetInputChannelize(0, 0) + source->GetInputChannelMute(0, 0) + source->GetInputSystemMute(0), 0);
  EXPECT_FALSE(source->IsRouted(0, 1));
  Step();
  EXPECT_TRUE(Sent().empty());
}

TEST_F(SynchroniserModelTest, AFactoryResetIsAnsweredWithTheSubscriptionBurstAgain) {
  StartUp();
  fModel->ResetToFactorySettings();
  Step();
  const std::vector<std::string> sent = SentHex();
  ASSERT_GE(sent.size(), 9u);
  EXPECT_EQ(sent[0], "F0 00 00 33 20 12 02 20 53 F7");
  EXPECT_EQ(sent[1], "F0 7F 7F 06 42 01 01 F7");
  EXPECT_EQ(sent[8], "F0 00 00 33 20 12 01 21 40 F7");
  fBox->With([](SynchroniserProtocol& p) {
    EXPECT_EQ(p.Resets(), 1);
    EXPECT_EQ(p.SubscriptionCount(), 6u) << "the box forgot its subscriptions and got them again";
    return 0;
  });
}

TEST_F(SynchroniserModelTest, FrameFormatsMapToTheBoxsCodesBothWays) {
  StartUp();
  const Bytes key = Key({0x01, 0x00, 0x20});
  EXPECT_EQ(BoxProperty(key), Bytes{0x01});
  // Written: formats 0..4 as codes 5, 4, 3, 1, 2.
  const uint8_t written[] = {5, 4, 3, 1, 2};
  for (uint8_t f = 0; f < 5; ++f) {
    Smpte()->SetFrameFormat(f);
    EXPECT_EQ(Stored(key), Bytes{written[f]}) << int(f);
    EXPECT_EQ(Smpte()->GetFrameFormat(), f);
  }
  Step();
  Forget();
  // Read: codes 0..5 as formats 3, 3, 4, 2, 1, 0, and a code above as 30 fps.
  const uint8_t read[] = {3, 3, 4, 2, 1, 0, 3};
  for (uint8_t c = 0; c < 7; ++c) {
    Reported(key, {c});
    EXPECT_EQ(Smpte()->GetFrameFormat(), read[c]) << int(c);
  }
  // 23.976 fps has no code that reads back: nothing is written.
  Smpte()->SetFrameFormat(kFormat23976);
  Step();
  EXPECT_TRUE(Sent().empty());
}

TEST_F(SynchroniserModelTest, SetFrameFormatWritesAtOnceAndTheChangeIsToldWhenTheBoxReportsIt) {
  StartUp();
  Smpte()->SetFrameFormat(kFormat2997Drop);
  EXPECT_EQ(Smpte()->GetFrameFormat(), kFormat2997Drop);
  EXPECT_TRUE(fLog.Starting("format").empty()) << "the setter notifies nobody";
  Step();
  EXPECT_EQ(SentHex(), (std::vector<std::string>{Write(Key({0x01, 0x00, 0x20}), {0x03})}));
  Step();
  EXPECT_EQ(fLog.Starting("format"), (std::vector<std::string>{"format 2"})) << "the box reported the change";
  EXPECT_EQ(BoxProperty(Key({0x01, 0x00, 0x20})), Bytes{0x03});
  // The same value again is written again; the box has no change to report.
  fLog.fLog.clear();
  Smpte()->SetFrameFormat(kFormat2997Drop);
  Step();
  Step();
  EXPECT_EQ(SentHex(), (std::vector<std::string>{Write(Key({0x01, 0x00, 0x20}), {0x03})}));
  EXPECT_TRUE(fLog.Starting("format").empty());
}

TEST_F(SynchroniserModelTest, FreewheelLevelsSourcesRatesAndSensitivityMapToTheirBytes) {
  StartUp();
  // Freewheel 7 is the infinite one, bit 0 of byte 0.
  EXPECT_EQ(Smpte()->GetFreewheel(), 3);
  Smpte()->SetFreewheel(7);
  EXPECT_EQ(Stored(Key({0x01, 0x00, 0x22})), (Bytes{0x01, 0x03}));
  EXPECT_EQ(Smpte()->GetFreewheel(), 7);
  Smpte()->SetFreewheel(5);
  EXPECT_EQ(Stored(Key({0x01, 0x00, 0x22})), (Bytes{0x00, 0x05}));
  EXPECT_EQ(Smpte()->GetLTCOutputLevel(), 3);
  Smpte()->SetLTCOutputLevel(6);
  EXPECT_EQ(Stored(Key({0x01, 0x01, 0x00})), (Bytes{0x00, 6 * 18}));
  Smpte()->SetLTCOutputLevel(8);  // no eighth level: 144 would not fit a 7-bit byte
  EXPECT_EQ(Smpte()->GetLTCOutputLevel(), 6);
  Smpte()->SetSyncSource(4);
  Smpte()->SetSampleRate(2);
  Smpte()->SetStillFrameSensitivity(9);
  EXPECT_EQ(Smpte()->GetSyncSource(), 4);
  EXPECT_EQ(Smpte()->GetSampleRate(), 2);
  EXPECT_EQ(Smpte()->GetStillFrameSensitivity(), 9);
  Step();
  Step();
  EXPECT_EQ(BoxProperty(Key({0x01, 0x00, 0x22})), (Bytes{0x00, 0x05}));
  EXPECT_EQ(BoxProperty(Key({0x01, 0x01, 0x00})), (Bytes{0x00, 6 * 18}));
  EXPECT_EQ(BoxProperty(Key({0x01, 0x32})), Bytes{0x04});
  EXPECT_EQ(BoxProperty(Key({0x01, 0x10, 0x00})), Bytes{0x02});
  EXPECT_EQ(BoxProperty(Key({0x01, 0x00, 0x24})), Bytes{0x09});
  // Of these the box reports the subscribed ones: the source and the rate.
  EXPECT_EQ(fLog.Starting("sync source"), (std::vector<std::string>{"sync source 4"}));
  EXPECT_EQ(fLog.Count("sync status"), 1u);
}

TEST_F(SynchroniserModelTest, GlobalFlagsAndSyncOptionsSetTheirBitsAndFlag129OffReleasesTheBox) {
  StartUp();
  const struct {
    uint8_t code;
    Bytes key;
    uint8_t bit;
  } flags[] = {{16, Key({0x01, 0x00, 0x25}), 0x04}, {1, Key({0x03, 0x02, 0x00}), 0x01}};
  for (const auto& f : flags) {
    SCOPED_TRACE(int(f.code));
    Smpte()->SetGlobalFlag(f.code, true);
    EXPECT_TRUE(Smpte()->IsGlobalFlagSet(f.code));
    EXPECT_EQ(Stored(f.key)[0] & f.bit, f.bit);
    Smpte()->SetGlobalFlag(f.code, false);
    EXPECT_FALSE(Smpte()->IsGlobalFlagSet(f.code));
  }
  EXPECT_TRUE(Smpte()->IsGlobalFlagSet(129));
  EXPECT_FALSE(Smpte()->IsGlobalFlagSet(2));
  Step();
  Forget();
  // What the setter itself sends (before the box's answers are taken).
  Smpte()->SetGlobalFlag(129, false);
  EXPECT_EQ(SentHex(), (std::vector<std::string>{Write(Key({0x03, 0x02, 0x00}), {0x00}),
                                                 "F0 00 00 33 20 12 02 01 10 00 7F F7", "F0 7E 7F 06 01 F7"}));
  EXPECT_EQ(fBox->With([](SynchroniserProtocol& p) { return p.FlagReleases(); }), 1);
  Smpte()->SetGlobalFlag(2, true);  // no such flag here
  EXPECT_TRUE(Sent().empty());
  Smpte()->SetGlobalFlag(129, true);
  EXPECT_EQ(SentHex(), (std::vector<std::string>{Write(Key({0x03, 0x02, 0x00}), {0x02}), "F0 7E 7F 06 01 F7"}));
  for (int k = 0; k < 5; ++k) Step();
  Forget();
  // The box reporting flag 129 off is released at once.
  Reported(Key({0x03, 0x02, 0x00}), {0x00});
  EXPECT_EQ(SentHex(), (std::vector<std::string>{"F0 00 00 33 20 12 02 01 10 00 7F F7"}));

  // Sync options: bit 0 in 01 00 25, bit 1 the whole byte 0 of 01 01 00,
  // bit 2 of 01 00 24; each written separately.
  Smpte()->SetSyncOption(0x07, true);
  EXPECT_EQ(SentHex(), (std::vector<std::string>{Write(Key({0x01, 0x00, 0x25}), {0x01}),
                                                 Write(Key({0x01, 0x01, 0x00}), {0x01, 3 * 18}),
                                                 Write(Key({0x01, 0x00, 0x24}), {0x01})}));
  for (uint8_t mask : {0x01, 0x02, 0x04}) EXPECT_TRUE(Smpte()->IsSyncOptionSet(mask)) << int(mask);
  Smpte()->SetSyncOption(0x02, false);
  EXPECT_FALSE(Smpte()->IsSyncOptionSet(0x02));
  EXPECT_TRUE(Smpte()->IsSyncOptionSet(0x03)) << "bit 0 answers first";
}

TEST_F(SynchroniserModelTest, TheMmcIdIsTheBoxsDeviceBytePlusOneAndSetMMCIDReidentifies) {
  SynchroniserIdentity identity;
  identity.device = 0x10;
  StartUp(identity);
  EXPECT_EQ(Smpte()->GetMMCID(), 0x11);
  Smpte()->SetMMCID(1);
  Step();
  const std::vector<std::string> sent = SentHex();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0], "F0 00 00 33 20 12 02 01 50 00 00 F7");
  EXPECT_EQ(sent[1], "F0 7E 7F 06 01 F7");
  Step();
  EXPECT_EQ(fEngine->MMCDeviceID(), 0x00) << "the box answered the identity request as device 0";
  EXPECT_EQ(Smpte()->GetMMCID(), 1);
}

TEST_F(SynchroniserModelTest, TheTimebaseOffsetGoesToTheBoxByMmc) {
  StartUp();
  Smpte()->SetFrameFormat(kFormat25);
  SYNCCOUNT offset{0x04, 0x03, 0x02, 0x01};
  Smpte()->SetTimebaseOffset(offset);
  EXPECT_EQ(Smpte()->GetTimebaseOffset(), offset);
  Step();
  const std::vector<std::string> sent = SentHex();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], "F0 7F 10 06 40 06 03 21 02 03 04 00 F7");
}

TEST_F(SynchroniserModelTest, AChainedMachineIsLearnedFromItsPropertiesAndAnswersItsOffset) {
  SynchroniserIdentity identity;
  identity.machines.push_back(ChainedMachine{0x05, 0x07, 0x00, 0x2A});
  StartUp(identity);
  ASSERT_EQ(Transport()->GetDeviceCount(), 1);
  EXPECT_EQ(Transport()->GetDeviceID(0), 0x2A);
  EXPECT_EQ(Transport()->GetDeviceKind(0), TransportDQV::kKindSony);
  EXPECT_EQ(Transport()->GetDeviceID(1), 0xFF);
  EXPECT_EQ(Transport()->GetDeviceKind(1), 0);
  EXPECT_EQ(Transport()->GetRecordMode(), kRecordRecord);
  // Its offset, read when it was learned, came back from the machine.
  Transport()->SetDeviceOffset(0, SYNCCOUNT{0x04, 0x03, 0x02, 0x01});
  Step();
  Forget();
  Reported(Key({0x03, 0x00, 0x05, 0x00}), {0x00, 0x2A});
  EXPECT_TRUE(fLog.Starting("devices").empty()) << "the same machine again adds nothing";
  fBox->SendToHost({0xF0, 0x7F, 0x2A, 0x07, 0x03, 0x61, 0x02, 0x03, 0x64, 0x00, 0xF7});
  Step();
  EXPECT_EQ(Transport()->GetDeviceTime(0), (SYNCCOUNT{0x44, 0x03, 0x02, 0x01}));
  EXPECT_EQ(fLog.Starting("device time"),
            (std::vector<std::string>{"device time 0=" + std::to_string(SYNCCOUNT{0x44, 0x03, 0x02, 0x01}.Value())}));
}

TEST_F(SynchroniserModelTest, ANewMachineIsSubscribedGivenItsMaskAndAskedForItsOffset) {
  StartUp();
  ASSERT_EQ(Transport()->GetDeviceCount(), 0);
  Forget();
  Reported(Key({0x03, 0x00, 0x05, 0x00}), {0x00, 0x2A});
  ASSERT_EQ(Transport()->GetDeviceCount(), 1);
  EXPECT_EQ(Transport()->GetDeviceID(0), 0x2A);
  Step();
  // Subscribed, its mask set (track record-ready to every machine), its
  // offset read; then Record entered from Safe gives every machine its
  // saved mask again and writes the record mode.
  EXPECT_EQ(SentHex(), (std::vector<std::string>{
                           "F0 00 00 33 20 12 01 01 03 00 05 00 33 40 01 01 F7",
                           "F0 7F 2A 06 40 04 4F 02 00 00 F7",
                           "F0 7F 2A 06 42 01 03 F7",
                           "F0 7F 2A 06 40 04 4F 02 00 00 F7",
                           "F0 7F 10 06 40 03 4C 01 01 F7",
                       }));
  std::vector<std::string> tracks;
  for (int pass = 0; pass < 2; ++pass)
    for (int t = 0; t < 8; ++t) tracks.push_back("track 0/" + std::to_string(t) + "=0");
  EXPECT_EQ(fLog.Starting("track"), tracks);
  EXPECT_EQ(fLog.Starting("devices"), (std::vector<std::string>{"devices"}));
  EXPECT_EQ(fLog.Starting("record mode"), (std::vector<std::string>{"record mode 2"}));
  Forget();
  Reported(Key({0x03, 0x00, 0x05, 0x00}), {0x00, 0x2A});
  Step();
  EXPECT_EQ(Transport()->GetDeviceCount(), 1);
  EXPECT_TRUE(fLog.Starting("devices").empty());
  EXPECT_TRUE(Sent().empty());
  // A machine list of a new generation is read again in full.
  Forget();
  fBox->ChangeProperty(Key({0x03, 0x00}), {0x02});
  Step();
  EXPECT_EQ(Transport()->GetDeviceCount(), 0);
  EXPECT_EQ(fLog.Starting("devices"), (std::vector<std::string>{"devices"}));
  const std::vector<std::string> sent = SentHex();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0], "F0 00 00 33 20 12 01 21 40 F7");
}

TEST_F(SynchroniserModelTest, RecordModesWriteTheirCodesAndSafeKeepsTheMasks) {
  SynchroniserIdentity identity;
  identity.machines.push_back(ChainedMachine{0x05, 0x00, 0x00, 0x2A});
  StartUp(identity);
  Transport()->SetDeviceTrackRecordEnable(0, 3, true);
  EXPECT_EQ(fLog.Starting("track"), (std::vector<std::string>{"track 0/3=1"}));
  Step();
  EXPECT_EQ(SentHex(), (std::vector<std::string>{"F0 7F 2A 06 40 04 4F 02 00 02 F7"}));
  EXPECT_EQ(fBox->With([](SynchroniserProtocol& p) { return p.MachineTrackMask(0x2A); }), 0x08);
  const struct {
    RecordMode mode;
    uint8_t subMode;
    uint8_t code;
  } modes[] = {{kRecordRehearse, 1, 0x04}, {kRecordSafe, 1, 0x00}, {kRecordRecord, 1, 0x01}};
  for (const auto& m : modes) {
    Transport()->SetRecordMode(m.mode);
    Step();
    const std::vector<Bytes> sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(Hex(sent.back()), Hex({0xF0, 0x7F, 0x10, 0x06, 0x40, 0x03, 0x4C, 0x01, m.code, 0xF7})) << int(m.mode);
  }
  EXPECT_TRUE(Transport()->IsDeviceTrackRecordEnabled(0, 0x08)) << "Safe saved the mask and Record gave it back";
  // The sub-modes of Record: 2 "Assemble" 02, 3 "Crash/Full Record" 05, 1 01.
  for (const auto& [sub, code] : std::vector<std::pair<uint8_t, uint8_t>>{{2, 0x02}, {3, 0x05}, {1, 0x01}}) {
    Transport()->SetRecordSubMode(sub);
    EXPECT_EQ(Transport()->GetRecordSubMode(), sub);
    Step();
    EXPECT_EQ(SentHex(), (std::vector<std::string>{Hex({0xF0, 0x7F, 0x10, 0x06, 0x40, 0x03, 0x4C, 0x01, code, 0xF7})}));
  }
  EXPECT_EQ(fBox->With([](SynchroniserProtocol& p) { return p.RecordMode(); }), 0x01);
  // Outside Record the sub-mode is kept as it was.
  Transport()->SetRecordMode(kRecordRehearse);
  Transport()->SetRecordSubMode(3);
  EXPECT_EQ(Transport()->GetRecordSubMode(), 1);
}

TEST_F(SynchroniserModelTest, TheMachinesOptionsAreBitsThatMeanOff) {
  SynchroniserIdentity identity;
  identity.machines.push_back(ChainedMachine{0x05, 0x00, 0x0A, 0x2A});  // bits 1 and 3 set: both off
  StartUp(identity);
  EXPECT_FALSE(Transport()->IsTrackRecordEnabled(0, TransportDQV::kWaitOnPlay));
  EXPECT_FALSE(Transport()->IsTrackRecordEnabled(0, TransportDQV::kOption40));
  Transport()->SetTrackRecordEnable(0, TransportDQV::kWaitOnPlay, true);
  EXPECT_TRUE(Transport()->IsTrackRecordEnabled(0, TransportDQV::kWaitOnPlay));
  Step();
  EXPECT_EQ(SentHex(), (std::vector<std::string>{Write(Key({0x03, 0x00, 0x05, 0x00}), {0x08, 0x2A})}));
  EXPECT_FALSE(Transport()->IsTrackRecordEnabled(1, TransportDQV::kWaitOnPlay));
  EXPECT_FALSE(Transport()->IsTrackRecordEnabled(0, 0x10));
}

TEST_F(SynchroniserModelTest, TransportCommandsAndLocatesGoToTheBox) {
  StartUp();
  Transport()->SetTransportState(kTransportRecording);
  Transport()->SetTransportState(kTransportStopped);
  Transport()->StoreRegister(2, SYNCCOUNT{0x04, 0x03, 0x02, 0x01});
  Transport()->LocateToRegister(2);
  Step();
  EXPECT_EQ(SentHex(), (std::vector<std::string>{
                           "F0 7F 10 06 03 F7", "F0 7F 10 06 06 F7", "F0 7F 10 06 09 F7", "F0 7F 10 06 07 F7",
                           "F0 7F 10 06 01 F7", "F0 7F 10 06 40 06 0A 01 02 03 04 00 F7", "F0 7F 10 06 42 01 0A F7",
                           "F0 7F 10 06 01 F7", "F0 7F 10 06 44 02 00 0A F7", "F0 7F 10 06 42 01 01 F7"}));
  // A register's answer from the box's ID, and an error.
  fBox->SendToHost({0xF0, 0x7F, 0x10, 0x07, 0x0A, 0x01, 0x02, 0x03, 0x04, 0x00, 0xF7, 0xF0, 0x7F, 0x10, 0x07, 0x42,
                    0x01, 0xF7});
  Step();
  EXPECT_EQ(fLog.Starting("register"),
            (std::vector<std::string>{"register 2=" + std::to_string(SYNCCOUNT{0x04, 0x03, 0x02, 0x01}.Value())}));
}

TEST_F(SynchroniserModelTest, VersionsAreToldOnceTheFirstPropertyArrives) {
  StartUp();
  EXPECT_EQ(fLog.Starting("versions"), std::vector<std::string>{});
  Attach();
  fModel->RefreshData();
  ASSERT_TRUE(RunUntil("current 0"));
  EXPECT_EQ(fLog.Starting("versions"), (std::vector<std::string>{"versions " + std::to_string(0x05010200) + " 0"}));
}

TEST_F(SynchroniserModelTest, TheVideoSourceAndFormatReadAutoAs0xFF) {
  StartUp();
  Reported(Key({0x02, 0x04}), {0x02, 0x01, 0x01});
  EXPECT_EQ(fLog.Starting("video"), (std::vector<std::string>{"video"}));
  fLog.fLog.clear();
  EXPECT_EQ(Video()->GetVideoSource(), 0x01);
  EXPECT_EQ(Video()->GetVideoFormat(), 0xFF);
  Video()->SetVideoSource(0xFF);
  EXPECT_EQ(Stored(Key({0x02, 0x04}))[0], 0x03);
  EXPECT_EQ(Video()->GetVideoSource(), 0xFF);
  EXPECT_EQ(Video()->GetVideoFormat(), 0xFF);
  Video()->SetVideoFormat(0x00);
  EXPECT_EQ(Stored(Key({0x02, 0x04})), (Bytes{0x01, 0x01, 0x00}));
  Video()->SetVideoSource(0x00);
  EXPECT_EQ(Stored(Key({0x02, 0x04})), (Bytes{0x00, 0x00, 0x00}));
  Step();
  EXPECT_EQ(SentHex(), (std::vector<std::string>{Write(Key({0x02, 0x04}), {0x03, 0x01, 0x01}),
                                                 Write(Key({0x02, 0x04}), {0x01, 0x01, 0x00}),
                                                 Write(Key({0x02, 0x04}), {0x00, 0x00, 0x00})}));
  EXPECT_TRUE(fLog.Starting("video").empty()) << "setters notify nobody";
}

TEST_F(SynchroniserModelTest, TheOverlayAndTheDisplayListWriteOnePropertyEach) {
  StartUp();
  Video()->SetOverlayEnabled(0);
  Video()->SetTextOffsets(0x11, 0x22);
  Video()->SetTextAttributes(2);
  EXPECT_EQ(Video()->GetOverlayFlags(), 0);
  EXPECT_EQ(Video()->GetTextHorizontalOffset(), 0x11);
  EXPECT_EQ(Video()->GetTextVerticalOffset(), 0x22);
  EXPECT_EQ(Video()->GetTextAttributes(), 2);
  Step();
  EXPECT_EQ(Sent().size(), 3u);
  EXPECT_EQ(BoxProperty(Key({0x02, 0x00})), (Bytes{0x00, 0x11, 0x22, 0x02}));
  // Position 0 shows item 5; showing it in position 2 moves it, in one write.
  Reported(Key({0x02, 0x01}), {0x04, 0x01, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(Video()->GetDisplayItem(0), 5);
  EXPECT_EQ(Video()->GetDisplayItem(2), 0xFF);
  Video()->SetDisplayItem(2, 5);
  EXPECT_EQ(Video()->GetDisplayItem(0), 0xFF);
  EXPECT_EQ(Video()->GetDisplayItem(2), 5);
  Step();
  EXPECT_EQ(SentHex(), (std::vector<std::string>{
                           Write(Key({0x02, 0x01}), {0x04, 0x00, 0x05, 0x00, 0x00, 0x01, 0x05, 0x00, 0x00})}));
  Video()->SetDisplayItem(2, 0xFF);
  EXPECT_EQ(Video()->GetDisplayItem(2), 0xFF);
  Video()->SetDisplayItem(4, 1);  // beyond the list: ignored
  EXPECT_EQ(Video()->GetDisplayItem(4), 0xFF);
  Step();
  EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(SynchroniserModelTest, UserTextsArePaddedAndCutToTheBoxsLength) {
  StartUp();
  Video()->SetUserText(1, "AB");
  Step();
  EXPECT_EQ(SentHex(), (std::vector<std::string>{Write(Key({0x02, 0x03, 0x01}),
                                                       {0x41, 0x42, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})}));
  Video()->SetUserText(1, "ABCDEFGHIJ");
  EXPECT_EQ(Stored(Key({0x02, 0x03, 0x01})), (Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}));
  char text[6];
  Video()->GetUserText(1, text, sizeof text);
  EXPECT_STREQ(text, "ABCDE");
  char whole[16];
  Video()->GetUserText(1, whole, sizeof whole);
  EXPECT_STREQ(whole, "ABCDEFGH");
  Video()->GetUserText(7, whole, sizeof whole);  // no such text
  EXPECT_STREQ(whole, "");
}

TEST_F(SynchroniserModelTest, VideoChangedFollowsReportsOfTheVideoKeysOnly) {
  StartUp();
  const struct {
    Bytes key;
    bool told;
  } reports[] = {
      {Key({0x02, 0x04}), true},       {Key({0x02, 0x00}), true},       {Key({0x02, 0x01}), true},
      {Key({0x02, 0x01, 0x31}), true}, {Key({0x02, 0x01, 0x00}), true}, {Key({0x02, 0x02}), true},
      {Key({0x02, 0x02, 0x00}), true}, {Key({0x02, 0x03, 0x05}), true}, {Key({0x02, 0x03, 0x33}), false},
      {Key({0x02, 0x05}), false},      {Key({0x01, 0x32}), false},
  };
  for (const auto& r : reports) {
    fLog.fLog.clear();
    Reported(r.key, {0x00});
    EXPECT_EQ(fLog.Count("video"), r.told ? 1u : 0u) << Hex(r.key);
  }
}

}  // namespace
}  // namespace midimodel_testing
