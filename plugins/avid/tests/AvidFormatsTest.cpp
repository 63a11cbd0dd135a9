// The host's format descriptions, the formats set back from them, and the
// format, sample-rate and versioned-resource enumerators.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "framework/items/LocalizedString.h"
#include "platform/hosts/avid/AvidHost.h"
#include "platform/win32/files.h"
#include "plugins/avid/AvidPlugInExports.h"
#include "plugins/avid/Enumerators.h"
#include "plugins/avid/Formats.h"
#include "plugins/avid/ZARNDevice.h"
#include "plugins/avid/tests/AvidTestFamily.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoService.h"

namespace {

using namespace AvidPlugIn;
using avidtest::DeviceState;

class AvidFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fState->device->softwareID = 1;
    fState->pci = std::make_unique<avidtest::FakePCI>();
    fResolver = std::make_unique<avidtest::Resolver>(std::vector<std::shared_ptr<DeviceState>>{fState});
    fAdaptor = ZARNDevice::Create(avidtest::MakeService(fState), nullptr);
    ASSERT_NE(fAdaptor, nullptr);
    ASSERT_EQ(fHost.Unknown()->QueryInterface(acf::kIID_HostComponentFactory, reinterpret_cast<void**>(&fFactory)),
              acf::kOK);
  }
  void TearDown() override {
    SetHostLog(nullptr);
    if (fFactory) fFactory->Release();
    fAdaptor.reset();
  }
  // The values of every description built.
  std::vector<std::array<int32_t, 27>> Built() {
    std::vector<std::array<int32_t, 27>> values;
    for (const auto& v : fHost.Record().formats) values.push_back(*v);
    return values;
  }

  std::shared_ptr<DeviceState> fState = std::make_shared<DeviceState>();
  std::unique_ptr<avidtest::Resolver> fResolver;
  std::unique_ptr<ZARNDevice> fAdaptor;
  avidhost::AvidHost fHost;
  acf::HostComponentFactory* fFactory = nullptr;
};

TEST_F(AvidFormatsTest, DescriptionsCoverEveryRateOfEverySupportedFormat) {
  auto* formats = new Formats(fFactory, *fAdaptor);
  ASSERT_EQ(formats->Build(), acf::kOK);
  const auto built = Built();
  ASSERT_EQ(built.size(), formats->Descriptions().size());
  std::set<int32_t> pixels;
  int ntsc = 0, withSetup = 0;
  for (const auto& v : built) {
    pixels.insert(v[7]);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[3], v[21] > 719 ? 8 : 4);
    EXPECT_EQ(v[15], v[19]);
    EXPECT_EQ(v[17], v[21]);
    EXPECT_EQ(v[11], 256);
    if (v[23] <= 24) {
      EXPECT_EQ(v[9], 256);
    }
    // The interlaced 1080 rows carry no rates of 24 or less.
    if (v[21] == 1080 && v[9] == 512) {
      EXPECT_GT(v[23], 24);
    }
    if (v[21] < 487) {
      ++ntsc;
      withSetup += v[25];
    }
  }
  EXPECT_EQ(pixels, (std::set<int32_t>{1, 1024}));
  ASSERT_GT(ntsc, 0);
  EXPECT_EQ(withSetup * 2, ntsc);  // every NTSC description twice, once with set-up
  formats->Release();
}

TEST_F(AvidFormatsTest, ADeviceWithoutTenBitHardwareListsOnlyEightBit) {
  fState->unsupported = {FourCC("v210")};
  auto* formats = new Formats(fFactory, *fAdaptor);
  ASSERT_EQ(formats->Build(), acf::kOK);
  ASSERT_FALSE(Built().empty());
  for (const auto& v : Built()) EXPECT_EQ(v[7], 1);
  formats->Release();
}

TEST_F(AvidFormatsTest, AFailedDescriptionEndsTheBuildAndIsReported) {
  acf::HostLog* log = avidhost::MakeLog(fHost.SharedRecord());
  SetHostLog(log);
  fHost.Record().refuseCreations = 1;
  auto* formats = new Formats(fFactory, *fAdaptor);
  EXPECT_EQ(formats->Build(), acf::kOutOfMemory);
  EXPECT_TRUE(formats->Descriptions().empty());
  ASSERT_EQ(fHost.Record().log.size(), 1u);
  EXPECT_EQ(fHost.Record().log[0].source, "ZARN/AvidPlugInFormats");
  formats->Release();
  log->Release();
}

