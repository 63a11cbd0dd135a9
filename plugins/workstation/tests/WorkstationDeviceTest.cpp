// The sequencer's video plug-in over devices of the video library's test
// family, created and called as the sequencer does: CoCreateInstance of the
// plug-in's class (served by this process), then every operation by its
// slot through the sequencer harness.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/com/objbase.h"
#include "platform/hosts/sequencer/SequencerHost.h"
#include "platform/win32/clock.h"
#include "plugins/workstation/Format.h"
#include "plugins/workstation/Module.h"
#include "plugins/workstation/RJVideoPlugInInterfaces.h"
#include "plugins/workstation/tests/WorkstationTestFamily.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/testing/TestVideoIsoc.h"
#include "video/lib/testing/TestVideoMode.h"

namespace {

using namespace RJVideoPlugIn;
using sequencer::HostDevice;
using sequencer::HostDeviceList;
using sequencer::HostFormat;
using sequencer::HostPlugIn;
using workstationtest::DeviceState;

class WorkstationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(GetClassObject(CLSID_PlugIn, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    ASSERT_EQ(CoRegisterClassObject(CLSID_PlugIn, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &fCookie), S_OK);
    factory->Release();
  }
  void TearDown() override {
    fDevices.clear();
    fList = HostDeviceList();
    fPlugIn = HostPlugIn();
    CoRevokeClassObject(fCookie);
    SetServiceFactoryMaker(nullptr);
    CoUninitialize();
    // Every object the plug-in made is gone again.
    EXPECT_EQ(ModuleCount(), 0);
  }

  // Lists the given devices through a new plug-in and device list.
  void List(std::vector<std::shared_ptr<DeviceState>> states) {
    SetServiceFactoryMaker([states] { return std::make_unique<workstationtest::Factory>(states); });
    ASSERT_EQ(sequencer::CreatePlugIn(fPlugIn), S_OK);
    ASSERT_EQ(fPlugIn.CreateDeviceList(fList), S_OK);
    fDevices = fList.Devices();
  }
  std::shared_ptr<DeviceState> ListOne() {
    auto state = std::make_shared<DeviceState>();
    List({state});
    return state;
  }
  // The device's first format of the code and height.
  HostFormat FindFormat(const HostDevice& device, unsigned long code, int32_t height) {
    for (HostFormat& format : device.Formats())
      if (format.FourCC() == code && format.Height() == height) return format;
    ADD_FAILURE() << "no such format";
    return HostFormat();
  }

  DWORD fCookie = 0;
  HostPlugIn fPlugIn;
  HostDeviceList fList;
  std::vector<HostDevice> fDevices;
};

// ---- the server ----

TEST_F(WorkstationTest, ServerRefusesOtherClassesAggregationAndUnbalancedUnlocks) {
  void* object = reinterpret_cast<void*>(1);
  constexpr CLSID kOther = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  EXPECT_EQ(GetClassObject(kOther, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(GetClassObject(CLSID_PlugIn, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  IUnknown* outer = factory;
  object = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(outer, IID_IPlugIn, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  // A failed request deletes the object it made: nothing is left counted.
  const long before = ModuleCount();
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDevice, &object), E_NOINTERFACE);
  EXPECT_EQ(ModuleCount(), before);

  EXPECT_EQ(CanUnloadNow(), S_FALSE);  // the factory lives
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  CoRevokeClassObject(fCookie);
  fCookie = 0;
  EXPECT_EQ(ModuleCount(), 1);
  EXPECT_EQ(CanUnloadNow(), S_FALSE);  // the lock holds it
  ASSERT_EQ(GetClassObject(CLSID_PlugIn, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  EXPECT_EQ(ModuleCount(), 0);
  EXPECT_EQ(CanUnloadNow(), S_OK);
  ASSERT_EQ(GetClassObject(CLSID_PlugIn, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  // The factory itself counts 1, so unlock once to reach 0, then again.
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), E_FAIL);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(ModuleCount(), 0);
}

TEST_F(WorkstationTest, DevicesAndFormatsAnswerEachOfTheirInterfacesWithOnePointer) {
  ListOne();
  ASSERT_EQ(fDevices.size(), 1u);
  const HostDevice& device = fDevices[0];
  for (const IID& iid : {IID_IUnknown, IID_IDevice, IID_IDeviceV2, IID_IDeviceV3}) {
    sequencer::HostObject answer;
    EXPECT_EQ(device.Query(iid, answer), S_OK);
    EXPECT_EQ(answer.raw(), device.raw());
  }
  for (const IID& iid : {IID_IFormat, IID_IPlugIn, IID_IDeviceList, IID_IClassFactory}) {
    sequencer::HostObject answer(reinterpret_cast<void*>(0));
    EXPECT_EQ(device.Query(iid, answer), E_NOINTERFACE);
    EXPECT_FALSE(answer);
  }
  HostFormat format;
  ASSERT_EQ(device.GetFormat(0, format), S_OK);
  for (const IID& iid : {IID_IUnknown, IID_IFormat, IID_IFormatV2}) {
    sequencer::HostObject answer;
    EXPECT_EQ(format.Query(iid, answer), S_OK);
    EXPECT_EQ(answer.raw(), format.raw());
  }
  sequencer::HostObject none;
  EXPECT_EQ(format.Query(IID_IDeviceV3, none), E_NOINTERFACE);
  EXPECT_FALSE(none);
  auto* unknown = static_cast<IUnknown*>(device.raw());
  EXPECT_EQ(unknown->QueryInterface(IID_IDevice, nullptr), E_POINTER);
}

// Two host threads drive two devices at once: every object count and the
// module count change atomically, so nothing is lost and the server never
// looks unloadable while its objects live.
TEST_F(WorkstationTest, CountsSurviveTwoThreadsDrivingTwoDevices) {
  List({std::make_shared<DeviceState>(), std::make_shared<DeviceState>()});
  ASSERT_EQ(fDevices.size(), 2u);
  for (const HostDevice& device : fDevices) ASSERT_FALSE(device.Formats().empty());  // built once
  const long before = ModuleCount();
  IClassFactory* factory = nullptr;
  ASSERT_EQ(GetClassObject(CLSID_PlugIn, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  auto drive = [&](const HostDevice& device) {
    for (int i = 0; i < 20000; ++i) {
      device.AddRef();
      HostFormat format;
      device.GetFormat(0, format);
      factory->LockServer(TRUE);
      sequencer::HostObject again(device.raw());  // takes the extra reference over
      factory->LockServer(FALSE);
    }
  };
  std::thread first(drive, std::cref(fDevices[0]));
  std::thread second(drive, std::cref(fDevices[1]));
  first.join();
  second.join();
  factory->Release();
  EXPECT_EQ(ModuleCount(), before);
  // One reference each is left: the list's (the vector's copies went into
  // the HostDevice objects, which hold their own).
  auto* device = static_cast<IUnknown*>(fDevices[0].raw());
  EXPECT_EQ(device->AddRef(), 3u);
  device->Release();
}

// ---- the list and the device's texts ----

TEST_F(WorkstationTest, ListSkipsFirmwareUpdateAndRefusesIndexesOutOfRange) {
  auto updating = std::make_shared<DeviceState>();
  updating->device->firmwareUpdateMode = true;
  auto usable = std::make_shared<DeviceState>();
  usable->device->softwareID = 2;
  List({updating, usable});
  ASSERT_EQ(fDevices.size(), 1u);
  EXPECT_EQ(fDevices[0].SoftwareID(), 2u);
  HostDevice device;
  EXPECT_EQ(fList.GetDevice(1, device), kErrIndex);
  EXPECT_FALSE(device);
  EXPECT_EQ(fList.GetDevice(-1, device), kErrIndex);
  EXPECT_EQ(fList.GetDevice(0, device), S_OK);
  EXPECT_EQ(device.raw(), fDevices[0].raw());
}

TEST_F(WorkstationTest, NamesNeedRoomForTheirTerminator) {
  ListOne();
  const std::u16string name = u"Test Device";
  const uint32_t exact = static_cast<uint32_t>((name.size() + 1) * 2);
  struct Case {
    uint32_t bytes;
    HRESULT result;
  };
  for (const Case& c : {Case{exact, S_OK}, Case{exact - 1, kErrBufferTooSmall}, Case{exact + 7, S_OK}, Case{0, kErrBufferTooSmall}}) {
    SCOPED_TRACE(c.bytes);
    std::vector<WCHAR> buffer(64, u'#');
    EXPECT_EQ(fDevices[0].GetName(buffer.data(), c.bytes), c.result);
    if (c.result == S_OK) {
      EXPECT_EQ(std::u16string(buffer.data()), name);
    } else {
      EXPECT_EQ(buffer[0], u'#');
    }
  }
  // Not a PCI device: nobody is named as holding the engine.
  WCHAR holder[4] = {u'#'};
  EXPECT_EQ(fDevices[0].GetVideoClientName(holder, 1), kErrBufferTooSmall);
  EXPECT_EQ(fDevices[0].GetVideoClientName(holder, 2), S_OK);
  EXPECT_EQ(holder[0], 0);
}

// ---- formats ----

TEST_F(WorkstationTest, FullRasterFormatsAreOfferedAsTheCodecsOneCode) {
  auto state = std::make_shared<DeviceState>();
  state->device->fireWireFormats = true;
  List({state});
  const VideoService service = workstationtest::MakeService(state);
  int expected = 0;
  for (unsigned long n = 0; n < service.GetNumberOfPlaybackFormats(); ++n) {
    const unsigned long code = service.GetNthPlaybackFormat(n).QTFormat();
    expected += code == FourCC("FR10") || code == FourCC("FRL0") || code == FourCC("FRM0") || code == FourCC("FRPr");
  }
  ASSERT_GT(expected, 2);
  int fullRaster = 0;
  for (const HostFormat& format : fDevices[0].Formats()) {
    const uint32_t code = format.FourCC();
    EXPECT_NE(code, FourCC("FR10"));
    EXPECT_NE(code, FourCC("FRM0"));
    EXPECT_NE(code, FourCC("FRPr"));
    if (code == FourCC("FRL0")) {
      ++fullRaster;
      EXPECT_TRUE(format.CanCompress());
    }
  }
  // Every full-raster row of the device's list, each as 'FRL0'.
  EXPECT_EQ(fullRaster, expected);
}

TEST_F(WorkstationTest, ScanTypesFollowHeightAndScanFlags) {
  auto state = std::make_shared<DeviceState>();
  const VideoService service = workstationtest::MakeService(state);
  struct Case {
    const char* code;
    VideoFormat::Flags flags;
    int32_t scan;
  };
  const Case cases[] = {
      {"2vuy", 0x310, 3}, {"2vuy", 0x210, 2}, {"2vuy", 0x110, 1}, {"2vuy", 0x004, 1},
      {"2vuy", 0x008, 2}, {"2vuy", 0x002, 1}, {"dvh6", 0x710, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code + std::to_string(c.flags));
    VideoFormat videoFormat(service, FourCC(reinterpret_cast<const char(&)[5]>(*c.code)), c.flags);
    ASSERT_TRUE(videoFormat.IsValid());
    auto* format = new Format(videoFormat, VideoConfigPtr());
    EXPECT_EQ(format->GetScanType(), c.scan);
    format->Release();
  }
}

TEST_F(WorkstationTest, CompressChecksItsFormatSizesAndAlignment) {
  auto state = std::make_shared<DeviceState>();
  state->device->fireWireFormats = true;
  List({state});
  HostFormat uncompressed = FindFormat(fDevices[0], FourCC("2vuy"), 486);
  HostFormat dv = FindFormat(fDevices[0], FourCC("dvc "), 480);
  ASSERT_TRUE(uncompressed && dv);
  std::vector<uint8_t> picture(720 * 480 * 2 + 64), frame(dv.BytesPerFrame() + 64);
  auto aligned = [](std::vector<uint8_t>& v) {
    return v.data() + ((16 - reinterpret_cast<uintptr_t>(v.data()) % 16) % 16);
  };
  uint8_t* source = aligned(picture);
  uint8_t* destination = aligned(frame);
  const uint32_t sourceBytes = 720 * 480 * 2;
  EXPECT_EQ(uncompressed.Compress(source, destination, sourceBytes, dv.BytesPerFrame()), kErrNoBlackFrame);
  EXPECT_EQ(dv.Compress(source, destination, sourceBytes - 2, dv.BytesPerFrame()), kErrByteCount);
  EXPECT_EQ(dv.Compress(source, destination, sourceBytes, dv.BytesPerFrame() - 1), kErrByteCount);
  EXPECT_EQ(dv.Compress(source + 1, destination, sourceBytes, dv.BytesPerFrame()), kErrUnaligned);
  EXPECT_EQ(dv.Compress(source, destination + 8, sourceBytes, dv.BytesPerFrame()), kErrUnaligned);
  std::memset(destination, 0xEE, dv.BytesPerFrame());
  EXPECT_EQ(dv.Compress(source, destination, sourceBytes, dv.BytesPerFrame()), S_OK);
  // A DV frame: its first block is a header section, not the fill.
  EXPECT_NE(destination[0], 0xEE);
}

// ---- playback ----

TEST_F(WorkstationTest, TimecodeContinuityFollowsTheFrameNumbers) {
  auto state = ListOne();
  const HostDevice& device = fDevices[0];
  HostFormat format = FindFormat(device, FourCC("2vuy"), 486);
  ASSERT_EQ(device.StartPlayback(format, 29.97), S_OK);
  std::vector<uint8_t> picture(format.BytesPerFrame());
  struct Step {
    int32_t number;
    unsigned long continuity;
  };
  // Started anew: the first frame is a jump.
  const Step steps[] = {{10, 3}, {10, 0}, {11, 1}, {10, 2}, {12, 3}, {13, 1}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.number);
    ASSERT_EQ(device.SubmitFrame(picture.data(), static_cast<uint32_t>(picture.size()), step.number, false, nullptr), S_OK);
    ASSERT_FALSE(state->timecodes.empty());
    EXPECT_EQ(state->timecodes.back().continuity, step.continuity);
    EXPECT_EQ(state->timecodes.back().time.frames, step.number % 30);
  }
  ASSERT_EQ(device.StopPlayback(), S_OK);
  ASSERT_EQ(device.StartPlayback(format, 29.97), S_OK);
  ASSERT_EQ(device.SubmitFrame(picture.data(), static_cast<uint32_t>(picture.size()), 14, false, nullptr), S_OK);
  EXPECT_EQ(state->timecodes.back().continuity, 3u);
}

TEST_F(WorkstationTest, AFrameOfTheWrongSizeIsGivenBackUnshown) {
  auto state = ListOne();
  const HostDevice& device = fDevices[0];
  HostFormat format = FindFormat(device, FourCC("2vuy"), 486);
  ASSERT_EQ(device.StartPlayback(format, 29.97), S_OK);
  std::vector<uint8_t> picture(format.BytesPerFrame() + 2);
  // More wrong frames than the ring holds: each went back.
  for (unsigned i = 0; i < TestVideoMode::kRingFrames + 2; ++i)
    EXPECT_EQ(device.SubmitFrame(picture.data(), static_cast<uint32_t>(picture.size()), 1, false, nullptr), kErrByteCount);
  EXPECT_TRUE(state->queued.empty());
  EXPECT_EQ(device.SubmitFrame(picture.data(), format.BytesPerFrame(), 1, false, nullptr), S_OK);
  EXPECT_EQ(state->queued.size(), 1u);
  // The ring is full once every frame is queued.
  for (unsigned i = 1; i < TestVideoMode::kRingFrames; ++i)
    ASSERT_EQ(device.SubmitFrame(picture.data(), format.BytesPerFrame(), 1, false, nullptr), S_OK);
  EXPECT_EQ(device.SubmitFrame(picture.data(), format.BytesPerFrame(), 1, false, nullptr), kErrNoFreeFrame);
}

TEST_F(WorkstationTest, BlackFrameIsEveryWordChroma128Luma16) {
  auto state = ListOne();
  const HostDevice& device = fDevices[0];
  EXPECT_EQ(device.SubmitBlackFrame(0, false, nullptr), kErrNoBlackFrame);  // nothing is played
  HostFormat format = FindFormat(device, FourCC("2vuy"), 486);
  ASSERT_EQ(format.Width(), 720);
  ASSERT_EQ(device.StartPlayback(format, 29.97), S_OK);
  ASSERT_EQ(device.SubmitBlackFrame(0, false, nullptr), S_OK);
  ASSERT_EQ(device.SubmitBlackFrame(1, false, nullptr), S_OK);
  ASSERT_EQ(state->queued.size(), 2u);
  for (const auto& frame : state->queued) {
    ASSERT_EQ(frame.size(), 699840u);
    size_t wrong = 0;
    for (size_t i = 0; i < frame.size(); i += 2) wrong += frame[i] != 0x80 || frame[i + 1] != 0x10;
    EXPECT_EQ(wrong, 0u);
  }
}

TEST_F(WorkstationTest, BlackFrameOfACompressedFormatIsCompressedBlack) {
  auto state = std::make_shared<DeviceState>();
  state->device->fireWireFormats = true;
  List({state});
  const HostDevice& device = fDevices[0];
  HostFormat dv = FindFormat(device, FourCC("dvc "), 480);
  ASSERT_EQ(device.StartPlayback(dv, 29.97), S_OK);
  ASSERT_EQ(device.SubmitBlackFrame(0, false, nullptr), S_OK);
  ASSERT_EQ(state->queued.size(), 1u);
  EXPECT_EQ(state->queued[0].size(), dv.BytesPerFrame());
  // The 480-line DV format takes a picture of 720 x 480 '2vuy': the same
  // black compressed by the format's own Compress.
  std::vector<uint8_t> picture(720 * 480 * 2 + 16), frame(dv.BytesPerFrame() + 16);
  uint8_t* source = picture.data() + (16 - reinterpret_cast<uintptr_t>(picture.data()) % 16) % 16;
  uint8_t* destination = frame.data() + (16 - reinterpret_cast<uintptr_t>(frame.data()) % 16) % 16;
  for (size_t i = 0; i < 720 * 480 * 2; i += 2) {
    source[i] = 0x80;
    source[i + 1] = 0x10;
  }
  ASSERT_EQ(dv.Compress(source, destination, 720 * 480 * 2, dv.BytesPerFrame()), S_OK);
  EXPECT_EQ(std::memcmp(destination, state->queued[0].data(), dv.BytesPerFrame()), 0);
}

TEST_F(WorkstationTest, SubmittedTimeIsTheStampInNanosecondsPlusTheLatency) {
  auto state = std::make_shared<DeviceState>();
  state->playbackDelay = 2.4;
  List({state});
  const HostDevice& device = fDevices[0];
  HostFormat format = FindFormat(device, FourCC("2vuy"), 486);
  ASSERT_EQ(device.StartPlayback(format, 29.97), S_OK);
  std::vector<uint8_t> picture(format.BytesPerFrame());
  int64_t time = -1;
  ASSERT_EQ(device.SubmitFrame(picture.data(), format.BytesPerFrame(), 0, false, &time), S_OK);
  // Playback frames carry stamp 0 here: the time is the latency alone,
  // 2.4 frames at 29.97 in single precision.
  EXPECT_EQ(time, 80080080);
}

TEST(CounterConversionTest, NanosecondsPerTickAre32Dot32FixedPointTruncated) {
  struct Case {
    LONGLONG frequency;
    uint64_t ticks;
    int64_t nanoseconds;
  };
  // 3 Hz: 333333333 + 0x55555555/2^32 ns per tick; three ticks fall just
  // short of a second; likewise at 7 Hz. 10 MHz: exactly 100 ns.
  const Case cases[] = {{3, 3, 999'999'999}, {3, 300, 99'999'999'999}, {7, 7, 999'999'999},
                        {10'000'000, 12345, 1'234'500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    platform::SetPerformanceFrequencyOverride(c.frequency);
    ResetCounterConversion();
    EXPECT_EQ(CounterToNanoseconds(c.ticks), c.nanoseconds);
  }
  platform::SetPerformanceFrequencyOverride(0);
  ResetCounterConversion();
}

TEST_F(WorkstationTest, LowLatencyNeedsPlaybackAndAFlagOfZeroOrOne) {
  auto state = ListOne();
  const HostDevice& device = fDevices[0];
  EXPECT_EQ(device.SetLowLatency(1), kErrNotRunning);
  HostFormat format = FindFormat(device, FourCC("2vuy"), 486);
  ASSERT_EQ(device.StartPlayback(format, 29.97), S_OK);
  EXPECT_EQ(device.SetLowLatency(2), kErrInvalidArgument);
  EXPECT_EQ(device.SetLowLatency(-1), kErrInvalidArgument);
  EXPECT_EQ(device.SetLowLatency(1), S_OK);
  EXPECT_EQ(state->PlaybackMode()->GetFlags(), 1);
  int32_t order = -1;
  EXPECT_EQ(device.GetFieldOrder(&order), S_OK);
  EXPECT_EQ(order, 2);  // the 486-line format is bottom field first
  ASSERT_EQ(device.StopPlayback(), S_OK);
  EXPECT_EQ(device.GetFieldOrder(&order), kErrNotRunning);
  EXPECT_EQ(device.SubmitFrame(nullptr, 0, 0, false, nullptr), kErrNotRunning);
}

TEST_F(WorkstationTest, StartsRefuseForeignFormatsDisabledVideoAndAHeldEngine) {
  auto state = ListOne();
  const HostDevice& device = fDevices[0];
  HostFormat format = FindFormat(device, FourCC("2vuy"), 486);
  // A format object that is not the plug-in's: the host's own table.
  static const sequencer::FormatTable kForeignTable{};
  sequencer::Object foreign{&kForeignTable};
  auto* table = static_cast<const sequencer::DeviceTable*>(static_cast<sequencer::Object*>(device.raw())->table);
  EXPECT_EQ(table->StartPlayback(device.get(), &foreign, 29.97), kErrForeignFormat);
  EXPECT_EQ(table->StartCapture(device.get(), nullptr, 29.97), kErrForeignFormat);

  state->device->videoEnabled = false;
  EXPECT_EQ(device.StartPlayback(format, 29.97), kErrVideoDisabled);
  state->device->videoEnabled = true;

  state->device->claimAnswers = {false};
  EXPECT_EQ(device.StartPlayback(format, 29.97), kErrNotAcquired);
  // The device kept its engine and takes it at the next start.
  EXPECT_EQ(device.StartPlayback(format, 29.97), S_OK);
  EXPECT_EQ(state->device->isocsMade, 1);
  EXPECT_EQ(state->device->claims, 2);
}

// ---- capture ----

TEST_F(WorkstationTest, CapturedFramesComeWithTheirEntryTime) {
  auto state = ListOne();
  const HostDevice& device = fDevices[0];
  HostFormat format = FindFormat(device, FourCC("2vuy"), 486);
  ASSERT_EQ(device.StartCapture(format, 29.97), S_OK);
  TestVideoMode* mode = state->CaptureMode();
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->GetFlags(), VideoMode::kRecord);
  std::vector<uint8_t> picture(format.BytesPerFrame());
  EXPECT_EQ(device.ReadCapturedFrame(picture.data(), format.BytesPerFrame(), nullptr), kErrNoCapturedFrame);
  mode->Deliver(3);
  EXPECT_EQ(device.ReadCapturedFrame(picture.data(), format.BytesPerFrame() - 1, nullptr), kErrByteCount);
  const auto frames = sequencer::ReadCapturedFrames(device, format.BytesPerFrame(), 5);
  ASSERT_EQ(frames.size(), 2u);
  // Stamps 2000 and 3000 ticks, less two frames of capture latency.
  const int64_t latency = static_cast<int64_t>(2 * 1e9 / 29.97);
  EXPECT_EQ(frames[0].time, CounterToNanoseconds(2000) - latency);
  EXPECT_EQ(frames[1].time - frames[0].time, CounterToNanoseconds(3000) - CounterToNanoseconds(2000));
  ASSERT_EQ(device.StopCapture(), S_OK);
  EXPECT_EQ(device.ReadCapturedFrame(picture.data(), format.BytesPerFrame(), nullptr), kErrNotRunning);
}

// ---- the input signal of PCI devices ----

TEST_F(WorkstationTest, InputFormatIsOnlyKnownOnPCIDevices) {
  workstationtest::PCIResolver resolver;
  auto other = std::make_shared<DeviceState>();
  auto pci = std::make_shared<DeviceState>();
  pci->pci = std::make_unique<workstationtest::FakePCI>();
  List({other, pci});
  int32_t height = -1, scan = -1;
  double rate = -1;
  EXPECT_EQ(fDevices[0].GetInputFormat(&height, &scan, &rate), kErrNotAvailable);
  EXPECT_EQ(fDevices[0].GetInputAudioRate(&rate), kErrNotAvailable);
  EXPECT_EQ(fDevices[1].GetInputFormat(&height, &scan, &rate), kErrNoSignal);
  struct Case {
    uint32_t code;
    int32_t height, scan;
    double rate;
  };
  const Case cases[] = {{0x3000, 480, 1, 29.97}, {0x2100, 576, 1, 25},   {0x7200, 720, 2, 60},
                        {0x0300, 1080, 2, 23.976}, {0x6400, 1080, 1, 59.94}, {0x1500, 1080, 3, 24},
                        {0x5600, -1, -1, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    pci->pci->hasInput = true;
    pci->pci->inputCode = c.code;
    height = scan = -1;
    ASSERT_EQ(fDevices[1].GetInputFormat(&height, &scan, &rate), S_OK);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(scan, c.scan);
    EXPECT_DOUBLE_EQ(rate, c.rate);
  }
}

TEST_F(WorkstationTest, InputAudioRateNeedsTheInputsAudioRouted) {
  workstationtest::PCIResolver resolver;
  auto state = std::make_shared<DeviceState>();
  state->pci = std::make_unique<workstationtest::FakePCI>();
  List({state});
  workstationtest::FakePCI& pci = *state->pci;
  const HostDevice& device = fDevices[0];
  struct Case {
    uint32_t input, routing1, routing2, sampleRate;
    bool known;
    HRESULT result;
    double rate;
  };
  const Case cases[] = {
      {4, 2, 0, 48000, true, S_OK, 44100},  {4, 0, 2, 48000, true, S_OK, 44100},
      {4, 3, 3, 48000, true, kErrNotAvailable, 0}, {4, 2, 0, 48000, false, kErrNoSignal, 0},
      {5, 3, 0, 48000, true, S_OK, 32000},  {5, 0, 3, 96000, true, kErrNotAvailable, 0},
      {5, 3, 0, 48000, false, kErrNoSignal, 0}, {1, 2, 3, 48000, true, kErrNotAvailable, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input << " " << c.routing1 << " " << c.routing2);
    HostFormat format;
    ASSERT_EQ(device.GetFormat(0, format), S_OK);  // the configuration is made
    pci.routing[1] = c.routing1;
    pci.routing[2] = c.routing2;
    pci.sampleRate = c.sampleRate;
    pci.digitalKnown = pci.embeddedKnown = c.known;
    pci.digitalRate = 44100;
    pci.embeddedRate = 32000;
    workstationtest::SelectInput(*state, c.input);
    double rate = 0;
    EXPECT_EQ(device.GetInputAudioRate(&rate), c.result);
    if (c.result == S_OK) {
      EXPECT_EQ(rate, c.rate);
    }
  }
}

// ---- the sequencer's player ----

TEST_F(WorkstationTest, PlayerSubmitsNumberedFramesWithTimecodeCountingOn) {
  auto state = ListOne();
  const HostDevice& device = fDevices[0];
  HostFormat format = FindFormat(device, FourCC("2vuy"), 486);
  ASSERT_EQ(device.StartPlayback(format, 29.97), S_OK);
  sequencer::FramePlayer player(device, format, 29.97, true);
  size_t frames = 0;
  for (int round = 0; round < 15; ++round) {
    // The ring holds eight: the device plays them out between rounds.
    for (const auto& played : player.Play(round * 8, 8)) ASSERT_EQ(played.result, S_OK) << played.number;
    ASSERT_EQ(device.StartPlayback(format, 29.97), S_OK);
    frames += 8;
  }
  ASSERT_EQ(frames, 120u);
  ASSERT_EQ(state->queued.size(), 120u);
  ASSERT_EQ(state->timecodes.size(), 120u);
  for (size_t n = 0; n < 120; ++n) {
    EXPECT_EQ(state->queued[n][0], n & 0xFF);
    EXPECT_EQ(state->queued[n][state->queued[n].size() - 1], (n >> 8) & 0xFF);
    EXPECT_EQ(state->timecodes[n].time.seconds * 30u + state->timecodes[n].time.frames, n);
    EXPECT_TRUE(state->timecodes[n].dropFrame);
    EXPECT_EQ(state->timecodes[n].continuity, n % 8 == 0 ? 3u : 1u);
  }
}

}  // namespace
