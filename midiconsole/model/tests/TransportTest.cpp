// The MMC transport against the simulated interface: model 3 with three
// ADAT machines behind its sync port (state changes, record modes and the
// saved track masks, the ADAT list rebuilt only after a changed count is
// reported twice, machine and interface responses, locates and registers),
// and the SMPTE generator as the transport of models 5 and 6.
#include "midiconsole/model/TransportAV.h"

#include "midiconsole/model/tests/AVModelTestSupport.h"

namespace {

using namespace midimodel_testing;
using hardware::midiinterface::MultiportProtocol;

class TransportTest : public AVModelTest {
 protected:
  TransportProvider* Transport() { return fAV->GetTransportProvider(); }
  // "id cc ..." for each MMC message sent.
  std::vector<std::string> Mmc() {
    std::vector<std::string> out;
    for (const Bytes& m : Sent()) {
      if (m.size() < 6 || m[1] != 0x7F) continue;
      std::string text;
      char hex[4];
      for (size_t k = 2; k + 1 < m.size(); ++k) {
        if (k == 3) continue;
        std::snprintf(hex, sizeof hex, k == 2 ? "%02X" : " %02X", m[k]);
        text += hex;
      }
      out.push_back(text);
    }
    return out;
  }
  static SYNCCOUNT Time(uint8_t h, uint8_t m, uint8_t s, uint8_t f) {
    SYNCCOUNT t;
    t.hours = h;
    t.minutes = m;
    t.seconds = s;
    t.frames = f;
    return t;
  }
};

TEST_F(TransportTest, StateChangesSendTheirCommandsInOrder) {
  StartUp(3);
  TransportProvider* t = Transport();
  ASSERT_EQ(t->GetDeviceCount(), 3u);
  Forget();
  struct Step {
    int state;
    std::vector<std::string> mmc;
    int after;
  } steps[] = {
      {kTransportPaused, {}, kTransportStopped},  // pause while stopped: nothing
      {kTransportRecording, {"7F 03", "7F 06"}, kTransportRecording},
      {kTransportRecording, {}, kTransportRecording},
      {kTransportStopped, {"7F 09", "7F 07", "7F 01"}, kTransportStopped},
      {kTransportStopped, {"7F 01"}, kTransportStopped},  // stop always goes
      {kTransportPlaying, {"7F 03"}, kTransportPlaying},
      {kTransportRecording, {"7F 06"}, kTransportRecording},
      {kTransportPlaying, {"7F 07", "7F 03"}, kTransportPlaying},
      {kTransportPaused, {"7F 09"}, kTransportPaused},
      {kTransportRecording, {"7F 03", "7F 06"}, kTransportRecording},
      {kTransportPaused, {"7F 08", "7F 09"}, kTransportPaused},
      {7, {}, kTransportPaused},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.state);
    t->SetTransportState(s.state);
    ::midimodel_testing::Step();
    EXPECT_EQ(Mmc(), s.mmc);
    EXPECT_EQ(t->GetTransportState(), s.after);
  }
}

TEST_F(TransportTest, RehearseAfterSafeRestoresTheSavedMasks) {
  StartUp(3);
  TransportProvider* t = Transport();
  EXPECT_EQ(t->GetRecordMode(), kRecordRecord);  // the list's rebuild chose it
  t->SetDeviceTrackRecordEnable(0, 1, true);
  t->SetDeviceTrackRecordEnable(2, 7, true);
  t->SetDeviceTrackRecordEnable(3, 0, true);  // no such machine
  Step();
  EXPECT_EQ(Mmc(), (std::vector<std::string>{"00 40 04 4F 02 40 00", "02 40 04 4F 02 00 20"}));
  fModels.fLog.clear();
  t->SetRecordMode(kRecordSafe);
  Step();
  std::vector<std::string> mmc = Mmc();
  ASSERT_FALSE(mmc.empty());
  EXPECT_EQ(mmc.back(), "7F 40 03 4C 01 00");
  EXPECT_FALSE(t->IsDeviceTrackRecordEnabled(0, 0x02));
  EXPECT_FALSE(t->IsDeviceTrackRecordEnabled(2, 0x80));
  EXPECT_EQ(fInterface->With([](MultiportProtocol& p) { return p.AdatTrackMask(2); }), 0);
  EXPECT_EQ(fModels.fLog.back(), "record mode 0");

  t->SetRecordMode(kRecordRehearse);
  Step();
  mmc = Mmc();
  ASSERT_GE(mmc.size(), 2u);
  EXPECT_EQ(mmc[mmc.size() - 2], "7F 40 03 4C 01 00");
  EXPECT_EQ(mmc.back(), "7F 40 03 4C 01 04");
  EXPECT_TRUE(t->IsDeviceTrackRecordEnabled(0, 0x02));
  EXPECT_TRUE(t->IsDeviceTrackRecordEnabled(2, 0x80));
  EXPECT_EQ(fInterface->With([](MultiportProtocol& p) { return p.AdatTrackMask(0); }), 0x02);
  EXPECT_EQ(fInterface->With([](MultiportProtocol& p) { return p.AdatTrackMask(2); }), 0x80);
  EXPECT_EQ(fInterface->With([](MultiportProtocol& p) { return p.RecordMode(); }), 0x04);
  // Record from Rehearse sends nothing; the same mode again does nothing.
  t->SetRecordMode(kRecordRecord);
  t->SetRecordMode(kRecordRecord);
  Step();
  EXPECT_TRUE(Mmc().empty());
  EXPECT_EQ(t->GetRecordMode(), kRecordRecord);
}

