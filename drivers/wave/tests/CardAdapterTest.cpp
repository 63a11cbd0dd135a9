// The PCI card wave driver loaded on its device over the stand-in card
// driver: stereo pairs of the enabled inputs, then of the enabled outputs,
// named after the card model and each pair's channel name; WaveRT by
// WAVE_FLAGS bit 0 on newer systems; the registry entries read back from
// the hive; the discovery client registered and unregistered; the device
// refusing to start without a card or when the card answers errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/wave/card/AudioBoss.h"
#include "drivers/wave/common/ParentCalls.h"
#include "drivers/wave/common/WaveSession.h"
#include "drivers/wave/tests/WaveTestSupport.h"
#include "platform/ks/adapter.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/wdm/dbg.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/rtl.h"
#include "platform/winmm/wave.h"

namespace {

using wave_test::kDeviceClasses;
using wave_test::kRenderClass;
using wave_test::kCaptureClass;
using wave_test::kAudioClass;
using wave_test::kRealtimeClass;
using wave_test::RegistryText;
using platform::RegistryValue;
using wave_test::FakeCardParent;
constexpr const char16_t* kService = u"ZSLWave64";
const std::u16string kHost = u"\\Registry\\Machine\\Software\\Cakewalk Music Software\\Hardware\\";

std::u16string Instance() { return RegistryText(platform::wdm::Machine::ServiceKeyPath(kService) + u"\\Enum", u"0"); }

std::u16string InterfaceKey(const std::u16string& category, const std::u16string& subdevice) {
  std::u16string hashed = Instance();
  for (char16_t& c : hashed)
    if (c == u'\\') c = u'#';
  return kDeviceClasses + category + u"\\##?#" + hashed + u"#" + category + u"\\#" + subdevice;
}

bool KeyExists(const std::u16string& key) { return platform::RegistryOpenKey(key) == ERROR_SUCCESS; }

// A card with 8 enabled inputs and 8 enabled outputs: channels 0-3 named
// "Analog In"/"Analog Out" and 4-7 "ADAT In"/"ADAT Out", numbered 0-3 in
// their banks; enabled positions map to channel ids 10 + position (inputs)
// and 30 + position (outputs); a period of 2 x 16 blocks.
class CardAdapterTest : public ::testing::Test {
 protected:
  CardAdapterTest() {
    platform::wdm::SetWindowsVersion(platform::wdm::WindowsVersion{});
    MakeCard();
  }
  // A fresh card on a fresh machine (one machine at a time).
  void MakeCard() {
    if (fPdo) fCard->Machine().RemoveDevice(fPdo);
    fPdo = nullptr;
    fCard.reset();
    fCard = std::make_unique<FakeCardParent>();
    fCard->SetModelName(u"PCI-KQR");
    fCard->SetAnswer(wave::kCardGetEnabledInputCount, 8);
    fCard->SetAnswer(wave::kCardGetEnabledOutputCount, 8);
    fCard->SetAnswer(114, 4);
    fCard->SetAnswer(wave::kCardGetBufferMultiple, 2);
    fCard->SetAnswer(wave::kCardGetBufferSize, 16);
    fCard->SetAnswer(wave::kCardGetSampleRate, 48000);
    for (uint32_t p = 0; p < 8; ++p) {
      fCard->SetAnswerFor(61, p, 10 + p);
      fCard->SetAnswerFor(75, p, 30 + p);
      fCard->SetAnswerFor(80, 10 + p, p % 4);
      fCard->SetAnswerFor(80, 30 + p, p % 4);
      fCard->SetChannelName(63, 10 + p, p < 4 ? u"Analog In" : u"ADAT In");
      fCard->SetChannelName(77, 30 + p, p < 4 ? u"Analog Out" : u"ADAT Out");
    }
  }
  // Removes the device and unloads the driver; true when it left nothing.
  bool RemoveAndUnload(std::string* report) {
    if (fPdo && fCard->Machine().RemoveDevice(fPdo) != STATUS_SUCCESS) return false;
    fPdo = nullptr;
    platform::wdm::UnloadReport unload;
    if (fCard->Machine().UnloadDriver(kService, &unload) != STATUS_SUCCESS) return false;
    *report = unload.Describe();
    return unload.Clean();
  }
  ~CardAdapterTest() override {
    if (fPdo) fCard->Machine().RemoveDevice(fPdo);
    fCard.reset();
    platform::wdm::SetWindowsVersion(platform::wdm::WindowsVersion{});
    platform::RegistryDeleteKey(u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses", true);
    platform::RegistryDeleteKey(u"\\Registry\\Machine\\Software\\Cakewalk Music Software", true);
  }
  NTSTATUS Start(uint32_t waveFlags) {
    fCard->SetAnswer(167, waveFlags);
    fCard->Machine().RegisterDriver(kService, &wave::sl::ZSLWaveDriverEntry);
    const NTSTATUS status = fCard->Machine().AddRootDevice(kService, {u"ZarnSL64\\zslwave64"}, &fPdo);
    if (!NT_SUCCESS(status)) fPdo = nullptr;
    return status;
  }
  static std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    for (const auto& s : platform::ks::Subdevices()) names.push_back(s.name);
    return names;
  }
  size_t Count(uint32_t selector) {
    const auto s = fCard->Selectors();
    return static_cast<size_t>(std::count(s.begin(), s.end(), selector));
  }

