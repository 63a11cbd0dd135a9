#include <gtest/gtest.h>

#include <set>
#include <string>

#include "drivers/wave/tests/StreamTestSupport.h"
#include "platform/win32/testing/TestSupport.h"
#include "drivers/wave/common/EndpointPlan.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/wdm/rtl.h"
#include "platform/wdm/zw.h"

namespace {

using namespace wave_test;

KSDATARANGE_AUDIO ClientRange(ULONG channels, ULONG minBits, ULONG maxBits, ULONG minRate, ULONG maxRate,
                              const GUID& specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX) {
  KSDATARANGE_AUDIO r{};
  r.DataRange.FormatSize = sizeof(r);
  r.DataRange.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
  r.DataRange.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  r.DataRange.Specifier = specifier;
  r.MaximumChannels = channels;
  r.MinimumBitsPerSample = minBits;
  r.MaximumBitsPerSample = maxBits;
  r.MinimumSampleFrequency = minRate;
  r.MaximumSampleFrequency = maxRate;
  return r;
}

std::u16string Text(const GUID& g) {
  char16_t text[39];
  wave::PinNameText(g, text);
  return text;
}

TEST(FilterDescriptorsTest, StreamingRangeFollowsTheRateFamily) {
  const struct {
    uint32_t rate;
    ULONG low, high;
  } rows[] = {{44100, 44100, 48000}, {96000, 88200, 96000}, {176400, 176400, 192000}, {384000, 0, 0}};
  for (const auto& row : rows) {
    InterfaceParent parent;
    parent.SetAnswer(29, row.rate);
    wave::FilterSettings s;
    s.channels = 2;
    wave::FilterDescriptorBlock* b = wave::NewFilterDescriptorBlock(s);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->streamRange.MinimumSampleFrequency, row.low) << row.rate;
    EXPECT_EQ(b->streamRange.MaximumSampleFrequency, row.high) << row.rate;
    EXPECT_EQ(b->streamRange.DataRange.FormatSize, 88u);
    EXPECT_EQ(b->streamRange.MaximumChannels, 2u);
    EXPECT_EQ(b->bridgeRange.FormatSize, 64u);
    EXPECT_EQ(b->bridgeRange.SubFormat, KSDATAFORMAT_SUBTYPE_ANALOG);
    // Render: the program's pin 0 flows in, the bridge pin 1 out.
    EXPECT_EQ(b->renderPins[0].KsPinDescriptor.DataFlow, KSPIN_DATAFLOW_IN);
    EXPECT_EQ(*b->renderPins[0].KsPinDescriptor.Category, KSCATEGORY_RENDER);
    EXPECT_EQ(b->renderPins[0].MaxFilterInstanceCount, 1u);
    EXPECT_EQ(b->capturePins[1].KsPinDescriptor.Communication, KSPIN_COMMUNICATION_BRIDGE);
    EXPECT_EQ(*b->capturePins[1].KsPinDescriptor.Name, wave::PinNameGuid(wave::WaveParent::Interface, false, 0));
    EXPECT_EQ(b->captureConnections[1].ToNode, PCFILTER_NODE);
    EXPECT_EQ(b->captureConnections[1].ToNodePin, 0u);
    EXPECT_EQ(b->renderFilter.AutomationTable, nullptr);  // WaveCyclic: no framing property
    wave::FreeFilterDescriptorBlock(b);
  }
}