TEST_F(TransportTest, AChangedAdatCountIsReportedTwiceBeforeTheListIsRebuilt) {
  StartUp(3);
  TransportProvider* t = Transport();
  ReportGlobals({{11, 2}});
  ReportGlobals({{11, 2}});
  ASSERT_EQ(t->GetDeviceCount(), 2u);
  Forget();
  ::testing::internal::CaptureStdout();
  ReportGlobals({{11, 3}});
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Damping...\n"), std::string::npos);
  EXPECT_EQ(t->GetDeviceCount(), 2u);
  std::vector<std::string> reads;
  for (const auto& m : Mmc())
    if (m.find(" 42 01 03") != std::string::npos) reads.push_back(m);
  EXPECT_TRUE(reads.empty());
  EXPECT_TRUE(std::find(fModels.fLog.begin(), fModels.fLog.end(), "devices") == fModels.fLog.end());

  fInterface->With([](MultiportProtocol& p) {
    p.SetAdatOffset(1, 2, 3, 4, 5);
    return 0;
  });
  ReportGlobals({{11, 3}});
  Step();
  EXPECT_EQ(t->GetDeviceCount(), 3u);
  reads.clear();
  for (const auto& m : Mmc())
    if (m.find(" 42 01 03") != std::string::npos) reads.push_back(m);
  EXPECT_EQ(reads, (std::vector<std::string>{"00 42 01 03", "01 42 01 03", "02 42 01 03"}));
  EXPECT_NE(std::find(fModels.fLog.begin(), fModels.fLog.end(), "devices"), fModels.fLog.end());
  // The second machine's answer is record 1's time.
  EXPECT_EQ(t->GetDeviceTime(1), Time(2, 3, 4, 5));
  EXPECT_NE(std::find(fModels.fLog.begin(), fModels.fLog.end(), "device time 1=" + std::to_string(Time(2, 3, 4, 5).Value())),
            fModels.fLog.end());
  EXPECT_EQ(t->GetDeviceID(2), 2);
  EXPECT_EQ(t->GetDeviceID(3), 0xFF);
  EXPECT_EQ(t->GetDeviceTime(3), SYNCCOUNT{});
}

TEST_F(TransportTest, ResponsesReachTheirRecordsAndOthersAreIgnored) {
  StartUp(3);
  TransportProvider* t = Transport();
  Forget();
  // From the second machine: masked into record 1.
  FromInterface(Bytes{0xF0, 0x7F, 0x01, 0x07, 0x03, 0x61, 0x7F, 0x45, 0x7F, 0x00, 0xF7});
  EXPECT_EQ(t->GetDeviceTime(1), Time(0x01, 0x3F, 0x05, 0x5F));
  // From a machine past the list, too short, or no response: nothing.
  fModels.fLog.clear();
  FromInterface(Bytes{0xF0, 0x7F, 0x05, 0x07, 0x03, 0x01, 0x02, 0x03, 0x04, 0x00, 0xF7});
  FromInterface(Bytes{0xF0, 0x7F, 0x01, 0x07, 0x03, 0xF7});
  FromInterface(Bytes{0xF0, 0x7F, 0x01, 0x06, 0x01, 0xF7});
  EXPECT_TRUE(fModels.fLog.empty());
  EXPECT_EQ(t->GetDeviceTime(1), Time(0x01, 0x3F, 0x05, 0x5F));

  // Locates and registers go to the interface, which answers the reads.
  t->LocateTo(Time(1, 2, 3, 4));
  Step();
  EXPECT_EQ(Mmc(), (std::vector<std::string>{"7F 01", "7F 44 06 01 01 02 03 04 00", "7F 42 01 01"}));
  fModels.fLog.clear();
  t->StoreRegister(2, Time(0x21, 5, 6, 7));
  Step();
  EXPECT_EQ(Mmc(), (std::vector<std::string>{"7F 40 06 0A 21 05 06 07 00", "7F 42 01 0A"}));
  EXPECT_EQ(fModels.fLog, (std::vector<std::string>{"register 2=" + std::to_string(Time(0x21, 5, 6, 7).Value())}));
  t->LocateToRegister(2);
  t->LocateToZero();
  Step();
  EXPECT_EQ(Mmc(), (std::vector<std::string>{"7F 01", "7F 44 02 00 0A", "7F 42 01 01", "7F 01",
                                             "7F 44 06 01 00 00 00 00 00", "7F 42 01 01"}));
  // The interface's offset answer becomes the SMPTE engine's offset.
  FromInterface(Bytes{0xF0, 0x7F, 0x7F, 0x07, 0x03, 0x21, 0x02, 0x03, 0x04, 0x00, 0xF7});
  EXPECT_EQ(fAV->GetSMPTEEngineProvider()->GetTimebaseOffset(), Time(1, 2, 3, 4));
}

TEST_F(TransportTest, WithoutMmcPlayAndStopRunTheGenerator) {
  for (uint32_t model : {5u, 6u}) {
    SCOPED_TRACE(model);
    StartUp(model);
    TransportProvider* t = Transport();
    EXPECT_EQ(t->GetDeviceCount(), 0u);
    t->SetTransportState(kTransportPlaying);
    Step();
    std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Label(sent[0]), "02 0D");
    EXPECT_EQ(sent[0][7], 3);
    EXPECT_TRUE(fAV->GetSMPTEEngineProvider()->IsGeneratorRunning());
    t->SetTransportState(kTransportRecording);
    t->SetTransportState(kTransportPaused);
    Step();
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(t->GetTransportState(), kTransportPlaying);
    t->SetTransportState(kTransportStopped);
    Step();
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][7], 1);
    EXPECT_EQ(Stored(fEngine->CurrentSetupNumber(), 0x02, 0x0D), sent[0]);
    EXPECT_EQ(t->GetTransportState(), kTransportStopped);
  }
}

}  // namespace