  std::unique_ptr<FakeCardParent> fCard;
  PDEVICE_OBJECT fPdo = nullptr;
};

TEST_F(CardAdapterTest, PairsOfInputsThenOutputsNamedAfterTheModelWithTheirEntries) {
  ASSERT_EQ(Start(0), STATUS_SUCCESS);
  const std::vector<std::u16string> names = Names();
  const std::vector<std::u16string> expected = {
      u"PCI-KQR00Analog_In_1-2Input",   u"PCI-KQR02Analog_In_3-4Input",   u"PCI-KQR04ADAT_In_1-2Input",
      u"PCI-KQR06ADAT_In_3-4Input",     u"PCI-KQR00Analog_Out_1-2Output", u"PCI-KQR02Analog_Out_3-4Output",
      u"PCI-KQR04ADAT_Out_1-2Output",   u"PCI-KQR06ADAT_Out_3-4Output",
  };
  EXPECT_EQ(names, expected);
  ASSERT_NE(wave::sl::CurrentAudioBoss(), nullptr);
  EXPECT_EQ(wave::sl::CurrentAudioBoss()->Endpoints(), 8u);

  // Friendly names keep their spaces; the capture and audio entries carry
  // the device instance and the parameters.
  EXPECT_EQ(Instance().rfind(u"ROOT\\ZarnSL64\\zslwave64\\", 0), 0u);
  const std::u16string audio = InterfaceKey(kAudioClass, names[2]);
  EXPECT_EQ(RegistryText(audio + u"\\Device Parameters", u"FriendlyName"), u"PCI-KQR ADAT In 1-2");
  EXPECT_EQ(RegistryText(audio + u"\\Device Parameters", u"CLSID"), u"{17CCA71B-ECD7-11D0-B908-00A0C9223196}");
  const std::u16string captureClass = InterfaceKey(kCaptureClass, names[0]);
  EXPECT_EQ(RegistryText(captureClass.substr(0, captureClass.rfind(u"\\#")), u"DeviceInstance"), Instance());
  const std::u16string renderAudio = InterfaceKey(kAudioClass, names[7]);
  EXPECT_EQ(RegistryText(renderAudio + u"\\Device Parameters", u"FriendlyName"), u"PCI-KQR ADAT Out 3-4");
  // The direction's entry is the one removed again (with its Control key);
  // the audio entry stays; no real-time entry for cyclic subdevices.
  EXPECT_FALSE(KeyExists(InterfaceKey(kCaptureClass, names[0]) + u"\\Control"));
  EXPECT_FALSE(KeyExists(InterfaceKey(kRenderClass, names[4]) + u"\\Control"));
  EXPECT_TRUE(KeyExists(InterfaceKey(kAudioClass, names[4]) + u"\\Device Parameters"));
  EXPECT_FALSE(KeyExists(InterfaceKey(kRealtimeClass, names[0])));

  // A program's wave devices list them with their friendly names.
  ASSERT_EQ(waveInGetNumDevs(), 4u);
  ASSERT_EQ(waveOutGetNumDevs(), 4u);
  WAVEINCAPSW in{};
  ASSERT_EQ(waveInGetDevCapsW(0, &in, sizeof(in)), MMSYSERR_NOERROR);
  EXPECT_EQ(std::u16string(in.szPname), u"PCI-KQR Analog In 1-2");
  WAVEOUTCAPSW out{};
  ASSERT_EQ(waveOutGetDevCapsW(3, &out, sizeof(out)), MMSYSERR_NOERROR);
  EXPECT_EQ(std::u16string(out.szPname), u"PCI-KQR ADAT Out 3-4");

  // The audio host's buffer size: multiple x size x 16 frames.
  RegistryValue size;
  ASSERT_EQ(platform::RegistryQueryValue(kHost + u"PCI-KQR Analog Out 3-4", u"BufferSize", &size), ERROR_SUCCESS);
  ASSERT_EQ(size.data.size(), 4u);
  uint32_t frames = 0;
  std::memcpy(&frames, size.data.data(), 4);
  EXPECT_EQ(frames, 512u);

  // The discovery client: registered once, unregistered with its id, every
  // call at passive level; no session is left running.
  ASSERT_EQ(Count(wave::kCardRegisterClient), 1u);
  ASSERT_EQ(Count(wave::kCardUnregisterClient), 1u);
  for (const wave_test::CardCall& c : fCard->Calls()) {
    EXPECT_EQ(c.irql, PASSIVE_LEVEL) << c.selector;
    if (c.selector == wave::kCardUnregisterClient) {
      EXPECT_EQ(c.args.at(0), 0x8000u);
    }
  }
  EXPECT_EQ(Count(wave::kCardStartClientAudio), 0u);
}

TEST_F(CardAdapterTest, WaveRTByFlagBitZeroOnNewerSystems) {
  struct Case {
    uint32_t flags;
    ULONG major, minor;
    bool rt;
    const char16_t* first;
  };
  const Case cases[] = {
      {1, 10, 0, true, u"PCI-KQRRT00Analog_In_1-2Input"},
      {1, 6, 0, true, u"PCI-KQRRT00Analog_In_1-2Input"},
      {0, 10, 0, false, u"PCI-KQR00Analog_In_1-2Input"},
      // The interface driver's bit for WaveRT means nothing here.
      {4, 10, 0, false, u"PCI-KQR00Analog_In_1-2Input"},
      // Major version 5: cyclic whatever the flags say.
      {1, 5, 1, false, u"PCI-KQR00Analog_In_1-2Input"},
  };
  for (const Case& c : cases) {
    platform::wdm::WindowsVersion version;
    version.major = c.major;
    version.minor = c.minor;
    platform::wdm::SetWindowsVersion(version);
    ASSERT_EQ(Start(c.flags), STATUS_SUCCESS) << c.flags << " " << c.major;
    const std::vector<std::u16string> names = Names();
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(names[0], c.first) << c.flags << " " << c.major;
    EXPECT_EQ(KeyExists(InterfaceKey(kRealtimeClass, names[0])), c.rt) << c.flags << " " << c.major;
    EXPECT_EQ(KeyExists(InterfaceKey(kRealtimeClass, names[5])), c.rt) << c.flags << " " << c.major;
    std::string report;
    EXPECT_TRUE(RemoveAndUnload(&report)) << report;
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(wave::sl::CurrentAudioBoss(), nullptr);
    platform::RegistryDeleteKey(u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses", true);
    MakeCard();
  }
}

TEST_F(CardAdapterTest, TheDeviceDoesNotStartWhenTheCardAnswersErrorsOrAnEndpointFails) {
  struct Case {
    const char* what;
    uint32_t errorSelector;  // answers error 4, or 0
    bool badName;            // a "\\" in the third pair's channel name fails its entries
    size_t unregisters;      // the discovery client, unregistered when it was registered
    size_t outputCounts;     // the outputs were asked for
    size_t created;          // endpoints made whole before the failure
  };
  const Case cases[] = {
      {"client refused", wave::kCardRegisterClient, false, 0, 0, 0},
      {"no interface count", 114, false, 1, 0, 0},
      {"an input pair fails", 0, true, 1, 0, 2},
      {"an output pair fails", 0, true, 1, 1, 6},
  };
  for (const Case& c : cases) {
    MakeCard();
    platform::wdm::DebugLog::Clear();
    if (c.errorSelector) fCard->SetError(c.errorSelector, 4);
    if (c.badName && c.outputCounts == 0) fCard->SetChannelName(63, 14, u"ADAT\\In");
    if (c.badName && c.outputCounts == 1) fCard->SetChannelName(77, 34, u"ADAT\\Out");
    platform::RegistryDeleteKey(u"\\Registry\\Machine\\Software\\Cakewalk Music Software", true);
    EXPECT_EQ(Start(0), STATUS_UNSUCCESSFUL) << c.what;
    // The device did not start: its subdevices go with it.
    EXPECT_EQ(fPdo, nullptr) << c.what;
    EXPECT_TRUE(Names().empty()) << c.what;
    // Each endpoint made whole wrote its buffer size last.
    size_t created = 0;
    for (const char16_t* direction : {u"In", u"Out"})
      for (const char16_t* bank : {u"Analog ", u"ADAT "})
        for (const char16_t* pair : {u" 1-2", u" 3-4"})
          created += KeyExists(kHost + u"PCI-KQR " + bank + direction + pair);
    EXPECT_EQ(created, c.created) << c.what;
    EXPECT_EQ(Count(wave::kCardUnregisterClient), c.unregisters) << c.what;
    EXPECT_EQ(Count(wave::kCardGetEnabledOutputCount), c.outputCounts) << c.what;
    bool reported = false;
    for (const auto& line : platform::wdm::DebugLog::Lines())
      reported |= line.text.find("AudioBoss: line") != std::string::npos;
    EXPECT_TRUE(reported) << c.what;
    std::string report;
    EXPECT_TRUE(RemoveAndUnload(&report)) << c.what << ": " << report;
  }
}

TEST(CardAdapterAloneTest, WithoutTheCardDriverTheDeviceDoesNotStart) {
  platform::wdm::Machine machine;
  machine.RegisterDriver(kService, &wave::sl::ZSLWaveDriverEntry);
  PDEVICE_OBJECT pdo = nullptr;
  EXPECT_EQ(machine.AddRootDevice(kService, {u"ZarnSL64\\zslwave64"}, &pdo), STATUS_UNSUCCESSFUL);
  EXPECT_TRUE(platform::ks::Subdevices().empty());
  EXPECT_EQ(wave::WaveSession::Current(wave::WaveParent::Card), nullptr);
  wave_test::ForgetKernelClients();
}

}  // namespace
