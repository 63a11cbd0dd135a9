// The PCI card wave driver on the real card driver: a booted machine with
// the card behind its bridge and a box on its first link, ZSLWave64 loaded
// by Plug and Play on the wave child the card driver enumerates. Its
// kernel client reaches the card through the gateway the card's control
// device hands out for raw code 4 and gets the answers a program gets for
// every operation the adapter and its streams call; the card driver
// creates WAVE_FLAGS with 1 (WaveRT endpoints) and re-creates the child
// when the wave devices are handed back, with the endpoints the new flags
// ask for; the cyclic endpoints take exactly the rates of the card's rate
// window built from its rate list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/pcicard/ZarnSLDriver.h"
#include "drivers/wave/card/AudioBoss.h"
#include "drivers/wave/client/KernelClient.h"
#include "drivers/wave/common/EndpointPlan.h"
#include "drivers/wave/common/ParentCalls.h"
#include "hardware/Hardware.h"
#include "hardware/pcicard/BreakoutBox.h"
#include "hardware/pcicard/CardBridge.h"
#include "hardware/pcicard/PciKqrCard.h"
#include "platform/bus/Buses.h"
#include "platform/ks/KsUser.h"
#include "platform/ks/adapter.h"
#include "platform/win32/errors.h"
#include "platform/win32/clock.h"
#include "platform/win32/registry.h"
#include "platform/win32/testing/TestSupport.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/ke.h"
#include "platform/wdm/rtl.h"
#include "platform/winmm/wave.h"

namespace {

constexpr const char16_t* kWaveService = u"ZSLWave64";
const std::u16string kWaveKey = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZSLWave64";

class CardWaveMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::SetManual(true);
    fMachine = std::make_unique<platform::wdm::Machine>();
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    ASSERT_TRUE(sl::InstallSLDriver(*fMachine));
    if (fWithWaveDriver) {
      fMachine->RegisterDriver(kWaveService, &wave::sl::ZSLWaveDriverEntry);
      fMachine->SetHardwareIdService(u"ZarnSL64\\zslwave64", kWaveService);
    }
    auto card = std::make_shared<hardware::PciKqrCard>("PCI-KQR", 4, 0x524E000000000004ull);
    auto box = std::make_shared<hardware::BreakoutBox>(hardware::BreakoutBox::Model::kTrosk);
    box->LoopOutputsToInputs();
    card->PlugBox(0, box);
    fSlots.push_back(fHardware.Plug(std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001)));
    fSlots.push_back(fHardware.Plug(card));
    ASSERT_EQ(fBuses->Start(), STATUS_SUCCESS);
    platform::wdm::SettleKernel();
    fBuses->SettlePci();
    // The card boots and finds its box.
    Run(600);
  }
  void TearDown() override {
    zarn::DestroyApiSession();
    platform::wdm::UnloadReport card;
    fMachine->UnloadDriver(sl::kServiceName, &card);
    EXPECT_TRUE(card.Clean()) << card.Describe();
    if (fWithWaveDriver) {
      platform::wdm::UnloadReport wave;
      fMachine->UnloadDriver(kWaveService, &wave);
      EXPECT_TRUE(wave.Clean()) << wave.Describe();
    }
    std::string left;
    EXPECT_TRUE(fBuses->Stop(&left)) << left;
    fBuses.reset();
    fMachine.reset();
    for (uint32_t slot : fSlots) fHardware.Pull(slot);
    platform::Clock::SetManual(false);
  }
  void Run(int milliseconds) {
    for (int i = 0; i < milliseconds; ++i) {
      platform::Clock::AdvanceMs(1);
      fBuses->SettlePci();
    }
    platform::wdm::SettleKernel();
  }
  // A program's client takes the wave devices (operation 135 with 0: the
  // wave child goes) and keeps them until it hands them back (with 1, the
  // child is made again) and leaves.
  void SetWaveDevices(uint32_t on) {
    StatusBlock s{};
    if (on == 0) {
      fTaker = zarn::RegisterClient(&s, 1, ClientTarget{});
      ASSERT_NE(fTaker, 0u) << s.text;
    }
    zarn::SetWaveDevicesEnabled(&s, on, fTaker);
    ASSERT_EQ(s.code, 0u) << s.text;
    if (on == 1) {
      zarn::UnregisterClient(&s, fTaker);
      fTaker = 0;
    }
    Run(20);
  }
  // The box's channels reach the wave driver once its child is made again
  // after the box was found.
  void Rebuild() {
    SetWaveDevices(0);
    SetWaveDevices(1);
  }
  PDEVICE_OBJECT WaveChild() {
    const auto children = fMachine->Children(fBuses->ChildOf(fSlots[1]));
    return children.size() == 1 ? children[0] : nullptr;
  }
  static std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    for (const auto& s : platform::ks::Subdevices()) names.push_back(s.name);
    return names;
  }
  static uint32_t Kernel(uint32_t op, StatusBlock* s) { return wave::CallParent(&SLKernelDispatch, s, op); }
  static uint32_t Kernel(uint32_t op, uint32_t a, StatusBlock* s) {
    return wave::CallParent(&SLKernelDispatch, s, op, a);
  }

  platform::testing::ScopedMachineRoot fRoot;
  std::unique_ptr<platform::wdm::Machine> fMachine;
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::vector<uint32_t> fSlots;
  uint32_t fTaker = 0;
  bool fWithWaveDriver = true;
};