TEST_F(AvidFormatsTest, HostDescriptionsSetTheDirectionsFormat) {
  auto* formats = new Formats(fFactory, *fAdaptor);
  struct Case {
    int32_t height, raster, pixel, rate, setup;
    int direction;
    uint32_t flags;
    unsigned long code;
    double frameRate;
    bool keptSetup;
  };
  const Case cases[] = {
      {576, 4096, 1, 25, 0, Formats::kCapture, 66 + 0xC00, FourCC("2vuy"), 25, false},
      {576, 512, 1024, 25, 0, Formats::kPlayback, 2 + 0xC80, FourCC("v210"), 25, false},
      {486, 4096, 1, 29, 1, Formats::kCapture, 4 + 0xC00, FourCC("2vuy"), 29.97, true},
      {480, 4096, 1, 29, 1, Formats::kCapture, 36 + 0xC00, FourCC("2vuy"), 29.97, true},
      {720, 256, 1, 59, 0, Formats::kPlayback, 8 + 0xC80, FourCC("2vuy"), 59.94, false},
      {1000, 256, 1, 24, 0, Formats::kCapture, 0xC00, FourCC("2vuy"), 24, false},
      {1080, 512, 1, 29, 0, Formats::kCapture, 272 + 0xC00, FourCC("2vuy"), 29.97, false},
      {1080, 256, 1024, 23, 0, Formats::kCapture, 528 + 0xC00, FourCC("v210"), 23.976, false},
      {1080, 256, 1, 30, 1, Formats::kPlayback, 528 + 0xC80, FourCC("2vuy"), 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " " << c.raster);
    acf::HostVideoFormat* description = nullptr;
    ASSERT_EQ(fFactory->CreateInstance(acf::kCLSID_HostVideoFormat, nullptr, acf::kIID_HostVideoFormat,
                                       reinterpret_cast<void**>(&description)),
              acf::kOK);
    description->Set9(c.raster);
    description->Set17(c.height);
    description->Set7(c.pixel);
    description->Set23(c.rate);
    description->Set25(c.setup);
    ASSERT_EQ(formats->SetFromHost(description, c.direction), acf::kOK);
    const Formats::Entry& entry = formats->GetEntry(c.direction);
    EXPECT_EQ(entry.flags, c.flags);
    EXPECT_EQ(entry.format.QTFormat(), c.code);
    EXPECT_DOUBLE_EQ(entry.rate, c.frameRate);
    EXPECT_EQ(entry.setup, c.keptSetup);
    description->Release();
  }
  // A segmented-frame input turns the 1080 progressive formats segmented.
  fState->pci->inputFlags = 16;
  formats->SegmentedFrameChanged();
  EXPECT_EQ(formats->GetEntry(Formats::kPlayback).flags, 0x80u + 768 + 0xC10);
  EXPECT_EQ(formats->GetEntry(Formats::kCapture).flags, 0u + 768 + 0xC10);
  formats->Release();
}

TEST_F(AvidFormatsTest, EnumeratorsEndAfterTheirLastItemAndRestartOnNull) {
  auto* formats = new Formats(fFactory, *fAdaptor);
  ASSERT_EQ(formats->Build(), acf::kOK);
  auto* list = new VideoFormatEnumerator(formats);
  list->AddRef();
  formats->Release();  // the enumerator holds them
  uint32_t count = 0;
  ASSERT_EQ(list->GetCount(&count), acf::kOK);
  EXPECT_EQ(list->GetCount(nullptr), acf::kPointer);
  acf::HostVideoFormat* first = nullptr;
  ASSERT_EQ(list->Next(&first), acf::kOK);
  for (uint32_t i = 1; i < count; ++i) {
    acf::HostVideoFormat* next = nullptr;
    ASSERT_EQ(list->Next(&next), acf::kOK);
    next->Release();
  }
  acf::HostVideoFormat* past = nullptr;
  EXPECT_EQ(list->Next(&past), acf::kEnumerationEnd);
  EXPECT_EQ(past, nullptr);
  EXPECT_EQ(list->Next(nullptr), acf::kOK);
  acf::HostVideoFormat* again = nullptr;
  ASSERT_EQ(list->Next(&again), acf::kOK);
  EXPECT_EQ(again, first);
  again->Release();
  first->Release();
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(list->QueryInterface(acf::kIID_IAudio_SampleRateEnumerator, &none), acf::kNoInterface);
  list->Release();

  struct Rates {
    bool high;
    std::vector<int32_t> codes;
  };
  for (const Rates& r : {Rates{false, {13, 18}}, Rates{true, {13, 18, 23, 28}}}) {
    auto* rates = new SampleRateEnumerator(r.high);
    rates->AddRef();
    std::vector<int32_t> codes;
    int32_t code = 0;
    while (rates->Next(&code) == acf::kOK) codes.push_back(code);
    EXPECT_EQ(codes, r.codes);
    EXPECT_EQ(rates->Next(&code), acf::kEnumerationEnd);
    rates->Next(nullptr);
    ASSERT_EQ(rates->Next(&code), acf::kOK);
    EXPECT_EQ(code, 13);
    rates->Release();
  }
}