TEST(FilterDescriptorsTest, IntersectionTable) {
  InterfaceParent parent;
  parent.SetAnswer(29, 48000);
  wave::FilterSettings s;
  s.channels = 2;
  wave::FilterDescriptorBlock* own = wave::NewFilterDescriptorBlock(s);
  ASSERT_NE(own, nullptr);
  const struct {
    const char* name;
    KSDATARANGE_AUDIO client;
    ULONG size;
    NTSTATUS status;
    ULONG actual;
    uint16_t bits, valid;
  } rows[] = {
      {"size query", ClientRange(2, 16, 32, 8000, 48000), 0, STATUS_BUFFER_OVERFLOW, 104, 0, 0},
      {"too small", ClientRange(2, 16, 32, 8000, 48000), 103, STATUS_BUFFER_TOO_SMALL, 0, 0, 0},
      {"mono client", ClientRange(1, 16, 32, 8000, 48000), 104, STATUS_NO_MATCH, 0, 0, 0},
      {"rates below", ClientRange(2, 16, 32, 8000, 22050), 104, STATUS_NO_MATCH, 0, 0, 0},
      {"8 bits only", ClientRange(2, 8, 15, 8000, 48000), 104, STATUS_NO_MATCH, 0, 0, 0},
      {"32 bits only", ClientRange(2, 32, 32, 8000, 48000), 104, STATUS_NO_MATCH, 0, 0, 0},
      {"24 bits", ClientRange(2, 16, 24, 8000, 48000), 104, STATUS_SUCCESS, 104, 32, 24},
      {"20 bits", ClientRange(2, 16, 20, 8000, 48000), 104, STATUS_SUCCESS, 104, 16, 16},
      {"dsound size query", ClientRange(2, 16, 32, 8000, 48000, KSDATAFORMAT_SPECIFIER_DSOUND), 0,
       STATUS_BUFFER_OVERFLOW, 90, 0, 0},
      {"dsound 24", ClientRange(2, 16, 24, 44100, 48000, KSDATAFORMAT_SPECIFIER_DSOUND), 90, STATUS_SUCCESS, 90, 24,
       0},
      {"other specifier", ClientRange(2, 16, 24, 44100, 48000, KSDATAFORMAT_SPECIFIER_NONE), 104,
       STATUS_NOT_SUPPORTED, 0, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    uint8_t out[128] = {};
    ULONG actual = 0;
    KSDATARANGE_AUDIO client = row.client;
    EXPECT_EQ(wave::WaveDataRangeIntersection(s, &client.DataRange, &own->streamRange.DataRange, row.size, out, &actual),
              row.status);
    EXPECT_EQ(actual, row.actual);
    if (row.status != STATUS_SUCCESS) continue;
    if (row.actual == 104) {
      KSDATAFORMAT_WAVEFORMATEXTENSIBLE f;
      std::memcpy(&f, out, sizeof(f));
      EXPECT_EQ(f.WaveFormatExt.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
      EXPECT_EQ(f.WaveFormatExt.Format.nSamplesPerSec, 48000u);
      EXPECT_EQ(f.WaveFormatExt.Format.wBitsPerSample, row.bits);
      EXPECT_EQ(f.WaveFormatExt.Samples.wValidBitsPerSample, row.valid);
      EXPECT_EQ(f.WaveFormatExt.Format.nBlockAlign, row.bits / 8 * 2);
      EXPECT_EQ(f.WaveFormatExt.Format.cbSize, 22);
      EXPECT_EQ(f.DataFormat.SampleSize, static_cast<ULONG>(row.bits / 8 * 2));
      EXPECT_EQ(f.DataFormat.FormatSize, 104u);
    } else {
      KSDATAFORMAT_DSOUND f;
      std::memcpy(&f, out, sizeof(f));
      EXPECT_EQ(f.DataFormat.Specifier, KSDATAFORMAT_SPECIFIER_DSOUND);
      EXPECT_EQ(f.BufferDesc.WaveFormatEx.wBitsPerSample, row.bits);
      EXPECT_EQ(f.DataFormat.SampleSize, 8u);
    }
  }
  // 88200..96000 at 96000.
  parent.SetAnswer(29, 96000);
  KSDATARANGE_AUDIO client = ClientRange(2, 16, 32, 88200, 96000);
  uint8_t out[104];
  ULONG actual = 0;
  EXPECT_EQ(wave::WaveDataRangeIntersection(s, &client.DataRange, &own->streamRange.DataRange, 104, out, &actual),
            STATUS_SUCCESS);
  wave::FreeFilterDescriptorBlock(own);
}

TEST(FilterDescriptorsTest, PinNameFamilies) {
  using wave::WaveParent;
  EXPECT_EQ(Text(wave::PinNameGuid(WaveParent::Interface, false, 0)), u"{DFFB6AE6-103B-41d2-B556-0AC015F27359}");
  EXPECT_EQ(Text(wave::PinNameGuid(WaveParent::Interface, false, 94)), u"{DFFB6B16-103B-41d2-B556-0AC015F27359}");
  EXPECT_EQ(Text(wave::PinNameGuid(WaveParent::Interface, true, 0)), u"{DFFB6B17-103B-41d2-B556-0AC015F27359}");
  EXPECT_EQ(Text(wave::PinNameGuid(WaveParent::Interface, true, 95)), u"{DFFB6B46-103B-41d2-B556-0AC015F27359}");
  EXPECT_EQ(Text(wave::PinNameGuid(WaveParent::Card, false, 0)), u"{EEE3C0EC-103B-41d2-B556-0AC015F27359}");
  EXPECT_EQ(Text(wave::PinNameGuid(WaveParent::Card, true, 94)), u"{EEE3C14B-103B-41d2-B556-0AC015F27359}");
  for (WaveParent parent : {WaveParent::Interface, WaveParent::Card})
    for (bool capture : {false, true}) {
      const GUID fallback = wave::PinNameGuid(parent, capture, 96);
      EXPECT_EQ(fallback.Data1, parent == WaveParent::Interface ? 0xDFFB6B47u : 0xEEE3C0EBu);
      EXPECT_EQ(wave::PinNameGuid(parent, capture, 200), fallback);
    }
  // Render pairs 0..47 skip 0xDFFB6AEF, each value once; mono channels
  // 2k and 2k+1 share their pair's name.
  std::vector<uint32_t> seen;
  for (uint32_t p = 0; p < 48; ++p) {
    const GUID g = wave::PinNameGuid(WaveParent::Interface, false, 2 * p);
    EXPECT_EQ(g, wave::PinNameGuid(WaveParent::Interface, false, 2 * p + 1));
    EXPECT_NE(g.Data1, 0xDFFB6AEFu);
    seen.push_back(g.Data1);
  }
  EXPECT_EQ(seen[8], 0xDFFB6AEEu);
  EXPECT_EQ(seen[9], 0xDFFB6AF0u);
  EXPECT_EQ(std::set<uint32_t>(seen.begin(), seen.end()).size(), 48u);
}

std::u16string NameUnder(const std::u16string& guidText) {
  const std::u16string path = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\MediaCategories\\" + guidText;
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, reinterpret_cast<PCWSTR>(path.c_str()));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_KERNEL_HANDLE | OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  HANDLE key = nullptr;
  if (!NT_SUCCESS(ZwOpenKey(&key, KEY_READ, &attributes))) return u"<no key>";
  UNICODE_STRING valueName;
  RtlInitUnicodeString(&valueName, reinterpret_cast<PCWSTR>(u"Name"));
  alignas(8) uint8_t buffer[512];
  ULONG length = 0;
  const NTSTATUS status =
      ZwQueryValueKey(key, &valueName, KeyValuePartialInformation, buffer, sizeof(buffer), &length);
  ZwClose(key);
  if (!NT_SUCCESS(status)) return u"<no value>";
  const auto* info = reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(buffer);
  if (info->Type != REG_SZ) return u"<not text>";
  return std::u16string(reinterpret_cast<const char16_t*>(info->Data));
}

TEST(FilterDescriptorsTest, MiniportInitRegistersThePairsDisplayName) {
  platform::testing::ScopedManualClock clock;
  InterfaceEndpoints endpoints;
  endpoints.Cyclic(false, 0, nullptr);
  ASSERT_EQ(endpoints.init, STATUS_SUCCESS);
  EXPECT_EQ(NameUnder(u"{DFFB6AE6-103B-41d2-B556-0AC015F27359}"), u"Out 1-2");
  // Past the families the shared default name carries no display name.
  EXPECT_EQ(wave::RegisterPinName(wave::WaveParent::Interface, false, 100, u"Out 101"), STATUS_SUCCESS);
  EXPECT_EQ(NameUnder(u"{DFFB6B47-103B-41d2-B556-0AC015F27359}"), u"<no key>");
}

}  // namespace