// The gateway entry the card's control device answers to raw code 4 from
// a kernel caller, 0 when it answers none.
uint64_t GatewayOfControlDevice() {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, reinterpret_cast<PCWSTR>(sl::kDeviceName));
  PFILE_OBJECT file = nullptr;
  PDEVICE_OBJECT device = nullptr;
  if (!NT_SUCCESS(IoGetDeviceObjectPointer(&name, FILE_ALL_ACCESS, &file, &device))) return 0;
  uint64_t gateway = 0;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK io{};
  PIRP irp = IoBuildDeviceIoControlRequest(kIoctlRawGetGateway, device, nullptr, 0, &gateway, sizeof(gateway), FALSE,
                                           &done, &io);
  NTSTATUS status = irp ? IoCallDriver(device, irp) : STATUS_INSUFFICIENT_RESOURCES;
  if (status == STATUS_PENDING) {
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    status = io.Status;
  }
  ObDereferenceObject(file);
  return NT_SUCCESS(status) ? gateway : 0;
}

TEST_F(CardWaveMachineTest, TheKernelClientGetsThroughTheGatewayWhatAProgramGetsForEveryOperation) {
  Rebuild();
  ASSERT_NE(wave::sl::CurrentAudioBoss(), nullptr);
  // The adapter's client opened its session on the gateway of raw code 4.
  ParentKernelClient* client = SLKernelCurrentClient();
  ASSERT_NE(client, nullptr);
  EXPECT_FALSE(client->IsNotOpen());
  EXPECT_NE(client->GatewayAddress(), 0u);
  EXPECT_EQ(client->GatewayAddress(), GatewayOfControlDevice());
  EXPECT_EQ(client->CheckVersion(), 0u);

  // The numbered operations of the adapter and its streams that answer a
  // value, through the kernel client and through the program's library.
  StatusBlock u{};
  const uint32_t inputs = zarn::GetEnabledInputCount(&u), outputs = zarn::GetEnabledOutputCount(&u);
  ASSERT_GE(inputs, 2u);
  ASSERT_GE(outputs, 2u);
  std::vector<uint32_t> rates;
  for (uint32_t i = 0; i < 64; ++i) {
    StatusBlock s{};
    const uint32_t rate = zarn::GetSampleRateAtIndex(&s, i);
    ASSERT_EQ(s.code, 0u) << s.text;
    if (rate == 0) break;
    rates.push_back(rate);
  }
  ASSERT_FALSE(rates.empty());
  ASSERT_LT(rates.size(), 64u) << "the rate list ends in 0";
  struct Case {
    uint32_t op;
    bool withArgument;
    uint32_t argument;
    uint32_t (*program)(StatusBlock*, uint32_t);
  };
  std::vector<Case> cases = {
      {5, true, wave::kCardFeaturePacked24, &zarn::IsFeatureSupported},
      {21, false, 0, [](StatusBlock* s, uint32_t) { return zarn::GetSampleRate(s); }},
      {57, false, 0, [](StatusBlock* s, uint32_t) { return zarn::IsConfigChangeOpen(s); }},
      {60, false, 0, [](StatusBlock* s, uint32_t) { return zarn::GetEnabledInputCount(s); }},
      {74, false, 0, [](StatusBlock* s, uint32_t) { return zarn::GetEnabledOutputCount(s); }},
      {84, false, 0, [](StatusBlock* s, uint32_t) { return zarn::GetBufferMultiple(s); }},
      {86, false, 0, [](StatusBlock* s, uint32_t) { return zarn::GetBufferSize(s); }},
  };
  for (uint32_t i = 0; i <= rates.size(); ++i) cases.push_back({20, true, i, &zarn::GetSampleRateAtIndex});
  for (uint32_t rate : rates) cases.push_back({22, true, rate, &zarn::SampleRateChangeNeedsRestart});
  for (uint32_t p = 0; p < inputs; ++p) cases.push_back({61, true, p, &zarn::GetEnabledInputAt});
  for (uint32_t p = 0; p < outputs; ++p) cases.push_back({75, true, p, &zarn::GetEnabledOutputAt});
  for (uint32_t p = 0; p < inputs; ++p) {
    StatusBlock s{};
    cases.push_back({80, true, zarn::GetEnabledInputAt(&s, p), &zarn::GetChannelIndexInBank});
  }
  for (const Case& c : cases) {
    StatusBlock k{}, p{};
    const uint32_t kernel = c.withArgument ? Kernel(c.op, c.argument, &k) : Kernel(c.op, &k);
    const uint32_t program = c.program(&p, c.argument);
    EXPECT_EQ(k.code, 0u) << c.op << " " << k.text;
    EXPECT_EQ(kernel, program) << "operation " << c.op << " (" << c.argument << ")";
  }
  // The card family's DMA block holds packed 24-bit samples; no change is
  // open; a period is at least one 16-frame block.
  StatusBlock s{};
  EXPECT_EQ(Kernel(5, wave::kCardFeaturePacked24, &s), 1u);
  EXPECT_EQ(Kernel(57, &s), 0u);
  EXPECT_GE(Kernel(84, &s) * Kernel(86, &s), 1u);
  // The interface count answers without an error (the adapter only looks
  // at that), and the wave flags as the card driver keeps them.
  StatusBlock count{};
  Kernel(114, &count);
  EXPECT_EQ(count.code, 0u) << count.text;
  EXPECT_EQ(Kernel(167, &s), 1u);
  // The model and the channel names the endpoints carry.
  WCHAR model[64] = {};
  zarn::GetCardModelName(&s, model, 64);
  WCHAR channel[64] = {};
  zarn::GetInputChannelName(&s, zarn::GetEnabledInputAt(&s, 0), channel, 64);
  ASSERT_EQ(s.code, 0u) << s.text;
  WAVEINCAPSW caps{};
  ASSERT_EQ(waveInGetDevCapsW(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(std::u16string(caps.szPname).rfind(std::u16string(model) + u" " + channel + u" ", 0), 0u)
      << "first input endpoint named after the model and the first input's name";
}

TEST_F(CardWaveMachineTest, WaveFlagsAreCreatedWithOneAndHandingTheWaveDevicesBackRemakesTheChild) {
  // The fresh machine has no WAVE_FLAGS; the card driver creates it with 1
  // when the adapter asks, so the endpoints are WaveRT.
  Rebuild();
  platform::RegistryValue value;
  ASSERT_EQ(platform::RegistryQueryValue(kWaveKey, u"WAVE_FLAGS", &value), ERROR_SUCCESS);
  ASSERT_EQ(value.data.size(), 4u);
  EXPECT_EQ(value.data[0], 1);
  std::vector<std::u16string> names = Names();
  ASSERT_FALSE(names.empty());
  WCHAR model[64] = {};
  StatusBlock s{};
  zarn::GetCardModelName(&s, model, 64);
  StatusBlock counts{};
  const size_t pairs = zarn::GetEnabledInputCount(&counts) / 2 + zarn::GetEnabledOutputCount(&counts) / 2;
  EXPECT_EQ(names.size(), pairs) << "one endpoint per pair, inputs and outputs";
  for (const auto& n : names) EXPECT_EQ(n.rfind(std::u16string(model) + u"RT", 0), 0u) << std::string(n.begin(), n.end());
  PDEVICE_OBJECT child = WaveChild();
  ASSERT_NE(child, nullptr);

  // Taken by a program: the child goes, and its endpoints and devices
  // with it.
  SetWaveDevices(0);
  EXPECT_EQ(WaveChild(), nullptr);
  EXPECT_TRUE(platform::ks::Subdevices().empty());
  EXPECT_EQ(waveOutGetNumDevs(), 0u);
  EXPECT_EQ(wave::sl::CurrentAudioBoss(), nullptr);

  // WAVE_FLAGS 0, then handed back: a new child whose adapter makes
  // WaveCyclic endpoints of the same pairs.
  const DWORD cyclic = 0;
  platform::RegistrySetValue(kWaveKey, u"WAVE_FLAGS", REG_DWORD, &cyclic, sizeof(cyclic));
  SetWaveDevices(1);
  ASSERT_NE(WaveChild(), nullptr);
  EXPECT_NE(wave::sl::CurrentAudioBoss(), nullptr);
  names = Names();
  EXPECT_EQ(names.size(), pairs);
  for (const auto& n : names) {
    EXPECT_EQ(n.rfind(std::u16string(model), 0), 0u);
    EXPECT_NE(n.rfind(std::u16string(model) + u"RT", 0), 0u) << std::string(n.begin(), n.end());
  }
  EXPECT_EQ(waveOutGetNumDevs(), zarn::GetEnabledOutputCount(&counts) / 2);
  EXPECT_EQ(waveInGetNumDevs(), zarn::GetEnabledInputCount(&counts) / 2);
}

// The cyclic endpoints take the card's rate window: from its current rate,
// widened by every rate of its list (up to the 0 that ends it) that needs
// no restart; WaveRT endpoints the family of the current rate.
TEST_F(CardWaveMachineTest, EndpointsTakeTheRatesOfTheCardsRateWindow) {
  for (const DWORD flags : {0u, 1u}) {
    SetWaveDevices(0);
    platform::RegistryCreateKey(kWaveKey);
    platform::RegistrySetValue(kWaveKey, u"WAVE_FLAGS", REG_DWORD, &flags, sizeof(flags));
    SetWaveDevices(1);
    ASSERT_GT(waveOutGetNumDevs(), 0u);
    StatusBlock s{};
    const uint32_t current = zarn::GetSampleRate(&s);
    uint32_t low = current, high = current;
    std::vector<uint32_t> listed;
    for (uint32_t i = 0;; ++i) {
      const uint32_t rate = zarn::GetSampleRateAtIndex(&s, i);
      if (rate == 0 || i == 64) break;
      listed.push_back(rate);
      if (zarn::SampleRateChangeNeedsRestart(&s, rate)) continue;
      if (rate < low) low = rate;
      else if (rate > high) high = rate;
    }
    ASSERT_EQ(s.code, 0u) << s.text;
    const uint32_t familyLow = current <= 48000 ? 44100 : current <= 96000 ? 88200 : 176400;
    const uint32_t familyHigh = current <= 48000 ? 48000 : current <= 96000 ? 96000 : 192000;
    // A render endpoint's filter, opened as a program opens it.
    std::u16string path;
    for (const auto& d : platform::ks::Subdevices())
      for (const std::u16string& link : d.interfaceLinks) {
        std::u16string upper = link;
        for (char16_t& c : upper)
          if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        if (path.empty() && upper.find(u"{65E8773E-8F56-11D0-A3B9-00A0C9223196}") != std::u16string::npos) path = link;
      }
    ASSERT_FALSE(path.empty());
    // The listed rates and some the window leaves out.
    std::vector<uint32_t> probed = listed;
    for (uint32_t rate : {32000u, 88200u, 96000u, 192000u})
      if (std::find(listed.begin(), listed.end(), rate) == listed.end()) probed.push_back(rate);
    size_t taken = 0, refused = 0;
    for (uint32_t rate : probed) {
      KSDATARANGE_AUDIO range{};
      range.DataRange.FormatSize = sizeof(range);
      range.DataRange.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
      range.DataRange.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
      range.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
      range.MaximumChannels = 2;
      range.MinimumBitsPerSample = range.MaximumBitsPerSample = 16;
      range.MinimumSampleFrequency = range.MaximumSampleFrequency = rate;
      platform::ks::KsPin pin;
      ASSERT_TRUE(pin.Open(path));
      const bool made = pin.Create(0, range);
      const bool expected = flags ? rate >= familyLow && rate <= familyHigh : rate >= low && rate <= high;
      EXPECT_EQ(made, expected) << "flags " << flags << ", " << rate << " Hz (window " << low << ".." << high << ")";
      (made ? taken : refused)++;
    }
    // The pin runs at the card's rate, which a program's device takes.
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = current;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = current * 4;
    EXPECT_EQ(waveOutOpen(nullptr, 0, &f, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    EXPECT_GT(taken, 0u);
    EXPECT_GT(refused, 0u);
  }
}

}  // namespace

namespace {

std::u16string Text(const platform::RegistryValue& value) {
  std::u16string text(value.data.size() / 2, u'\0');
  std::memcpy(text.data(), value.data.data(), text.size() * 2);
  return text.substr(0, text.find(u'\0'));
}

// The display names of the card's pin names are registered from Vista on
// (major version 6) and nowhere before; endpoints there are WaveCyclic
// whatever the flags say.
TEST_F(CardWaveMachineTest, PinNamesAreRegisteredOnlyFromMajorVersionSix) {
  struct Case {
    ULONG major, minor;
    USHORT servicePack;
    bool named;
  };
  const Case cases[] = {{5, 1, 3, false}, {5, 2, 0, false}, {6, 0, 0, true}, {10, 0, 0, true}};
  const std::u16string categories = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\MediaCategories\\";
  // Render pair 0 and capture pair 0 of the card's family.
  const std::u16string render = categories + u"{EEE3C0EC-103B-41d2-B556-0AC015F27359}";
  const std::u16string capture = categories + u"{EEE3C11C-103B-41d2-B556-0AC015F27359}";
  for (const Case& c : cases) {
    SetWaveDevices(0);
    platform::RegistryDeleteKey(render, true);
    platform::RegistryDeleteKey(capture, true);
    platform::wdm::WindowsVersion version;
    version.major = c.major;
    version.minor = c.minor;
    version.servicePackMajor = c.servicePack;
    platform::wdm::SetWindowsVersion(version);
    wave::ForgetWaveOsClass();
    SetWaveDevices(1);
    ASSERT_GT(waveOutGetNumDevs(), 0u) << c.major << "." << c.minor;
    WAVEOUTCAPSW out{};
    ASSERT_EQ(waveOutGetDevCapsW(0, &out, sizeof out), MMSYSERR_NOERROR);
    WAVEINCAPSW in{};
    ASSERT_EQ(waveInGetDevCapsW(0, &in, sizeof in), MMSYSERR_NOERROR);
    platform::RegistryValue value;
    const bool renderNamed = platform::RegistryQueryValue(render, u"Name", &value) == ERROR_SUCCESS;
    EXPECT_EQ(renderNamed, c.named) << c.major << "." << c.minor;
    if (renderNamed) {
      EXPECT_EQ(Text(value), std::u16string(out.szPname));
    }
    const bool captureNamed = platform::RegistryQueryValue(capture, u"Name", &value) == ERROR_SUCCESS;
    EXPECT_EQ(captureNamed, c.named) << c.major << "." << c.minor;
    if (captureNamed) {
      EXPECT_EQ(Text(value), std::u16string(in.szPname));
    }
    // WaveRT (the default flags) only where the version allows it.
    for (const auto& n : Names()) EXPECT_EQ(n.find(u"RT") != std::u16string::npos, c.major > 5);
  }
  platform::wdm::SetWindowsVersion(platform::wdm::WindowsVersion{});
  wave::ForgetWaveOsClass();
}

}  // namespace

namespace {

// A program that took the wave devices and goes without handing them back
// (it unregisters, or its handle closes with its client still there) gives
// them back all the same: the card driver makes the wave child again.
TEST_F(CardWaveMachineTest, TheWaveDevicesComeBackWhenTheProgramThatTookThemGoes) {
  Rebuild();
  const size_t endpoints = Names().size();
  ASSERT_GT(endpoints, 0u);
  for (const bool closeHandle : {false, true}) {
    SetWaveDevices(0);
    ASSERT_EQ(WaveChild(), nullptr);
    ASSERT_TRUE(platform::ks::Subdevices().empty());
    StatusBlock s{};
    if (closeHandle) {
      zarn::DestroyApiSession();
    } else {
      zarn::UnregisterClient(&s, fTaker);
      EXPECT_EQ(s.code, 0u) << s.text;
    }
    fTaker = 0;
    Run(20);
    EXPECT_NE(WaveChild(), nullptr) << (closeHandle ? "handle closed" : "unregistered");
    EXPECT_EQ(Names().size(), endpoints) << (closeHandle ? "handle closed" : "unregistered");
    EXPECT_GT(waveOutGetNumDevs(), 0u);
  }
  // A client that never took them changes nothing as it goes.
  PDEVICE_OBJECT child = WaveChild();
  StatusBlock s{};
  const uint32_t other = zarn::RegisterClient(&s, 1, ClientTarget{});
  zarn::UnregisterClient(&s, other);
  Run(20);
  EXPECT_EQ(WaveChild(), child);
}

}  // namespace

namespace {

// A machine without the wave driver: the card's wave child has no driver.
class CardWithoutWaveDriverTest : public CardWaveMachineTest {
 protected:
  CardWithoutWaveDriverTest() { fWithWaveDriver = false; }
};

// The child the card driver makes again as the program that took the wave
// devices goes is there when the card goes: its removal, with the card no
// longer started, deletes it, and the card's own removal must not reach it
// again.
TEST_F(CardWithoutWaveDriverTest, TheCardGoesCleanlyWithTheChildMadeAgainAsAProgramWent) {
  for (const bool closeHandle : {false, true}) {
    SetWaveDevices(0);
    ASSERT_EQ(WaveChild(), nullptr);
    StatusBlock s{};
    if (closeHandle) zarn::DestroyApiSession();
    else zarn::UnregisterClient(&s, fTaker);
    fTaker = 0;
    Run(20);
    ASSERT_NE(WaveChild(), nullptr);
    platform::wdm::Machine::DeviceInfo info;
    ASSERT_TRUE(fMachine->Describe(WaveChild(), &info));
    EXPECT_TRUE(info.driverless);
  }
  // The buses go first, taking the card with the driver still loaded.
  zarn::DestroyApiSession();
  std::string left;
  EXPECT_TRUE(fBuses->Stop(&left)) << left;
}

}  // namespace