// The resources of a device in use, and the one entry of one that is not.
class AvidVersionsTest : public AvidFormatsTest {
 protected:
  void SetUp() override {
    AvidFormatsTest::SetUp();
    SetUpResources();
    const std::string resources =
        platform::HostPath(u"C:\\Program Files (x86)\\ZARN\\Video\\ZARN Video\\Resources");
    std::filesystem::create_directories(resources);
    std::ofstream(resources + "/LocalizableStrings.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resource_list>\n<XSET name=\"Strings\">\n"
           "<TEXT name=\"InUseByKnownApplication\">* is used by # now.</TEXT>\n"
           "<TEXT name=\"CantUseVideoIsDisabled\">Video of * is off.</TEXT>\n"
           "<TEXT name=\"Bootloader\">Boot loader</TEXT>\n"
           "</XSET>\n</resource_list>";
    Orvanta::ForgetLocalizableStrings();
  }
  void TearDown() override {
    Orvanta::ForgetLocalizableStrings();
    AvidFormatsTest::TearDown();
  }
  struct Item {
    std::string name;
    uint32_t kind, status;
    std::string text, version;
  };
  std::vector<Item> Items(bool held) {
    VersionedResourceEnumerator* list = nullptr;
    EXPECT_EQ(VersionedResourceEnumerator::Create(fFactory, *fAdaptor, nullptr, held, &list), acf::kOK);
    std::vector<Item> items;
    if (!list) return items;
    acf::IHw_VersionedResource* resource = nullptr;
    while (list->Next(&resource) == acf::kOK) {
      Item item;
      acf::HostString *name = nullptr, *text = nullptr, *a = nullptr, *b = nullptr, *c = nullptr;
      resource->GetName(&name, &item.kind);
      resource->GetStatus(&item.status, &text);
      resource->GetVersions(&a, &b, &c);
      item.name = avidhost::StringText(name);
      item.text = avidhost::StringText(text);
      item.version = avidhost::StringText(a);
      EXPECT_EQ(avidhost::StringText(b), item.version);
      EXPECT_EQ(avidhost::StringText(c), item.version);
      for (acf::HostString* s : {name, text, a, b, c}) s->Release();
      resource->Release();
      items.push_back(item);
    }
    list->Release();
    return items;
  }
};

TEST_F(AvidVersionsTest, AHeldDeviceListsItsVersions) {
  const auto items = Items(true);
  ASSERT_EQ(items.size(), 3u);  // no audio driver of its own
  EXPECT_EQ(items[0].name, "Driver");
  EXPECT_EQ(items[0].kind, 1u);
  EXPECT_EQ(items[0].version, "1.0.0.0");
  EXPECT_EQ(items[1].name, "Firmware");
  EXPECT_EQ(items[1].kind, 4u);
  EXPECT_EQ(items[1].version, "0.01");
  EXPECT_EQ(items[2].name, "Boot loader");
  EXPECT_EQ(items[2].version, "0.01");
  for (const Item& item : items) {
    EXPECT_EQ(item.status, 2u);
    EXPECT_TRUE(item.text.empty());
  }
}

TEST_F(AvidVersionsTest, ADeviceThatCannotBeUsedGetsOneEntrySayingWhy) {
  struct Case {
    bool held, connected, enabled;
    const char* holder;
    const char* text;
  };
  const Case cases[] = {
      {false, true, true, "Sequencer", "ZARN Test Device is used by Sequencer now."},
      {false, true, true, "", "InUseByUnknownApplication"},
      {false, false, true, "", "PCIDeviceOffline"},
      {true, true, false, "", "Video of ZARN Test Device is off."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fState->pci->clientName = UString(c.holder, UString::kUTF8);
    fState->device->connected = c.connected;
    fState->device->videoEnabled = c.enabled;
    fAdaptor->GetConfig()->Update();
    const auto items = Items(c.held);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, c.text);
    EXPECT_EQ(items[0].kind, 0u);
    EXPECT_EQ(items[0].status, 0u);
    EXPECT_TRUE(items[0].name.empty());
    EXPECT_TRUE(items[0].version.empty());
  }
}

}  // namespace
