// FireWire playback: the slot scheduler's arithmetic (nominal interval,
// the 5/4 and 5/2 scaling, missed vertical syncs, the re-anchored due
// time), frames given back unsent, the configuration mode each format
// plays in, and the host controller check of the transmit workaround.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "framework/app/RemoveLock.h"
#include "platform/com/libloaderapi.h"
#include "platform/win32/files.h"
#include "platform/win32/sysinfo.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/firewire/CycleTime.h"
#include "video/lib/firewire/FireWireConfigMode.h"
#include "video/lib/firewire/FireWirePlaybackMode.h"
#include "video/lib/firewire/FireWireVideoFrame.h"
#include "video/lib/firewire/FireWireVideoIsoc.h"
#include "video/lib/firewire/tests/FireWireConfigFixture.h"

namespace {

constexpr uint32_t Cycles(uint32_t c, uint32_t offset = 0) { return (c << 12) | offset; }

TEST(PlaybackArithmeticTest, TheNominalIntervalIsOneOutputFramePeriod) {
  const struct {
    double rate;
    bool pulldown, highRate;
    uint32_t interval;
  } cases[] = {
      {23.976, true, true, Cycles(133, 1434)},   // film on a 59.94 output
      {23.976, true, false, Cycles(266, 2868)},  // film on a 29.97 output
      {29.97, false, false, Cycles(266, 2868)},
      {25.0, false, false, Cycles(320, 0)},
      {59.94, false, true, Cycles(133, 1434)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlaybackProgram::NominalInterval(c.rate, c.pulldown, c.highRate), c.interval) << c.rate;
}

TEST(PlaybackArithmeticTest, ScalingCarriesAWholeCycleOfOffset) {
  const struct {
    uint32_t d;
    bool highRate;
    uint32_t scaled;
  } cases[] = {
      {0, false, 0},
      {Cycles(4), false, Cycles(5)},
      {Cycles(1), false, Cycles(1, 768)},
      // 2 cycles 1229 ticks x 5/4 = 2 cycles and exactly 3072 ticks: a
      // whole cycle, not an offset of 3072 masked to 0xC00.
      {Cycles(2, 1229), false, Cycles(3, 0)},
      {Cycles(2, 1230), false, Cycles(3, 1)},
      {Cycles(2), true, Cycles(5)},
      {Cycles(1, 100), true, Cycles(2, 1786)},
      {Cycles(1, 3071), true, Cycles(4, 3069)},  // two cycles carried
  };
  for (const auto& c : cases) {
    const uint32_t scaled = PlaybackProgram::ScalePeriod(c.d, c.highRate);
    EXPECT_EQ(scaled, c.scaled) << std::hex << c.d;
    EXPECT_LT(scaled & 0xFFF, 3072u) << "a valid cycle offset";
  }
}

class PlaybackModeTest : public ClaimedIsocFixture {
 protected:
  void TearDown() override {
    platform::SetSystemVersion({});
    platform::com::ResetSystemModules();
    ClaimedIsocFixture::TearDown();
  }
  void OpenPlayback() {
    OpenClaimed(36);
    ASSERT_NE(Mode(), nullptr);
  }
  FireWirePlaybackMode* Mode() { return dynamic_cast<FireWirePlaybackMode*>(Isoc()->GetPlaybackMode()); }
  VideoFormat Format(unsigned long kind, VideoFormat::Flags flags) { return VideoFormat(fConfigHold, kind, flags); }
  // The version record of the host controller's driver under a folder.
  void DriverVersion(const char16_t* folder, const std::string& version) {
    const std::string host = platform::HostPath(std::u16string(folder) + u"\\drivers\\1394ohci.sys");
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host) << "driver";
    std::ofstream(host + ".version") << "FileVersion=" << version << "\n";
  }
};

// A vertical sync three nominal intervals after the last: the two the
// device did not report are filled in first; with nothing queued the next
// due time re-anchors one period after the last slot, cycle-aligned.
TEST_F(PlaybackModeTest, MissedVerticalSyncsAreFilledInAndTheDueTimeReanchors) {
  OpenPlayback();
  PlaybackProgram program(*Isoc(), Format(0x64766320, VideoFormat::k525Lines), 29.97, false, false, nullptr);
  const uint32_t I = program.GetNominalInterval();
  ASSERT_EQ(I, Cycles(266, 2868));
  const uint32_t t0 = Cycles(1000, 17);
  program.VSyncCallback(t0);
  EXPECT_EQ(program.GetSlotTime(), 0u) << "the first vertical sync is only recorded";
  program.VSyncCallback(zarnfw::AddTimestamp(t0, I));
  EXPECT_EQ(program.GetSlotTime(), zarnfw::AddTimestamp(t0, I));
  const uint32_t t1 = zarnfw::AddTimestamp(t0, I);
  const uint32_t t4 = zarnfw::AddTimestamp(zarnfw::AddTimestamp(zarnfw::AddTimestamp(t1, I), I), I);
  program.VSyncCallback(t4);
  EXPECT_EQ(program.GetSlotTime(), t4);
  EXPECT_EQ(program.GetPeriod(), I) << "three slots of one interval each, not one of three";
  EXPECT_EQ(program.GetNextDue(), zarnfw::AddTimestamp(t4, I) & 0xFFFFF000u);
  EXPECT_EQ(program.GetNextDue() & 0xFFF, 0u);
}

TEST_F(PlaybackModeTest, TheNextSlotFollowsTheLastOneByAPeriod) {
  OpenPlayback();
  PlaybackProgram program(*Isoc(), Format(0x64766320, VideoFormat::k525Lines), 29.97, false, false, nullptr);
  uint32_t due = 0;
  EXPECT_FALSE(program.NextSlot(due)) << "no slot known yet";
  const uint32_t P = Cycles(266, 2868), T = Cycles(2000);
  program.SetTiming(T, zarnfw::AddTimestamp(T, P) & 0xFFFFF000u, P);
  ASSERT_TRUE(program.NextSlot(due));
  EXPECT_EQ(due & 0xFFF, 0u) << "due on a cycle boundary";
  const uint32_t n = program.GetNextDue();
  EXPECT_EQ(due, zarnfw::AddTimestamp(n, zarnfw::SubTimestamp(n, zarnfw::AddTimestamp(T, P) & 0xFFFFF000u) & 0x1FFFFFF) &
                     0xFFFFF000u);
  // The slot given is the next after the old due time (a period after the
  // last slot): due two slots on, about three periods after the last slot.
  EXPECT_NEAR(static_cast<double>(zarnfw::SubTimestamp(n, T) & 0x1FFFFFF) / 4096.0, 2 * (266 + 2868 / 3072.0), 1.0);
  EXPECT_NEAR(static_cast<double>(zarnfw::SubTimestamp(due, T) & 0x1FFFFFF) / 4096.0, 3 * (266 + 2868 / 3072.0), 1.0);
}

TEST_F(PlaybackModeTest, EachFormatPlaysInItsConfigurationMode) {
  OpenPlayback();
  FireWireVideoConfig& c = *Config();
  const struct {
    unsigned long kind;
    VideoFormat::Flags flags;
    VideoConfig::FireWireConfigMode* mode;
    uint32_t code;
  } cases[] = {
      {0x46525072, VideoFormat::k1080Lines | VideoFormat::kInterlaced, c.GetNTSCPlaybackMode(), 0},  // 'FRPr'
      {0x32767579, VideoFormat::k625Lines, c.GetPALPlaybackMode(), 0x2000},                          // '2vuy'
      {0x32767579, VideoFormat::k525Lines, c.GetNTSCPlaybackMode(), 0x2000},
      {0x6476356E, VideoFormat::k525Lines, c.GetNTSCPlaybackMode(), 0x1000},  // 'dv5n'
      {0x64767070, VideoFormat::k625Lines, c.GetPALPlaybackMode(), 0},        // 'dvpp'
      {0x64766870, VideoFormat::k720Lines, c.Get720pPlaybackMode(), 0x4000},  // 'dvhp'
      {0x64766835, VideoFormat::k1080Lines, c.Get1080iPlaybackMode(), 0x5000},
      {0x64766836, VideoFormat::k1080Lines, c.Get1080iPlaybackMode(), 0x6000},
      {0x64766320, VideoFormat::k525Lines, c.GetNTSCPlaybackMode(), 0},  // 'dvc '
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    Mode()->SetFormat(Format(k.kind, k.flags), 0);
    EXPECT_EQ(c.GetFireWirePlaybackConfigMode(), k.mode);
    EXPECT_EQ(k.mode->GetFormatCode(), k.code);
  }
}

TEST_F(PlaybackModeTest, AFrameGivenBackUnsentGoesToTheFrontUnattached) {
  OpenPlayback();
  Node().SetRegister(hardware::FwVideoNode::kFPGAStatusLow, 0x480C);  // SD DV playback loaded
  Mode()->SetFormat(Format(0x64766320, VideoFormat::k525Lines | VideoFormat::kInterlaced), 29.97);
  bool started = false;
  RunWhile([&] { started = Mode()->Start(FireWireVideoIsoc::kNoMessageBoxes); });
  ASSERT_TRUE(started);
  PlaybackProgram* program = Mode()->GetPlaybackProgram();
  ASSERT_NE(program, nullptr);
  ASSERT_EQ(program->FreeFrames().size(), PlaybackProgram::kRingEntries);
  EXPECT_TRUE(Mode()->CanGetFrame());
  {
    auto frame = Mode()->GetFrame();
    ASSERT_NE(frame, nullptr);
    VideoFrame* taken = frame->Get();
    EXPECT_EQ(program->FreeFrames().size(), PlaybackProgram::kRingEntries - 1);
    frame->SetFrameEnable(false);
    EXPECT_FALSE(frame->Submit());
    EXPECT_EQ(program->FreeFrames().front(), taken) << "back at the front";
    EXPECT_EQ(program->QueuedCount(), 0u) << "not attached";
  }
  // With the slot timing not yet known, an enabled frame cannot go out
  // either: it too comes back to the front.
  if (program->GetPeriod() == 0) {
    auto frame = Mode()->GetFrame();
    ASSERT_NE(frame, nullptr);
    VideoFrame* taken = frame->Get();
    EXPECT_FALSE(frame->Submit());
    EXPECT_EQ(program->FreeFrames().front(), taken);
  }
  EXPECT_EQ(Isoc()->GetFrameHoldLock().Holds(), 1) << "every hand-out's hold was dropped";
  RunWhile([&] { Mode()->Stop(); });
  EXPECT_FALSE(Mode()->IsActive());
}

TEST_F(PlaybackModeTest, TheTransmitWorkaroundIsForWindows7WithoutServicePackAndAnOldDriver) {
  Open(36, Signed);
  const struct {
    platform::SystemVersion system;
    const char* driver;  // null: no version record
    bool needed;
  } cases[] = {
      {{6, 1, 7601, 1, 0}, "6.1.7600.16385", false},  // SP1
      {{6, 1, 7600, 0, 0}, "6.1.7600.20671", false},
      {{6, 1, 7600, 0, 0}, "6.1.7600.16385", true},
      {{6, 1, 7600, 0, 0}, "6.1.7601.0", false},
      {{6, 1, 7600, 0, 0}, nullptr, true},  // unreadable: the safe side
      {{6, 0, 6002, 2, 0}, "6.0.6002.0", false},  // Vista
      {{6, 2, 9200, 0, 0}, "6.2.9200.0", false},  // 8
  };
  const std::string host = platform::HostPath(u"C:\\Windows\\System32\\drivers\\1394ohci.sys");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.system.build) + (c.driver ? c.driver : " none"));
    platform::SetSystemVersion(c.system);
    std::filesystem::remove(host + ".version");
    if (c.driver) DriverVersion(u"C:\\Windows\\System32", c.driver);
    EXPECT_EQ(FireWirePlaybackMode::NeedsIsochTxWorkaround(), c.needed);
  }
}

