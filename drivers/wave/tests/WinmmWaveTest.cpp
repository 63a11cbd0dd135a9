// A program's wave devices over the interface wave driver: the endpoints
// listed with their names, formats queried and refused, and a ramp played
// into an output pair and recorded from the looped-back input pair through
// waveOut and waveIn, once on WaveCyclic and once on WaveRT subdevices.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/testing/InterfaceDriverMachine.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "drivers/wave/common/EndpointPlan.h"
#include "drivers/wave/interface/AudioBoss.h"
#include "drivers/wave/tests/WaveTestSupport.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/registry.h"
#include "platform/win32/sync.h"
#include "platform/win32/testing/TestSupport.h"
#include "platform/wdm/Machine.h"
#include "platform/winmm/wave.h"

namespace {

using interface_testing::TestAudioUnit;

class WinmmWaveTest : public ::testing::Test {
 protected:
  void Boot(uint32_t waveFlags) {
    TestAudioUnit::Options options;
    options.inputs = options.outputs = 4;
    options.inputGroups = options.outputGroups = {{4, fGroupName}};
    options.loopback = true;
    options.periodRate = 48000;
    TestAudioUnit::sNextOptions = options;
    DriverHoster::SetAudioDeviceCreator(&TestAudioUnit::Create);
    fMachine = std::make_unique<interface_testing::InterfaceDriverMachine>(&fSwitch);
    ASSERT_TRUE(fMachine->Loaded());
    wave_test::SetWaveFlags(waveFlags);
    ASSERT_TRUE(wave_test::AddConnectedInterface(0x5A524E0012345678ull));
    // The interface runs at 48 kHz.
    ASSERT_TRUE(wave_test::HoldInterfaceRate(48000));
    fMachine->Machine().RegisterDriver(u"ZFWAWave64", &wave::ZFWAWaveDriverEntry);
    ASSERT_EQ(fMachine->Machine().AddRootDevice(u"ZFWAWave64", {u"ZarnFWAudio64\\zfwawave64"}, &fPdo), STATUS_SUCCESS);
  }
  void TearDown() override {
    if (fPdo) fMachine->Machine().RemoveDevice(fPdo);
    wave_test::ForgetKernelClients();
    DriverHoster::DestroyInstance();
    fMachine.reset();
    DriverHoster::SetAudioDeviceCreator(nullptr);
    TestAudioUnit::sNextOptions = TestAudioUnit::Options{};
  }
  // The interface's rate as it runs now.
  static DWORD Rate() {
    StatusBlock status{};
    return DriverHoster::Instance(&status)->GetSampleRate(&status);
  }
  static WAVEFORMATEX Pcm(WORD channels, WORD bits, DWORD rate = Rate()) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
  }
  void PlayAndRecord();

  platform::testing::ScopedManualClock fClock;
  std::u16string fGroupName = u"Analog";
  SelectorSwitch fSwitch;
  std::unique_ptr<interface_testing::InterfaceDriverMachine> fMachine;
  PDEVICE_OBJECT fPdo = nullptr;
};

std::u16string Name(const WCHAR* text) { return std::u16string(text); }

TEST_F(WinmmWaveTest, DevicesListTheEndpointsWithTheirNames) {
  Boot(2);
  ASSERT_EQ(waveOutGetNumDevs(), 2u);
  ASSERT_EQ(waveInGetNumDevs(), 2u);
  WAVEOUTCAPSW out{};
  ASSERT_EQ(waveOutGetDevCapsW(1, &out, sizeof(out)), MMSYSERR_NOERROR);
  EXPECT_EQ(Name(out.szPname), u"ZARN Analog 3 3-4");
  WAVEINCAPSW in{};
  ASSERT_EQ(waveInGetDevCapsW(0, &in, sizeof(in)), MMSYSERR_NOERROR);
  EXPECT_EQ(Name(in.szPname), u"ZARN Analog 1 1-2");
  EXPECT_EQ(waveOutGetDevCapsW(2, &out, sizeof(out)), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveInGetDevCapsW(0, &in, sizeof(in) - 1), MMSYSERR_INVALPARAM);
}

