// The wave filters as a program reaches them: an adapter whose start
// routine registers WaveCyclic and WaveRT render and capture filters on the
// port class, opened by their device-interface paths through the I/O
// manager, pins made with a format, states, positions, framing, cyclic
// stream bytes and the WaveRT buffer and register mapped into the program.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/testing/InterfaceDriverMachine.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "drivers/wave/common/KeepAlive.h"
#include "drivers/wave/common/WaveSession.h"
#include "drivers/wave/tests/StreamTestSupport.h"
#include "platform/ks/KsUser.h"
#include "platform/ks/ksfilter.h"
#include "platform/ks/adapter.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/testing/TestSupport.h"
#include "platform/wdm/Machine.h"

namespace {

using namespace wave_test;
using interface_testing::TestAudioUnit;

constexpr const char16_t* kService = u"ZarnWaveUserTest";

// The filters of the test adapter: name, kind, direction, first channel.
struct FilterSpec {
  const char16_t* name;
  bool rt;
  bool capture;
  uint32_t first;
};
constexpr FilterSpec kFilters[] = {
    {u"CyclicOut", false, false, 0},
    {u"CyclicIn", false, true, 2},
    {u"RTOut", true, false, 2},
    {u"RTIn", true, true, 0},
};

NTSTATUS StartDevice(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources) {
  for (const FilterSpec& spec : kFilters) {
    PPORT port = nullptr;
    PUNKNOWN miniport = nullptr;
    NTSTATUS status = PcNewPort(&port, spec.rt ? CLSID_PortWaveRT : CLSID_PortWaveCyclic);
    if (!NT_SUCCESS(status)) return status;
    if (spec.rt) {
      auto* m = new (NonPagedPool, kTestTag) wave::WaveRTMiniport(nullptr, wave::WaveParent::Interface);
      m->NonDelegatingAddRef();
      m->SetCapture(spec.capture);
      m->SetChannels(spec.first, 2);
      miniport = static_cast<IMiniportWaveRT*>(m);
    } else {
      auto* m = new (NonPagedPool, kTestTag) wave::WaveCyclicMiniport(nullptr, wave::WaveParent::Interface);
      m->NonDelegatingAddRef();
      m->SetCapture(spec.capture);
      m->SetChannels(spec.first, 2);
      miniport = static_cast<IMiniportWaveCyclic*>(m);
    }
    status = port->Init(device, irp, miniport, nullptr, resources);
    miniport->Release();
    if (NT_SUCCESS(status)) status = PcRegisterSubdevice(device, reinterpret_cast<PCWSTR>(spec.name), port);
    port->Release();
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) { return PcAddAdapterDevice(driver, pdo, StartDevice, 8, 0); }
NTSTATUS Entry(PDRIVER_OBJECT driver, PUNICODE_STRING path) { return PcInitializeAdapterDriver(driver, path, AddDevice); }

// A program's range: stereo PCM at 48000 Hz, 24 to 32 bits (the filter
// answers 32-bit containers).
KSDATARANGE_AUDIO StereoRange(ULONG minRate = 48000, ULONG maxRate = 48000) {
  KSDATARANGE_AUDIO r{};
  r.DataRange.FormatSize = sizeof(r);
  r.DataRange.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
  r.DataRange.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  r.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
  r.MaximumChannels = 2;
  r.MinimumBitsPerSample = 24;
  r.MaximumBitsPerSample = 32;
  r.MinimumSampleFrequency = minRate;
  r.MaximumSampleFrequency = maxRate;
  return r;
}

class UserSideTest : public ::testing::Test {
 protected:
  UserSideTest() {
    TestAudioUnit::Options options;
    options.inputs = 4;
    options.outputs = 4;
    options.loopback = true;
    options.periodRate = 48000;
    TestAudioUnit::sNextOptions = options;
    DriverHoster::SetAudioDeviceCreator(&TestAudioUnit::Create);
    fMachine = std::make_unique<interface_testing::InterfaceDriverMachine>(&fSwitch);
  }
  ~UserSideTest() override {
    if (fPdo) fMachine->Machine().RemoveDevice(fPdo);
    ForgetKernelClients();
    DriverHoster::DestroyInstance();
    fMachine.reset();
    DriverHoster::SetAudioDeviceCreator(nullptr);
    TestAudioUnit::sNextOptions = TestAudioUnit::Options{};
  }
  // The unit arrives and the host settles, then the wave adapter starts.
  bool Boot() {
    static char model;
    StatusBlock status{};
    DriverHoster::Instance(&status)->AddDevice(reinterpret_cast<Driver*>(&model), 0x1234, 12);
    platform::wdm::AdvanceAndSettle(DriverHoster::kSettleMs * platform::kTicksPerMillisecond);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (TestAudioUnit::Live().empty() || !TestAudioUnit::Live()[0]->IsConnected()) {
      if (std::chrono::steady_clock::now() > until) return false;
      platform::wdm::SettleKernel();
      std::this_thread::yield();
    }
    fMachine->Machine().RegisterDriver(kService, Entry);
    return NT_SUCCESS(fMachine->Machine().AddRootDevice(kService, {u"ROOT\\ZarnWaveUserTest"}, &fPdo));
  }
  // The program's path of a filter: its first interface, as the interface
  // lists give it ("\\?\...").
  static std::u16string PathOf(std::u16string_view name) {
    for (const auto& s : platform::ks::Subdevices())
      if (s.name == name && !s.interfaceLinks.empty()) return u"\\\\?\\" + s.interfaceLinks[0].substr(4);
    return {};
  }

  platform::testing::ScopedManualClock fClock;
  SelectorSwitch fSwitch;
  std::unique_ptr<interface_testing::InterfaceDriverMachine> fMachine;
  PDEVICE_OBJECT fPdo = nullptr;
};

// Refusals a program can meet before any stream exists: an unknown filter
// name, a handle without a pin, a bridge pin, ranges without a match, a
// framing query too short (the size comes back as a warning), a second
// pin on one handle.
TEST_F(UserSideTest, OpeningAndMakingPinsRefusesWhatTheFilterCannotDo) {
  ASSERT_TRUE(Boot());
  platform::ks::KsPin none;
  std::u16string path = PathOf(u"CyclicOut");
  ASSERT_FALSE(path.empty());
  EXPECT_FALSE(none.Open(path.substr(0, path.rfind(u'\\')) + u"\\NoSuchFilter"));
  EXPECT_FALSE(none.Open(u"C:\\not-a-device"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));

  platform::ks::KsPin pin;
  ASSERT_TRUE(pin.Open(path));
  EXPECT_FALSE(pin.SetState(KSSTATE_RUN));  // no pin yet
  KSAUDIO_POSITION position{};
  EXPECT_FALSE(pin.Position(&position));
  EXPECT_FALSE(pin.Create(1, StereoRange()));  // the bridge pin streams nothing
  EXPECT_FALSE(pin.Create(7, StereoRange()));
  EXPECT_FALSE(pin.Create(0, StereoRange(8000, 22050)));
  KSDATARANGE_AUDIO broken = StereoRange();
  broken.DataRange.FormatSize = 4000;
  EXPECT_FALSE(pin.Create(0, broken));
  ASSERT_TRUE(pin.Create(0, StereoRange(8000, 48000)));
  ASSERT_GE(pin.Format().size(), sizeof(KSDATAFORMAT_WAVEFORMATEX));
  const auto* made = reinterpret_cast<const KSDATAFORMAT_WAVEFORMATEX*>(pin.Format().data());
  EXPECT_GE(made->WaveFormatEx.nSamplesPerSec, 8000u);  // the unit's current rate
  EXPECT_LE(made->WaveFormatEx.nSamplesPerSec, 48000u);
  EXPECT_EQ(made->WaveFormatEx.nChannels, 2u);
  EXPECT_EQ(made->WaveFormatEx.wBitsPerSample, 32u);
  EXPECT_FALSE(pin.Create(0, StereoRange()));  // one pin per handle

  // Framing is a WaveRT pin's property, asked of its stream.
  KSALLOCATOR_FRAMING framing{};
  EXPECT_FALSE(pin.Framing(&framing));
  platform::ks::KsPin rt;
  ASSERT_TRUE(rt.Open(PathOf(u"RTOut")));
  ASSERT_TRUE(rt.Create(0, StereoRange()));
  uint8_t shortBuffer[23] = {};
  ULONG size = 0;
  EXPECT_FALSE(rt.Property(KSPROPSETID_Connection, KSPROPERTY_CONNECTION_ALLOCATORFRAMING, KSPROPERTY_TYPE_GET,
                            shortBuffer, sizeof(shortBuffer), &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(size, sizeof(KSALLOCATOR_FRAMING));
  ASSERT_TRUE(rt.Framing(&framing));
  EXPECT_EQ(framing.OptionsFlags, KSALLOCATOR_REQUIREMENTF_SYSTEM_MEMORY);
  EXPECT_GT(framing.FrameSize, 0u);
  // A render pin takes no recording and a cyclic pin has no RT buffer.
  uint8_t bytes[8];
  ULONG read = 0;
  EXPECT_FALSE(pin.Read(bytes, sizeof(bytes), &read));
  EXPECT_FALSE(pin.MapBuffer(4096, 2));
  EXPECT_FALSE(pin.WaitForPeriod(0));
  // A WaveRT pin waits for an event only once its buffer is mapped, and
  // takes no stream bytes.
  EXPECT_FALSE(rt.WaitForPeriod(0));
  EXPECT_FALSE(rt.Write(bytes, sizeof(bytes)));
  pin.Close();
  rt.Close();
}

// The filter checks each request's lengths before it reads a field; the
// I/O manager refuses buffers the program cannot reach.
TEST_F(UserSideTest, RawRequestsWithWrongLengthsOrStatesAreRefused) {
  ASSERT_TRUE(Boot());
  const std::u16string path = PathOf(u"RTIn");
  const std::u16string device = u"\\\\.\\" + path.substr(4);
  HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(device.c_str()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD got = 0;
  ZARN_KS_PIN_CREATE create{};
  create.Range = StereoRange();
  const std::u16string_view name = u"RTIn";
  uint8_t out[128] = {};
  struct Case {
    const char* what;
    DWORD code;
    const void* in;
    DWORD inSize;
    DWORD outSize;
    DWORD error;
  };
  const Case before[] = {
      {"pin before bind", IOCTL_ZARN_KS_CREATE_PIN, &create, sizeof(create), sizeof(out), 0},
      {"odd name length", IOCTL_ZARN_KS_BIND_FILTER, name.data(), 3, 0, ERROR_INVALID_PARAMETER},
      {"empty name", IOCTL_ZARN_KS_BIND_FILTER, nullptr, 0, 0, ERROR_INVALID_PARAMETER},
      {"unreachable buffer", IOCTL_ZARN_KS_BIND_FILTER, reinterpret_cast<const void*>(0x10), 8, 0, ERROR_NOACCESS},
  };
  for (const Case& c : before) {
    EXPECT_FALSE(DeviceIoControl(h, c.code, const_cast<void*>(c.in), c.inSize, out, c.outSize, &got, nullptr))
        << c.what;
    if (c.error) {
      EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
  }
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_ZARN_KS_BIND_FILTER, const_cast<char16_t*>(name.data()),
                              static_cast<DWORD>(name.size() * 2), nullptr, 0, &got, nullptr));
  EXPECT_FALSE(DeviceIoControl(h, IOCTL_ZARN_KS_BIND_FILTER, const_cast<char16_t*>(name.data()),
                               static_cast<DWORD>(name.size() * 2), nullptr, 0, &got, nullptr));  // bound already
  const ULONG run = KSSTATE_RUN, bad = 7;
  ZARN_KS_RT_BUFFER_REQUEST buffer{4096, 2};
  const Case after[] = {
      {"short pin request", IOCTL_ZARN_KS_CREATE_PIN, &create, sizeof(create) - 1, sizeof(out), 0},
      {"state before pin", IOCTL_ZARN_KS_SET_STATE, &run, sizeof(run), 0, 0},
      {"buffer before pin", IOCTL_ZARN_KS_RT_BUFFER, &buffer, sizeof(buffer), sizeof(ZARN_KS_RT_BUFFER), 0},
      {"unknown request", ZARN_KS_IOCTL(0x40), nullptr, 0, 0, 0},
  };
  for (const Case& c : after)
    EXPECT_FALSE(DeviceIoControl(h, c.code, const_cast<void*>(c.in), c.inSize, out, c.outSize, &got, nullptr))
        << c.what;
  ASSERT_TRUE(DeviceIoControl(h, IOCTL_ZARN_KS_CREATE_PIN, &create, sizeof(create), out, sizeof(out), &got, nullptr));
  EXPECT_EQ(got, sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE));
  const Case pinned[] = {
      {"state out of range", IOCTL_ZARN_KS_SET_STATE, &bad, sizeof(bad), 0, 0},
      {"short state", IOCTL_ZARN_KS_SET_STATE, &run, 2, 0, 0},
      {"short position", IOCTL_ZARN_KS_GET_POSITION, nullptr, 0, sizeof(KSAUDIO_POSITION) - 1, 0},
      {"short buffer answer", IOCTL_ZARN_KS_RT_BUFFER, &buffer, sizeof(buffer), sizeof(ZARN_KS_RT_BUFFER) - 1, 0},
      {"short property", IOCTL_ZARN_KS_PROPERTY, &buffer, 4, 24, 0},
      {"short wait", IOCTL_ZARN_KS_RT_WAIT, &run, 2, 0, 0},
  };
  for (const Case& c : pinned)
    EXPECT_FALSE(DeviceIoControl(h, c.code, const_cast<void*>(c.in), c.inSize, out, c.outSize, &got, nullptr))
        << c.what;
  CloseHandle(h);
}

// A program's waiting thread: the event of a mapped WaveRT pin wakes it,
// its own Wake too (so it can stop); a pin closed while running stops
// first.
TEST_F(UserSideTest, AWaitingEngineWakesAndARunningPinClosesCleanly) {
  ASSERT_TRUE(Boot());
  platform::ks::KsPin rt;
  ASSERT_TRUE(rt.Open(PathOf(u"RTOut")));
  ASSERT_TRUE(rt.Create(0, StereoRange()));
  ASSERT_TRUE(rt.MapBuffer(2 * 4096, 2));
  uint32_t handed = 0;
  platform::ks::UserPinEngine engine(rt, false, 4096, [&handed](uint8_t* data, uint32_t count) {
    std::memset(data, 0x11, count);
    handed += count;
  });
  ASSERT_TRUE(rt.SetState(KSSTATE_PAUSE));
  ASSERT_TRUE(engine.PrimeRT());
  EXPECT_EQ(handed, 2u * 4096);
  EXPECT_EQ(rt.Buffer()[2 * 4096 - 1], 0x11);
  EXPECT_FALSE(engine.Serve(0));
  ASSERT_TRUE(rt.Wake());
  EXPECT_TRUE(engine.Serve(INFINITE));  // woken, nothing to serve yet
  EXPECT_EQ(engine.Served(), 0u);
  ASSERT_TRUE(rt.SetState(KSSTATE_RUN));
  platform::wdm::AdvanceAndSettle(512 * platform::kTicksPerSecond / 48000 + 1);
  EXPECT_TRUE(engine.Serve(INFINITE));
  EXPECT_EQ(engine.Served(), 1u);
  rt.Close();
  platform::wdm::SettleKernel();
}

// The adapter goes while a program holds a running pin, a waiting WaveRT
// pin and an unbound handle: the pins stop and let go of their streams
// (no session or keep-alive is left once the parent's 20 s pass), and the
// handles reach the port class no more.
TEST_F(UserSideTest, AnAdapterRemovedUnderOpenHandlesLetsGoOfItsStreams) {
  ASSERT_TRUE(Boot());
  platform::ks::KsPin running, waiting, late;
  ASSERT_TRUE(running.Open(PathOf(u"CyclicOut")));
  ASSERT_TRUE(waiting.Open(PathOf(u"RTIn")));
  ASSERT_TRUE(late.Open(PathOf(u"CyclicIn")));
  ASSERT_TRUE(running.Create(0, StereoRange()));
  ASSERT_TRUE(waiting.Create(0, StereoRange()));
  ASSERT_TRUE(waiting.MapBuffer(2 * 4096, 2));
  ASSERT_TRUE(running.SetState(KSSTATE_RUN));
  ASSERT_TRUE(waiting.SetState(KSSTATE_RUN));
  std::thread waiter([&waiting] { waiting.WaitForPeriod(INFINITE); });
  ASSERT_EQ(fMachine->Machine().RemoveDevice(fPdo), STATUS_SUCCESS);
  fPdo = nullptr;
  waiter.join();  // woken by the removal
  EXPECT_FALSE(late.Create(0, StereoRange()));
  EXPECT_FALSE(running.SetState(KSSTATE_STOP));
  running.Close();
  waiting.Close();
  late.Close();
  platform::wdm::AdvanceAndSettle(21 * platform::kTicksPerSecond);
  EXPECT_EQ(wave::WaveSession::Current(wave::WaveParent::Interface), nullptr);
  EXPECT_EQ(wave::KeepAlive::Current(wave::KeepAliveKind::WaveCyclic), nullptr);
  EXPECT_EQ(wave::KeepAlive::Current(wave::KeepAliveKind::WaveRT), nullptr);
}

void WriteRaw(const std::filesystem::path& file, const std::vector<int32_t>& samples) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
}

// One second of a 1 kHz sine (32-bit, 48000 Hz) played by a program
// through a WaveCyclic render pin (outputs 1-2) and a WaveRT render pin
// (outputs 3-4), recorded through a WaveRT capture pin (inputs 1-2) and a
// WaveCyclic capture pin (inputs 3-4), every pin streamed by the
// program's engine stand-in over DeviceIoControl; numpy finds each
// recording equal to the sine after the loopback delay.
TEST_F(UserSideTest, AProgramPlaysAndRecordsASineThroughCyclicAndRTPins) {
  ASSERT_TRUE(Boot());
  platform::ks::KsPin cyclicOut, cyclicIn, rtOut, rtIn;
  ASSERT_TRUE(cyclicOut.Open(PathOf(u"CyclicOut")));
  ASSERT_TRUE(cyclicIn.Open(PathOf(u"CyclicIn")));
  ASSERT_TRUE(rtOut.Open(PathOf(u"RTOut")));
  ASSERT_TRUE(rtIn.Open(PathOf(u"RTIn")));
  for (platform::ks::KsPin* p : {&cyclicOut, &cyclicIn, &rtOut, &rtIn}) ASSERT_TRUE(p->Create(0, StereoRange()));

  const uint32_t frames = 48000, periodFrames = 512, periodBytes = periodFrames * 8;
  std::vector<int32_t> sine(frames);
  for (uint32_t i = 0; i < frames; ++i)
    sine[i] = static_cast<int32_t>(std::lround(std::sin(2 * M_PI * 1000.0 * i / 48000.0) * 0x3FFFFF00));
  auto player = [&sine](uint32_t* next) {
    return [&sine, next](uint8_t* data, uint32_t count) {
      auto* words = reinterpret_cast<int32_t*>(data);
      for (uint32_t f = 0; f < count / 8; ++f, ++*next)
        words[2 * f] = words[2 * f + 1] = *next < sine.size() ? sine[*next] : 0;
    };
  };
  auto recorder = [](std::vector<int32_t>* into) {
    return [into](uint8_t* data, uint32_t count) {
      auto* words = reinterpret_cast<int32_t*>(data);
      for (uint32_t f = 0; f < count / 8; ++f) into->push_back(words[2 * f]);
    };
  };
  uint32_t nextCyclic = 0, nextRT = 0;
  std::vector<int32_t> viaCyclic, viaRT;
  platform::ks::UserPinEngine playCyclic(cyclicOut, false, periodBytes, player(&nextCyclic));
  platform::ks::UserPinEngine recordCyclic(cyclicIn, true, periodBytes, recorder(&viaCyclic));
  platform::ks::UserPinEngine playRT(rtOut, false, periodBytes, player(&nextRT));
  platform::ks::UserPinEngine recordRT(rtIn, true, periodBytes, recorder(&viaRT));
  ASSERT_TRUE(rtOut.MapBuffer(2 * periodBytes, 2));
  ASSERT_TRUE(rtIn.MapBuffer(2 * periodBytes, 2));
  ASSERT_EQ(rtOut.BufferSize(), 2 * periodBytes);
  for (platform::ks::KsPin* p : {&cyclicOut, &cyclicIn, &rtOut, &rtIn}) ASSERT_TRUE(p->SetState(KSSTATE_PAUSE));
  const uint32_t periods = (frames + periodFrames - 1) / periodFrames + 3;
  // The cyclic render pin gets the whole second (and silence after it)
  // queued; the engine in the filter moves it in half by half.
  ASSERT_TRUE(playCyclic.Pump(periods * periodBytes));
  ASSERT_TRUE(playRT.PrimeRT());
  ASSERT_TRUE(recordRT.PrimeRT());
  for (platform::ks::KsPin* p : {&cyclicOut, &cyclicIn, &rtOut, &rtIn}) ASSERT_TRUE(p->SetState(KSSTATE_RUN));

  const platform::Ticks step = periodFrames * platform::kTicksPerSecond / 48000 + 1;
  uint32_t events = 0;
  for (uint32_t p = 0; p < periods; ++p) {
    platform::wdm::AdvanceAndSettle(step);
    ASSERT_TRUE(recordCyclic.Pump(1u << 20));
    events += playRT.Serve(0) ? 1 : 0;
    events += recordRT.Serve(0) ? 1 : 0;
  }
  EXPECT_EQ(events, 2 * periods);  // count 2 on two periods: an event each period
  EXPECT_FALSE(recordRT.Serve(0));  // no period ended since
  EXPECT_EQ(recordRT.Served(), periods);
  EXPECT_EQ(rtIn.PositionRegister(), static_cast<uint64_t>(periods) * periodBytes);
  KSAUDIO_POSITION position{};
  ASSERT_TRUE(cyclicIn.Position(&position));
  EXPECT_LT(position.PlayOffset, 2u * periodBytes);
  ASSERT_TRUE(rtIn.Position(&position));
  EXPECT_LT(position.PlayOffset, 2u * periodBytes);
  for (platform::ks::KsPin* p : {&cyclicOut, &cyclicIn, &rtOut, &rtIn}) ASSERT_TRUE(p->SetState(KSSTATE_STOP));
  ASSERT_GE(viaCyclic.size(), frames + 2 * periodFrames);
  ASSERT_GE(viaRT.size(), frames + 2 * periodFrames);

  char folder[] = "/tmp/zarn-wave-user-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::filesystem::path dir(folder);
  WriteRaw(dir / "played.raw", sine);
  WriteRaw(dir / "cyclic.raw", viaCyclic);
  WriteRaw(dir / "rt.raw", viaRT);
  // numpy: the played signal is the sine numpy computes itself (within the
  // rounding of the two sine routines), and each recording holds it
  // sample for sample after the loopback's one period, with silence
  // before and after.
  const std::string script =
      "import sys, numpy as np\n"
      "d = sys.argv[1]\n"
      "played = np.fromfile(d + '/played.raw', dtype='<i4')\n"
      "ref = np.round(np.sin(2 * np.pi * 1000 * np.arange(48000) / 48000) * 0x3FFFFF00).astype(np.int64)\n"
      "assert np.max(np.abs(played.astype(np.int64) - ref)) <= 1, 'played signal is not the sine'\n"
      "for name in ('cyclic', 'rt'):\n"
      "    rec = np.fromfile(d + '/' + name + '.raw', dtype='<i4')\n"
      "    delay = int(np.argmax(rec != 0)) - int(np.argmax(played != 0))\n"
      "    assert delay == 512, (name, delay)\n"
      "    assert np.array_equal(rec[delay:delay + 48000], played), name\n"
      "    assert not rec[delay + 48000:].any(), name\n"
      "    print(name, delay)\n";
  {
    std::ofstream out(dir / "check.py");
    out << script;
  }
  const std::string command = "/usr/bin/python3 " + (dir / "check.py").string() + " " + dir.string() + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char line[256];
  while (fgets(line, sizeof(line), pipe)) output += line;
  const int rc = pclose(pipe);
  EXPECT_EQ(rc, 0) << output;
  EXPECT_NE(output.find("cyclic 512"), std::string::npos) << output;
  EXPECT_NE(output.find("rt 512"), std::string::npos) << output;
  std::filesystem::remove_all(dir);

  for (platform::ks::KsPin* p : {&cyclicOut, &cyclicIn, &rtOut, &rtIn}) p->Close();
  platform::wdm::SettleKernel();
}

}  // namespace