BOOL Wow64(HANDLE, BOOL* wow64) {
  *wow64 = TRUE;
  return TRUE;
}
BOOL Failing(HANDLE, BOOL*) { return FALSE; }

// A 32-bit process on a 64-bit system reads the native system folder's
// driver through "Sysnative".
TEST_F(PlaybackModeTest, A32BitProcessReadsTheNativeDriversVersion) {
  Open(36, Signed);
  platform::SetSystemVersion({6, 1, 7600, 0, 0});
  DriverVersion(u"C:\\Windows\\System32", "6.1.7600.16385");
  DriverVersion(u"C:\\Windows\\Sysnative", "6.1.7600.20671");
  uint64_t version = 0;
  ASSERT_TRUE(FireWirePlaybackMode::GetOhciDriverVersion(version));
  EXPECT_EQ(version, 0x000600011DB04001ull) << "native process: System32";
  platform::com::SetSystemModule(u"kernel32.dll", {{"IsWow64Process", reinterpret_cast<FARPROC>(&Wow64)}});
  ASSERT_TRUE(FireWirePlaybackMode::GetOhciDriverVersion(version));
  EXPECT_EQ(version, 0x000600011DB050BFull) << "32-bit on 64-bit: Sysnative";
  EXPECT_FALSE(FireWirePlaybackMode::NeedsIsochTxWorkaround());

  const struct {
    const char16_t* in;
    const char16_t* out;
  } paths[] = {{u"C:\\Windows\\System32", u"C:\\Windows\\Sysnative"},
               {u"C:\\WINDOWS\\SYSTEM32", u"C:\\WINDOWS\\Sysnative"},
               {u"C:\\Windows\\System", u"C:\\Windows\\System"},
               {u"D:\\Win\\system32", u"D:\\Win\\Sysnative"}};
  for (const auto& p : paths) {
    std::u16string path = p.in;
    EXPECT_TRUE(FireWirePlaybackMode::SystemPathForDrivers(path));
    EXPECT_EQ(path, p.out);
  }
  // The query failing: no path; absent: the path as it is.
  platform::com::SetSystemModule(u"kernel32.dll", {{"IsWow64Process", reinterpret_cast<FARPROC>(&Failing)}});
  std::u16string path = u"C:\\Windows\\System32";
  EXPECT_FALSE(FireWirePlaybackMode::SystemPathForDrivers(path));
  EXPECT_FALSE(FireWirePlaybackMode::GetOhciDriverVersion(version));
  EXPECT_TRUE(FireWirePlaybackMode::NeedsIsochTxWorkaround());
  platform::com::SetSystemModule(u"kernel32.dll", {});
  EXPECT_TRUE(FireWirePlaybackMode::SystemPathForDrivers(path));
  EXPECT_EQ(path, u"C:\\Windows\\System32");
}

}  // namespace