TEST_F(WinmmWaveTest, FormatsTheEndpointTakesOrRefuses) {
  Boot(2);
  struct Case {
    WAVEFORMATEX format;
    MMRESULT result;
  };
  WAVEFORMATEX badAlign = Pcm(2, 16);
  badAlign.nBlockAlign = 3;
  const Case cases[] = {
      {Pcm(2, 16), MMSYSERR_NOERROR}, {Pcm(2, 32), MMSYSERR_NOERROR},  {Pcm(2, 16, Rate() == 48000 ? 44100 : 48000), WAVERR_BADFORMAT},
      {Pcm(1, 16), WAVERR_BADFORMAT}, {Pcm(2, 24), WAVERR_BADFORMAT}, {badAlign, WAVERR_BADFORMAT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(waveOutOpen(nullptr, 0, &c.format, 0, 0, WAVE_FORMAT_QUERY), c.result)
        << c.format.nChannels << " " << c.format.wBitsPerSample << " " << c.format.nSamplesPerSec;
    EXPECT_EQ(waveInOpen(nullptr, 1, &c.format, 0, 0, WAVE_FORMAT_QUERY), c.result);
  }
  // The extensible form of 32-bit stereo PCM.
  WAVEFORMATEXTENSIBLE ext{};
  ext.Format = Pcm(2, 32);
  ext.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  ext.Format.cbSize = 22;
  ext.Samples.wValidBitsPerSample = 32;
  ext.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  EXPECT_EQ(waveOutOpen(nullptr, 0, &ext.Format, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
  const WAVEFORMATEX f = Pcm(2, 16);
  EXPECT_EQ(waveOutOpen(nullptr, 2, &f, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_BADDEVICEID);
  HWAVEOUT handle = nullptr;
  EXPECT_EQ(waveOutOpen(&handle, 0, &f, 0, 0, 0x00060000u), MMSYSERR_INVALFLAG);
  EXPECT_EQ(waveOutClose(reinterpret_cast<HWAVEOUT>(&handle)), MMSYSERR_INVALHANDLE);
}

struct Messages {
  std::mutex lock;
  std::vector<std::pair<UINT, WAVEHDR*>> seen;
};

void Collect(HANDLE, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
  auto* m = reinterpret_cast<Messages*>(instance);
  std::lock_guard<std::mutex> hold(m->lock);
  m->seen.push_back({message, reinterpret_cast<WAVEHDR*>(p1)});
}

void WinmmWaveTest::PlayAndRecord() {
  const WAVEFORMATEX format = Pcm(2, 16);
  Messages played, recorded;
  HWAVEOUT out = nullptr;
  HWAVEIN in = nullptr;
  ASSERT_EQ(waveOutOpen(&out, 0, &format, reinterpret_cast<DWORD_PTR>(&Collect), reinterpret_cast<DWORD_PTR>(&played),
                        CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  ASSERT_EQ(waveInOpen(&in, 0, &format, reinterpret_cast<DWORD_PTR>(&Collect), reinterpret_cast<DWORD_PTR>(&recorded),
                       CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  constexpr uint32_t kPeriodFrames = 512, kPeriods = 12, kHeaders = 4;
  constexpr uint32_t kFrames = kPeriodFrames * kPeriods;
  // A stereo ramp: left counts up, right down, never zero.
  std::vector<int16_t> ramp(2 * kFrames);
  for (uint32_t i = 0; i < kFrames; ++i) {
    ramp[2 * i] = static_cast<int16_t>(1 + i % 30000);
    ramp[2 * i + 1] = static_cast<int16_t>(-1 - static_cast<int>(i % 30000));
  }
  std::vector<WAVEHDR> outHeaders(kHeaders);
  const uint32_t headerBytes = kFrames * 4 / kHeaders;
  for (uint32_t n = 0; n < kHeaders; ++n) {
    outHeaders[n].lpData = reinterpret_cast<LPSTR>(ramp.data()) + n * headerBytes;
    outHeaders[n].dwBufferLength = headerBytes;
    ASSERT_EQ(waveOutWrite(out, &outHeaders[n], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(out, &outHeaders[n], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  const uint32_t recordPeriods = kPeriods + 6;
  std::vector<int16_t> recording(2 * kPeriodFrames * recordPeriods, 0);
  std::vector<WAVEHDR> inHeaders(recordPeriods);
  for (uint32_t n = 0; n < recordPeriods; ++n) {
    inHeaders[n].lpData = reinterpret_cast<LPSTR>(recording.data()) + n * kPeriodFrames * 4;
    inHeaders[n].dwBufferLength = kPeriodFrames * 4;
    ASSERT_EQ(waveInPrepareHeader(in, &inHeaders[n], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(in, &inHeaders[n], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  for (WAVEHDR& h : outHeaders) ASSERT_EQ(waveOutWrite(out, &h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutUnprepareHeader(out, &outHeaders[kHeaders - 1], sizeof(WAVEHDR)) == WAVERR_STILLPLAYING ||
                (outHeaders[kHeaders - 1].dwFlags & WHDR_DONE),
            true);

  const platform::Ticks step = kPeriodFrames * platform::kTicksPerSecond / 48000 + 1;
  for (uint32_t p = 1; p <= recordPeriods; ++p) {
    platform::wdm::AdvanceAndSettle(step);
    ASSERT_TRUE(platform::winmm::WaveWaitServed(in, p - 1, 5000)) << p;
    platform::winmm::WaveWaitServed(out, p - 1, 5000);
  }
  ASSERT_EQ(waveInStop(in), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);

  for (const WAVEHDR& h : outHeaders) EXPECT_TRUE(h.dwFlags & WHDR_DONE);
  size_t done = 0;
  for (const auto& m : played.seen) done += m.first == WOM_DONE;
  EXPECT_EQ(done, kHeaders);
  EXPECT_EQ(played.seen.front().first, WOM_OPEN);
  EXPECT_EQ(played.seen.back().first, WOM_CLOSE);
  size_t data = 0;
  for (const auto& m : recorded.seen) data += m.first == WIM_DATA;
  EXPECT_EQ(data, recordPeriods);

  // The recording: silence, then the ramp sample for sample.
  size_t start = 0;
  while (start < recording.size() / 2 && recording[2 * start] == 0) ++start;
  ASSERT_LT(start, recording.size() / 2);
  EXPECT_EQ(start % kPeriodFrames, 0u) << start;
  const size_t compared = std::min<size_t>(kFrames, recording.size() / 2 - start);
  ASSERT_GT(compared, kFrames / 2);
  for (size_t i = 0; i < compared; ++i) {
    ASSERT_EQ(recording[2 * (start + i)], ramp[2 * i]) << i;
    ASSERT_EQ(recording[2 * (start + i) + 1], ramp[2 * i + 1]) << i;
  }
}

TEST_F(WinmmWaveTest, ARampPlayedIsRecordedThroughCyclicEndpoints) {
  Boot(2);
  PlayAndRecord();
}

TEST_F(WinmmWaveTest, ARampPlayedIsRecordedThroughWaveRTEndpoints) {
  Boot(6);
  PlayAndRecord();
}

TEST_F(WinmmWaveTest, LongNamesAreCutTo31AndAnEventCallbackIsSetAtEachMessage) {
  fGroupName = u"Front Panel Microphone Preamp";
  Boot(2);
  WAVEOUTCAPSW out{};
  ASSERT_EQ(waveOutGetDevCapsW(1, &out, sizeof(out)), MMSYSERR_NOERROR);
  // "ZARN Front Panel Microphone Preamp 3 3-4", cut to 31 characters.
  EXPECT_EQ(Name(out.szPname), u"ZARN Front Panel Microphone Pre");
  WAVEINCAPSW in{};
  ASSERT_EQ(waveInGetDevCapsW(0, &in, sizeof(in)), MMSYSERR_NOERROR);
  EXPECT_EQ(Name(in.szPname), u"ZARN Front Panel Microphone Pre");

  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  const WAVEFORMATEX format = Pcm(2, 16);
  HWAVEIN rec = nullptr;
  ASSERT_EQ(waveInOpen(&rec, 0, &format, reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT), MMSYSERR_NOERROR);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // the open
  std::vector<int16_t> samples(2 * 512);
  WAVEHDR header{};
  header.lpData = reinterpret_cast<LPSTR>(samples.data());
  header.dwBufferLength = 512 * 4;
  ASSERT_EQ(waveInPrepareHeader(rec, &header, sizeof(header)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(rec, &header, sizeof(header)), MMSYSERR_NOERROR);
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ASSERT_EQ(waveInStart(rec), MMSYSERR_NOERROR);
  const platform::Ticks step = 512 * platform::kTicksPerSecond / 48000 + 1;
  for (int p = 1; p <= 4 && !(header.dwFlags & WHDR_DONE); ++p) {
    platform::wdm::AdvanceAndSettle(step);
    platform::winmm::WaveWaitServed(rec, static_cast<uint64_t>(p - 1), 5000);
  }
  // The filled header is reported by setting the event.
  EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(header.dwFlags & WHDR_DONE);
  ASSERT_EQ(waveInReset(rec), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInClose(rec), MMSYSERR_NOERROR);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // the close
  CloseHandle(event);
}

}  // namespace
