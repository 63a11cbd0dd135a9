// The synchroniser's protocol engine against the simulated synchroniser:
// identification, the subscription burst, reports into the property store,
// time code, and the faults of the property records.
#include <gtest/gtest.h>

#include "midiconsole/model/GSProperty.h"
#include "midiconsole/model/tests/DQVTestSupport.h"

namespace midimodel_testing {
namespace {

using gsproperty::Key;

class SynchroniserEngineTest : public DQVModelTest {};

TEST_F(SynchroniserEngineTest, IdentificationStoresTheDeviceAndVersionAndAsksForTheBoxNumber) {
  SynchroniserIdentity identity;
  identity.device = 0x10;
  identity.version[0] = 0x21;
  identity.version[1] = 0x05;
  Attach(identity);
  Step();
  EXPECT_TRUE(Sent().empty()) << "nothing goes out before the first refresh";
  fModel->RefreshData();
  Step();  // the identity request, the box's reply and the engine's answer
  EXPECT_EQ(fEngine->MMCDeviceID(), 0x10);
  // High nibble of byte 12 << 8, low nibble << 16, byte 13 << 24.
  EXPECT_EQ(fEngine->FirmwareVersion(), 0x05010200u);
  // (The box's answer to the last may already have been taken too.)
  std::vector<std::string> sent = SentHex();
  ASSERT_GE(sent.size(), 3u);
  sent.resize(3);
  EXPECT_EQ(sent, (std::vector<std::string>{"F0 7E 7F 06 01 F7", "F0 7F 10 06 42 01 03 F7",
                                            "F0 00 00 33 20 7F 02 20 50 F7"}));
}

TEST_F(SynchroniserEngineTest, AGsidReplyStoresTheBoxAndSendsExactlyTheEightMessagesOfTheBurst) {
  // A machine list the engine already knows: the report the burst asks for
  // sends nothing further.
  SynchroniserIdentity identity;
  identity.generation = 0;
  Attach(identity);
  FromBox({0xF0, 0x00, 0x00, 0x33, 0x20, 0x05, 0x02, 0x20, 0x50, 0x01, 0x12, 0xF7});
  EXPECT_EQ(fEngine->BoxNumber(), 0x12);
  EXPECT_EQ(SentHex(), (std::vector<std::string>{
                           "F0 7F 7F 06 42 01 01 F7",
                           "F0 00 00 33 20 12 01 01 01 00 20 33 40 01 01 F7",
                           "F0 00 00 33 20 12 01 01 01 32 33 40 01 01 F7",
                           "F0 00 00 33 20 12 01 01 01 10 00 33 40 01 01 F7",
                           "F0 00 00 33 20 12 01 01 03 00 33 40 01 01 F7",
                           "F0 00 00 33 20 12 01 01 03 00 00 33 40 01 01 F7",
                           "F0 00 00 33 20 12 01 01 01 11 33 40 01 01 F7",
                           "F0 00 00 33 20 12 01 21 40 F7",
                       }));
  // The box took each subscription.
  fBox->With([](SynchroniserProtocol& p) {
    EXPECT_EQ(p.SubscriptionCount(), 6u);
    EXPECT_TRUE(p.Subscribed(Key({0x01, 0x11})));
    return 0;
  });
}

TEST_F(SynchroniserEngineTest, AStartUpReadsEveryPropertyTheBoxReports) {
  StartUp();
  for (const Bytes& key : {Key({0x01, 0x00, 0x20}), Key({0x01, 0x00, 0x22}), Key({0x01, 0x01, 0x00}),
                           Key({0x03, 0x02, 0x00}), Key({0x02, 0x04}), Key({0x02, 0x03, 0x01}), Key({0x03, 0x00})}) {
    const GSProperty* stored = fEngine->FindProperty(key);
    ASSERT_NE(stored, nullptr) << Hex(key);
    EXPECT_EQ(stored->value, BoxProperty(key)) << Hex(key);
  }
  // The packed status is stored as its values.
  const GSProperty* status = fEngine->FindProperty(Bytes{0x01, 0x11, 0x41});
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->value, BoxProperty(Bytes{0x01, 0x11, 0x41}));
}

TEST_F(SynchroniserEngineTest, AReportStoresItsRecordThenSaysTheDataIsCurrentThenActivity) {
  StartUp();
  FromBox(Report({0x00, 0x01, 0x00, 0x20, 0x40, 0x01, 0x05, 0x40}));
  EXPECT_EQ(fLog.Starting("property"), (std::vector<std::string>{"property 01 00 20 40 = 05"}));
  EXPECT_EQ(fLog.Starting("engine"), (std::vector<std::string>{"engine current 0", "engine current 2"}));
  ASSERT_NE(fEngine->FindProperty(Key({0x01, 0x00, 0x20})), nullptr);
  EXPECT_EQ(fEngine->FindProperty(Key({0x01, 0x00, 0x20}))->value, Bytes{0x05});
}

TEST_F(SynchroniserEngineTest, SubscriptionKeysAndOtherBoxesAreNotStored) {
  StartUp();
  const size_t before = fEngine->Properties().size();
  FromBox(Report({0x00, 0x01, 0x00, 0x20, 0x33, 0x40, 0x01, 0x01}));
  FromBox({0xF0, 0x00, 0x00, 0x33, 0x20, 0x05, 0x01, 0x00, 0x01, 0x77, 0x40, 0x01, 0x01, 0xF7});  // box 5
  EXPECT_EQ(fEngine->Properties().size(), before);
  EXPECT_TRUE(fLog.Starting("property").empty());
  EXPECT_EQ(fLog.Starting("engine"), (std::vector<std::string>{"engine current 2", "engine current 2"}));
}

TEST_F(SynchroniserEngineTest, KeysMatchWhateverTheLowBitsOfTheirTerminators) {
  const struct {
    Bytes a, b;
    bool equal;
  } cases[] = {
      {{0x01, 0x11, 0x41}, {0x01, 0x11, 0x40}, true}, {{0x01, 0x11, 0x7F}, {0x01, 0x11, 0x40}, true},
      {{0x01, 0x11, 0x40}, {0x01, 0x12, 0x40}, false}, {{0x01, 0x11, 0x40}, {0x01, 0x11, 0x00, 0x40}, false},
      {{0x01, 0x11, 0x20}, {0x01, 0x11, 0x20}, false},  // no terminator
      {{0x42}, {0x40}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(gsproperty::KeysEqual(c.a, c.b), c.equal) << Hex(c.a) << " / " << Hex(c.b);
  StartUp();
  EXPECT_EQ(fEngine->FindProperty(Key({0x01, 0x11})), fEngine->FindProperty(Bytes{0x01, 0x11, 0x41}));
}

TEST_F(SynchroniserEngineTest, PackedValuesUnpackLeastSignificantBitsFirstAndNeverLeaveTheRecord) {
  // Seven values in eight bytes: value i = (in[i + 1] << (7 - i) | in[i] >> i) & 0xFF.
  const Bytes values{0x12, 0x83, 0xFF, 0x01, 0x80, 0xE8, 0x03};
  const Bytes packed = SynchroniserProtocol::Pack(values);
  EXPECT_EQ(gsproperty::Unpack(packed.data(), packed.size()), values);
  // Beyond eight bytes the groups go on; a group cut short gives only the
  // values whose bytes are there.
  const Bytes nine{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
  const Bytes packedNine = SynchroniserProtocol::Pack(nine);
  ASSERT_EQ(packedNine.size(), 11u);
  EXPECT_EQ(gsproperty::Unpack(packedNine.data(), packedNine.size()), nine);
  EXPECT_EQ(gsproperty::Unpack(packedNine.data(), 9).size(), 7u);  // 9 bytes: m = 9 - 1 - 1
  EXPECT_EQ(gsproperty::Unpack(packedNine.data(), 10).size(), 8u);
  EXPECT_TRUE(gsproperty::Unpack(packed.data(), 0).empty());
  EXPECT_TRUE(gsproperty::Unpack(packed.data(), 1).empty());

  StartUp();
  // The console reads values 1, 5 and 6.
  Bytes record{0x00, 0x01, 0x11, 0x41};
  const Bytes status = SynchroniserProtocol::Pack({0x00, 0x85, 0x00, 0x00, 0x00, 0x34, 0x12});
  record.push_back(static_cast<uint8_t>(status.size()));
  record.insert(record.end(), status.begin(), status.end());
  Bytes report{0xF0, 0x00, 0x00, 0x33, 0x20, 0x12, 0x01};
  report.insert(report.end(), record.begin(), record.end());
  report.push_back(0xF7);
  FromBox(report);
  EXPECT_EQ(Smpte()->GetSyncStatusFlags(), 0x85);
  EXPECT_EQ(Smpte()->GetMeasuredTimebase(), 0x1234u);
  // A packed property is the box's reading: never written back.
  fEngine->SendProperty(*fEngine->FindProperty(Key({0x01, 0x11})));
  Step();
  EXPECT_TRUE(Sent().empty());
}

TEST_F(SynchroniserEngineTest, ARecordRunningPastTheMessageEndIsNotStoredAndEndsTheWalk) {
  StartUp();
  const size_t before = fEngine->Properties().size();
  // Count 5 with one value byte, then what would have ended the report.
  FromBox(Report({0x00, 0x01, 0x77, 0x40, 0x05, 0x01, 0x40}));
  // A key whose terminator never comes.
  FromBox(Report({0x00, 0x01, 0x77, 0x01}));
  // An unknown type stops the walk before the record after it.
  FromBox(Report({0x05, 0x00, 0x01, 0x78, 0x40, 0x01, 0x01}));
  EXPECT_EQ(fEngine->Properties().size(), before);
  EXPECT_TRUE(fLog.Starting("property").empty());
  EXPECT_EQ(fLog.Count("engine current 0"), 0u);
  EXPECT_EQ(fLog.Count("engine current 2"), 3u);
}

TEST_F(SynchroniserEngineTest, ALoneEndByteMakesTheEngineIdentifyTheBoxAgain) {
  StartUp();
  FromBox({0xF7});
  const std::vector<std::string> sent = SentHex();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0], "F0 7E 7F 06 01 F7");
}

TEST_F(SynchroniserEngineTest, ATimeCodeReplyFromTheBoxIsItsMtcTimeAndFromAnotherIdUnknown) {
  StartUp();
  const uint8_t id = fEngine->MMCDeviceID();
  FromBox({0xF0, 0x7F, id, 0x07, 0x01, 0x61, 0x7B, 0x7C, 0x7D, 0x00, 0xF7});
  SYNCCOUNT expected;
  expected.hours = 0x01;
  expected.minutes = 0x3B;
  expected.seconds = 0x3C;
  expected.frames = 0x1D;
  EXPECT_EQ(fLog.Starting("mtc"), (std::vector<std::string>{"mtc " + std::to_string(expected.Value())}));
  EXPECT_EQ(fLog.Starting("timecode"), (std::vector<std::string>{"timecode " + std::to_string(expected.Value())}));
  EXPECT_EQ(fEngine->GetLastMtcTime(), expected);
  fLog.fLog.clear();
  FromBox({0xF0, 0x7F, 0x33, 0x07, 0x01, 0x61, 0x7B, 0x7C, 0x7D, 0x00, 0xF7});
  EXPECT_TRUE(fLog.Starting("mtc").empty());
  EXPECT_EQ(fLog.Starting("unknown"), (std::vector<std::string>{"unknown F0 7F 33 07 01 61 7B 7C 7D 00 F7"}));
}

TEST_F(SynchroniserEngineTest, TheBoxsMtcWhilePlayingReachesTheSmpteModel) {
  StartUp();
  Transport()->LocateTo(SYNCCOUNT{0x00, 0x00, 0x00, 0x01});  // 01:00:00:00
  Step();
  // The locate's time-code reply, its hours without the rate bits.
  EXPECT_EQ(fLog.Starting("mtc"), (std::vector<std::string>{"mtc " + std::to_string(0x01000000)}));
  fLog.fLog.clear();
  Transport()->SetTransportState(kTransportPlaying);
  Step();
  for (int k = 0; k < 20; ++k) {
    fBox->RunMtc(10);
    Step();
  }
  const std::vector<std::string> times = fLog.Starting("mtc");
  ASSERT_GE(times.size(), 2u);
  // 200 ms at 30 fps: full sequences for 01:00:00:00 and 01:00:00:02, the
  // hours with the 30 fps rate bits as piece 7 carries them.
  SYNCCOUNT first{0, 0, 0, 0x01 | 0x60}, second{2, 0, 0, 0x01 | 0x60};
  EXPECT_EQ(times[0], "mtc " + std::to_string(first.Value()));
  EXPECT_EQ(times[1], "mtc " + std::to_string(second.Value()));
  // Each reaches the SMPTE model's listeners.
  std::vector<std::string> timecodes;
  for (const std::string& t : times) timecodes.push_back("timecode " + t.substr(4));
  EXPECT_EQ(fLog.Starting("timecode"), timecodes);
  fBox->With([](SynchroniserProtocol& p) {
    EXPECT_TRUE(p.MtcRunning());
    return 0;
  });
}

TEST_F(SynchroniserEngineTest, APropertyTooLongForOneWriteIsRefusedWithOneDiagnosticLine) {
  StartUp();
  // A 200-byte key and 50 value bytes: 260 bytes with the write's frame.
  Bytes records{0x00};
  for (int k = 0; k < 199; ++k) records.push_back(0x01);
  records.push_back(0x40);
  records.push_back(50);
  for (int k = 0; k < 50; ++k) records.push_back(0x02);
  Bytes report{0xF0, 0x00, 0x00, 0x33, 0x20, 0x12, 0x01};
  report.insert(report.end(), records.begin(), records.end());
  report.push_back(0xF7);
  FromBox(report);
  const GSProperty* stored = fEngine->Properties().empty() ? nullptr : &fEngine->Properties().back();
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(stored->key.size(), 200u);
  ::testing::internal::CaptureStdout();
  fEngine->SendProperty(*stored);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  Step();
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  // At 246 key and value bytes the write is 256 bytes and goes.
  GSProperty longest{Bytes(195, 0x01), Bytes(51, 0x02)};
  longest.key.back() = 0x40;
  fEngine->SendProperty(longest);
  Step();
  const std::vector<Bytes> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), 256u);
}

}  // namespace
}  // namespace midimodel_testing