namespace {

// Pin names exist from Vista on: the interface driver by its OS class,
// the card's by the major version.
TEST(FilterDescriptorsTest, PinNamesOnlyWhereTheSystemShowsThem) {
  struct Case {
    ULONG major, minor;
    USHORT servicePack;
    UCHAR productType;
    bool interfaceShown, cardShown;
  };
  const Case cases[] = {
      {5, 1, 2, VER_NT_WORKSTATION, false, false},  // XP SP2: class 2
      {5, 1, 3, VER_NT_WORKSTATION, false, false},  // XP SP3: class 3
      {5, 2, 0, VER_NT_SERVER, false, false},       // Server 2003: class 2
      {6, 0, 0, VER_NT_WORKSTATION, true, true},    // Vista: class 4
      {6, 1, 0, VER_NT_SERVER, true, true},         // Server 2008 R2: class 4
      {10, 0, 0, VER_NT_WORKSTATION, true, true},   // class 5
  };
  for (const Case& c : cases) {
    platform::wdm::WindowsVersion version;
    version.major = c.major;
    version.minor = c.minor;
    version.servicePackMajor = c.servicePack;
    version.productType = c.productType;
    platform::wdm::SetWindowsVersion(version);
    wave::ForgetWaveOsClass();
    EXPECT_EQ(wave::PinNamesShown(wave::WaveParent::Interface), c.interfaceShown) << c.major << "." << c.minor;
    EXPECT_EQ(wave::PinNamesShown(wave::WaveParent::Card), c.cardShown) << c.major << "." << c.minor;
  }
  // On XP the miniport's start registers no display name.
  platform::wdm::WindowsVersion xp;
  xp.major = 5;
  xp.minor = 1;
  xp.servicePackMajor = 3;
  platform::wdm::SetWindowsVersion(xp);
  wave::ForgetWaveOsClass();
  {
    platform::testing::ScopedManualClock clock;
    const std::u16string key = u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\MediaCategories\\" +
                               Text(wave::PinNameGuid(wave::WaveParent::Interface, true, 0));
    platform::RegistryDeleteKey(key, false);
    InterfaceEndpoints endpoints;
    endpoints.Cyclic(true, 0, nullptr);
    ASSERT_EQ(endpoints.init, STATUS_SUCCESS);
    platform::RegistryValue value;
    EXPECT_NE(platform::RegistryQueryValue(key, u"Name", &value), ERROR_SUCCESS);
  }
  platform::wdm::SetWindowsVersion(platform::wdm::WindowsVersion{});
  wave::ForgetWaveOsClass();
}

}  // namespace
