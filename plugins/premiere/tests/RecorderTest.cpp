// The recorder instance on devices of the test family: activation, the
// settings it applies (rates, formats, audio inputs, the description and
// the format report), and the recording selectors with the deck's
// timecode at single and double rates.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/items/WarningMessage.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/testing/ScriptedDialogs.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/clipwriters/VideoFileWriter.h"
#include "video/lib/VideoFormat.h"
#include "plugins/premiere/DeckTimecode.h"
#include "plugins/premiere/Recorder.h"
#include "plugins/premiere/tests/RecorderTestAccess.h"
#include "plugins/premiere/tests/RecorderTestFamily.h"
#include "plugins/premiere/tests/SettingsWindowTesting.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/testing/TestVideoMode.h"

using namespace premiere_host;
using premiere_test::Family;
using premiere_test::RecorderDevice;
using premiere_test::RecorderDevices;
using zarn::Recorder;
using zarn::RecorderTestAccess;

namespace {

// The deck as the recorder asks it: what it was told, and the timecode it
// reports.
struct TestDeck final : zarn_premiere::DeckTimecode {
  void SetRateInfo(double rate, bool dropFrame) override {
    this->rate = rate;
    this->dropFrame = dropFrame;
  }
  void SetMatchFrameNumber(uint32_t frame) override { matchFrames.push_back(frame); }
  void WaitForNextFrameNumber() override { ++waits; }
  bool GetTimecodeInfo(int type, uint32_t& frame, uint32_t& stamp) override {
    types.push_back(type);
    frame = reportedFrame;
    stamp = reportedStamp;
    return hasTimecode;
  }
  bool IsDetectedTimeCodeDropFrame(bool& flag) override {
    flag = detectedDropFrame;
    return detects;
  }
  double rate = 0;
  bool dropFrame = false;
  std::vector<uint32_t> matchFrames;
  std::vector<int> types;
  int waits = 0;
  uint32_t reportedFrame = 0;
  uint32_t reportedStamp = 0;
  bool hasTimecode = true;
  bool detects = false;
  bool detectedDropFrame = false;
};

struct FormatReport {
  int32_t aspectNum, aspectDen, width, height;
  RecordRate rate;
  int32_t dropFrame;
};
std::vector<FormatReport> gReports;
void RecordFormat(RecordCallbackData, int32_t num, int32_t den, int32_t width, int32_t height, RecordRate* rate,
                  int32_t dropFrame) {
  gReports.push_back(FormatReport{num, den, width, height, *rate, dropFrame});
}
std::vector<int32_t> gStatusFrames;
int32_t gStatusAnswer = 0;
int32_t RecordStatus(RecordCallbackData, char*, int32_t frames) {
  gStatusFrames.push_back(frames);
  return gStatusAnswer;
}
// The framework's warnings as the module's load routes them.
int WindowSystemBox(void* owner, LPCWSTR text, LPCWSTR caption, UINT style) {
  return MessageBoxW(static_cast<HWND>(owner), text, caption, style);
}

int gPrerolls = 0;
int32_t Preroll(RecordCallbackData) {
  ++gPrerolls;
  return 0;
}

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gReports.clear();
    gStatusFrames.clear();
    gStatusAnswer = 0;
    gPrerolls = 0;
    Orvanta::SetMessageBoxFunction(&WindowSystemBox);
    // The plug-in's pictures and texts where it finds them.
    premiere_test::PrepareSettingsWindows();
  }
  void TearDown() override {
    Orvanta::SetMessageBoxFunction(nullptr);
    if (fDeckConfig) zarn_premiere::DeckTimecode::Install(fDeckConfig, nullptr);
    EXPECT_TRUE(fHost.Faults().empty()) << fHost.Faults().front();
  }
  // An open, active instance of the family's preset on a device of its own.
  std::unique_ptr<Recorder> Make(Family family, uint32_t softwareID, int32_t preset,
                                 void (*setup)(zarn_premiere::CaptureSettings&) = nullptr) {
    fState = std::make_shared<RecorderDevice>(family, softwareID);
    fDevices.reset();
    fDevices.reset();
  fDevices = std::make_unique<RecorderDevices>(std::vector<std::shared_ptr<RecorderDevice>>{fState});
    auto recorder = std::make_unique<Recorder>(family == Family::kPCI ? kPCIFamilyMask : kFireWireFamilyMask, preset);
    RecordOpenRecord open{};
    open.fFormatProc = &RecordFormat;
    recorder->Open(&fHost.GetStandardParms(), &open);
    if (setup) setup(recorder->GetSettings());
    recorder->SetActive(true);
    recorder->Idle(nullptr);
    return recorder;
  }
  void UseDeck() {
    fDeckConfig = fState->config;
    zarn_premiere::DeckTimecode::Install(fDeckConfig, &fDeck);
  }
  RecordCaptureParams Params(int32_t frameCount, int32_t timecodeIn = -1, bool preroll = false,
                             int16_t hostRate = 30) {
    RecordCaptureParams params{};
    params.fCaptureVideo = 1;
    params.fCaptureAudio = 1;
    const std::u16string path = u"C:\\Capture\\clip.avi";
    std::memcpy(params.fFilePath, path.data(), path.size() * 2);
    params.fStatusProc = &RecordStatus;
    params.fPrerollProc = preroll ? &Preroll : nullptr;
    params.fFrameCount = frameCount;
    params.fHostRate = hostRate;
    params.fTimecodeIn = timecodeIn;
    return params;
  }

  // The real clock: StopRecord lets the audio object's last 50 ms arrive,
  // and no case here depends on time.
  platform::testing::ScopedMachineRoot fRoot;
  PremiereHost fHost;
  std::shared_ptr<RecorderDevice> fState;
  std::unique_ptr<RecorderDevices> fDevices;
  TestDeck fDeck;
  VideoConfig* fDeckConfig = nullptr;
};

}  // namespace

TEST_F(RecorderTest, ActivationRunsTheCaptureAndDeactivationGivesTheDeviceBack) {
  auto recorder = Make(Family::kPCI, 2, 1);
  ASSERT_TRUE(recorder->IsActive());
  EXPECT_TRUE(recorder->AcquiredVideo());
  EXPECT_TRUE(recorder->AcquiredAudio());
  ASSERT_NE(fState->CaptureMode(), nullptr);
  EXPECT_TRUE(fState->CaptureMode()->IsActive());
  EXPECT_EQ(fState->CaptureMode()->GetFlags(), 1);
  recorder->SetActive(false);
  EXPECT_FALSE(recorder->IsActive());
  EXPECT_FALSE(recorder->AcquiredVideo());
  EXPECT_FALSE(recorder->AcquiredAudio());
  recorder->Close();
}

TEST_F(RecorderTest, CloseJoinsTheWorkersBeforeItFreesTheirBuffers) {
  auto recorder = Make(Family::kPCI, 2, 1);
  ASSERT_NE(RecorderTestAccess::IOThread(*recorder), nullptr);
  fState->CaptureMode()->Deliver(3);
  recorder->Close();
  EXPECT_EQ(RecorderTestAccess::IOThread(*recorder), nullptr) << "the IO thread still runs after Close";
  EXPECT_FALSE(RecorderTestAccess::HasFrameBuffer(*recorder));
  EXPECT_FALSE(recorder->IsActive());
}

TEST_F(RecorderTest, AnInPointWithoutAFrameCountIsRefusedAndTheEarlierParametersStay) {
  auto recorder = Make(Family::kPCI, 2, 1);
  const RecordCaptureParams first = Params(50);
  ASSERT_EQ(recorder->PrepRecord8(&first), 0);
  const RecordCaptureParams refused = Params(0, 100);
  EXPECT_EQ(recorder->PrepRecord8(&refused), 20);
  // The host's records are packed: a field is copied (unary +) before the
  // check takes a reference to it.
  EXPECT_EQ(+RecorderTestAccess::CaptureParams(*recorder).fFrameCount, 50);
  EXPECT_EQ(+RecorderTestAccess::CaptureParams(*recorder).fTimecodeIn, -1);
  EXPECT_EQ(fState->CaptureMode()->GetFlags(), 12);
  recorder->Close();
}

TEST_F(RecorderTest, WithoutTheDeviceThePreparationAnswersNineteen) {
  auto recorder = Make(Family::kPCI, 2, 1);
  recorder->SetActive(false);
  const RecordCaptureParams params = Params(50);
  EXPECT_EQ(recorder->PrepRecord8(&params), 19);
  EXPECT_EQ(recorder->StopRecord(), 19);
  recorder->Close();
}

TEST_F(RecorderTest, AtDoubleRateTheDeckCountsHalfFramesAndTheHostIsToldHalf) {
  auto recorder = Make(Family::kPCI, 2, 1);
  UseDeck();
  fState->config->SetPlaybackDropFrame(true);
  RecorderTestAccess::FrameRate(*recorder) = 59.94;
  fDeck.reportedFrame = 53946;  // 00:30:00;00 of the deck at 29.97
  const RecordCaptureParams params = Params(4, 1001, true, 30);
  ASSERT_EQ(recorder->PrepRecord8(&params), 0);
  RecordFileInfo info{};
  ASSERT_EQ(recorder->StartRecord(&info), 0);
  EXPECT_EQ(gPrerolls, 1);
  ASSERT_EQ(fDeck.matchFrames.size(), 1u);
  EXPECT_EQ(fDeck.matchFrames[0], 500u);
  EXPECT_EQ(fDeck.types, std::vector<int>{0});
  EXPECT_EQ(std::string(info.fTimecodeText), "00;30;00;00") << "the doubled frame at 59.94 is the same time";
  EXPECT_EQ(+info.fRate, 60000);
  EXPECT_EQ(+info.fScale, 1001);

  RecorderTestAccess::FramesWritten(*recorder) = 9;
  EXPECT_EQ(recorder->ServiceRecord(), 0) << "9 written are 4 for a host at 30, not beyond the count of 4";
  RecorderTestAccess::FramesWritten(*recorder) = 10;
  EXPECT_EQ(recorder->ServiceRecord(), 9);
  EXPECT_EQ(gStatusFrames, (std::vector<int32_t>{4, 5}));
  // A host counting at the full rate compares the full count.
  RecorderTestAccess::CaptureParams(*recorder).fHostRate = 60;
  RecorderTestAccess::FramesWritten(*recorder) = 4;
  EXPECT_EQ(recorder->ServiceRecord(), 0);
  RecorderTestAccess::FramesWritten(*recorder) = 5;
  EXPECT_EQ(recorder->ServiceRecord(), 9);
  recorder->StopRecord();
  recorder->Close();
}

TEST_F(RecorderTest, TheClipIsDoneOnceMoreFramesThanTheCountWereWritten) {
  auto recorder = Make(Family::kPCI, 2, 1);
  const RecordCaptureParams params = Params(300);
  ASSERT_EQ(recorder->PrepRecord8(&params), 0);
  ASSERT_EQ(recorder->StartRecord(nullptr), 0);
  RecorderTestAccess::FramesWritten(*recorder) = 300;
  EXPECT_EQ(recorder->ServiceRecord(), 0);
  RecorderTestAccess::FramesWritten(*recorder) = 301;
  EXPECT_EQ(recorder->ServiceRecord(), 9);
  gStatusAnswer = 3;
  RecorderTestAccess::FramesWritten(*recorder) = 10;
  EXPECT_EQ(recorder->ServiceRecord(), 3) << "the host's answer passes";
  EXPECT_EQ(recorder->StopRecord(), 3);
  EXPECT_EQ(recorder->CloseRecord(), 0);
  recorder->Close();
}

TEST_F(RecorderTest, TheRateDecidesDropFrameScaleAndTheFileInfosTimecode) {
  struct Case {
    double rate;
    bool deviceDropFrame;
    uint32_t deckFrame;
    bool dropFrame;
    int32_t rateValue, scale;
    const char* text;
  };
  const Case cases[] = {
      {29.97, true, 107892, true, 30000, 1001, "01;00;00;00"},
      {29.97, false, 108000, false, 30000, 1001, "01:00:00:00"},
      {23.976, true, 86400, false, 24000, 1001, "01:00:00:00"},
      {25, true, 90000, false, 25000, 1000, "01:00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    auto recorder = Make(Family::kPCI, 2, 1);
    UseDeck();
    fState->config->SetPlaybackDropFrame(c.deviceDropFrame);
    RecorderTestAccess::FrameRate(*recorder) = c.rate;
    fDeck.reportedFrame = c.deckFrame;
    EXPECT_EQ(recorder->IsDropFrame(), c.dropFrame);
    const RecordCaptureParams params = Params(10);
    ASSERT_EQ(recorder->PrepRecord8(&params), 0);
    RecordFileInfo info{};
    ASSERT_EQ(recorder->StartRecord(&info), 0);
    EXPECT_EQ(fDeck.waits, 1) << "without pre-roll the recorder waits for the next timecode";
    EXPECT_EQ(fDeck.types, std::vector<int>{1});
    EXPECT_EQ(+info.fRate, c.rateValue);
    EXPECT_EQ(+info.fScale, c.scale);
    EXPECT_EQ(std::string(info.fTimecodeText), c.text);
    RecordStatusRecord status{};
    recorder->Idle(&status);
    EXPECT_EQ(+status.fNotRecording, 0);
    EXPECT_EQ(+status.fDropFrame, c.dropFrame ? 1 : 0);
    recorder->StopRecord();
    recorder->Close();
    zarn_premiere::DeckTimecode::Install(fDeckConfig, nullptr);
    fDeckConfig = nullptr;
    fDeck = TestDeck{};
  }
}

TEST_F(RecorderTest, TheSettingsRateAndFormatBecomeTheCapturesAndAreReportedToTheHost) {
  struct Case {
    const char* name;
    Family family;
    uint32_t id;
    int32_t preset;
    uint32_t pixelFormat, flags, frameRate;
    uint32_t wantFormat;
    double wantRate;
    int32_t aspectNum, aspectDen;
    RecordRate rate;
    int32_t dropFrame;
  };
  const Case cases[] = {
      {"PCI dvh6 at 25", Family::kPCI, 2, 2, FourCC("dvh6"), 0x510, 250000, FourCC("dvh5"), 25, 4, 3, {0, 25000, 1000}, 0},
      {"PCI v210 720 lines at 20", Family::kPCI, 2, 0, FourCC("v210"), 0x008, 200000, FourCC("v210"), 59.94, 1, 1,
       {0, 60000, 1001}, 0},
      {"PCI 2vuy 486 at 29.97", Family::kPCI, 1, 1, FourCC("2vuy"), 0x004, 299700, FourCC("2vuy"), 29.97, 10, 11,
       {0, 30000, 1001}, 1},
      {"FireWire dvh6", Family::kFireWire, 36, 11, 0, 0, 0, FourCC("dvh6"), 29.97, 3, 2, {0, 30000, 1001}, 1},
      {"FireWire PAL v210", Family::kFireWire, 20, 2, 0, 0, 0, FourCC("v210"), 25, 768, 702, {0, 25000, 1000}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gReports.clear();
    fState = std::make_shared<RecorderDevice>(c.family, c.id);
    fDevices.reset();
    fDevices.reset();
  fDevices = std::make_unique<RecorderDevices>(std::vector<std::shared_ptr<RecorderDevice>>{fState});
    auto recorder = std::make_unique<Recorder>(c.family == Family::kPCI ? kPCIFamilyMask : kFireWireFamilyMask,
                                               c.preset);
    RecordOpenRecord open{};
    open.fFormatProc = &RecordFormat;
    recorder->Open(&fHost.GetStandardParms(), &open);
    zarn_premiere::CaptureSettings& settings = recorder->GetSettings();
    if (c.pixelFormat) {
      settings.pixelFormat = c.pixelFormat;
      settings.formatFlags = c.flags;
    }
    settings.frameRate = c.frameRate;
    recorder->SetActive(true);
    recorder->Idle(nullptr);
    ASSERT_TRUE(recorder->IsActive());
    EXPECT_EQ(recorder->GetFormat().QTFormat(), c.wantFormat);
    EXPECT_NEAR(recorder->GetFrameRate(), c.wantRate, 1e-9);
    EXPECT_EQ(recorder->GetSettings().frameRate, static_cast<uint32_t>(c.wantRate * 10000 + 0.001));
    ASSERT_FALSE(gReports.empty());
    const FormatReport& report = gReports.back();
    EXPECT_EQ(report.aspectNum, c.aspectNum);
    EXPECT_EQ(report.aspectDen, c.aspectDen);
    EXPECT_EQ(report.width, recorder->GetFormat().Width());
    EXPECT_EQ(report.height, recorder->GetFormat().Height());
    EXPECT_EQ(+report.rate.fZero, +c.rate.fZero);
    EXPECT_EQ(+report.rate.fRate, +c.rate.fRate);
    EXPECT_EQ(+report.rate.fScale, +c.rate.fScale);
    EXPECT_EQ(report.dropFrame, c.dropFrame);
    recorder->Close();
  }
}

TEST_F(RecorderTest, AStoredRateTheDevicesFormatCannotRunGivesWayToTheRateTheDeviceRuns) {
  // A fresh card's mode word names 23.976 beside its NTSC raster; the
  // device runs the NTSC picture at 29.97 whatever it is asked, and the
  // clip, its sound's share and the deck must count at that rate.
  fState = std::make_shared<RecorderDevice>(Family::kPCI, 1);
  fState->onlyRate = 29.97;
  fDevices.reset();
  fDevices = std::make_unique<RecorderDevices>(std::vector<std::shared_ptr<RecorderDevice>>{fState});
  auto recorder = std::make_unique<Recorder>(kPCIFamilyMask, 1);
  RecordOpenRecord open{};
  open.fFormatProc = &RecordFormat;
  recorder->Open(&fHost.GetStandardParms(), &open);
  recorder->GetSettings().pixelFormat = FourCC("2vuy");
  recorder->GetSettings().formatFlags = 0x004;
  recorder->GetSettings().frameRate = 239760;
  UseDeck();
  recorder->SetActive(true);
  recorder->Idle(nullptr);
  ASSERT_TRUE(recorder->IsActive());
  EXPECT_NEAR(recorder->GetFrameRate(), 29.97, 1e-9);
  EXPECT_EQ(recorder->GetSettings().frameRate, 299700u);
  EXPECT_NEAR(fDeck.rate, 29.97, 1e-9);
  ASSERT_FALSE(gReports.empty());
  EXPECT_EQ(+gReports.back().rate.fRate, 30000);
  EXPECT_EQ(+gReports.back().rate.fScale, 1001);
  EXPECT_EQ(gReports.back().dropFrame, 1);
  EXPECT_NE(recorder->GetDescription().ToUTF8().find(" 29.97 "), std::string::npos)
      << recorder->GetDescription().ToUTF8();

  // Each written frame takes 48000 / 29.97 samples, not 48000 / 23.976.
  RecordCaptureParams params = Params(100);
  ASSERT_EQ(recorder->PrepRecord8(&params), 0);
  RecordFileInfo info{};
  ASSERT_EQ(recorder->StartRecord(&info), 0);
  EXPECT_EQ(+info.fRate, 30000);
  EXPECT_EQ(+info.fScale, 1001);
  fState->audio->PushCounting(8000);
  recorder->WriteFrame(nullptr, 0);
  recorder->WriteFrame(nullptr, 0);
  EXPECT_EQ(fState->audio->GetSamplesDelivered(), 3204u) << "two frames' share at 29.97, rounded up";
  recorder->StopRecord();
  recorder->CloseRecord();
  recorder->Close();
}

TEST_F(RecorderTest, StoredAudioInputsTheDeviceLacksAreMendedAndTheWarningShowsOnce) {
  platform::ui::testing::ScriptedMessageBoxes boxes;
  auto setup = [](zarn_premiere::CaptureSettings& settings) {
    const int32_t inputs[6] = {0, 1, 5, -1, -1, -1};
    std::memcpy(settings.audioInputs, inputs, sizeof(inputs));
  };
  fState = std::make_shared<RecorderDevice>(Family::kPCI, 2);
  fState->audioInputs = 4;
  fDevices.reset();
  fDevices = std::make_unique<RecorderDevices>(std::vector<std::shared_ptr<RecorderDevice>>{fState});
  auto recorder = std::make_unique<Recorder>(kPCIFamilyMask, 1);
  recorder->Open(&fHost.GetStandardParms(), nullptr);
  setup(recorder->GetSettings());
  recorder->SetActive(true);
  recorder->Idle(nullptr);
  ASSERT_TRUE(recorder->IsActive());
  const std::vector<int32_t> mended(recorder->GetSettings().audioInputs, recorder->GetSettings().audioInputs + 6);
  EXPECT_EQ(mended, (std::vector<int32_t>{0, 1, -1, -1, -1, -1}));
  // Applied twice (activation, then the dialog's confirm): one box.
  setup(recorder->GetSettings());
  recorder->ApplySettings();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, u"The previously configured audio inputs are not available.\n");
  EXPECT_EQ(boxes.Boxes()[0].caption, u"ZARN Audio Inputs");
  EXPECT_EQ(boxes.Boxes()[0].style, 0x50030u);
  // Valid inputs clear the mark; the next loss warns again.
  recorder->ApplySettings();
  setup(recorder->GetSettings());
  recorder->ApplySettings();
  EXPECT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_NE(recorder->GetDescription().ToUTF8().find(" Stereo 48000"), std::string::npos)
      << recorder->GetDescription().ToUTF8();
  EXPECT_EQ(std::string(recorder->GetStatusText()), " " + recorder->GetDescription().ToUTF8());
  recorder->Close();
}

TEST_F(RecorderTest, ASampleRateTheDeviceRefusesIsReportedAndTheDevicesRateKept) {
  platform::ui::testing::ScriptedMessageBoxes boxes;
  fState = std::make_shared<RecorderDevice>(Family::kPCI, 2);
  fState->refusedRate = 96000;
  fDevices.reset();
  fDevices = std::make_unique<RecorderDevices>(std::vector<std::shared_ptr<RecorderDevice>>{fState});
  auto recorder = std::make_unique<Recorder>(kPCIFamilyMask, 1);
  recorder->Open(&fHost.GetStandardParms(), nullptr);
  recorder->GetSettings().sampleRate = 96000;
  recorder->SetActive(true);
  recorder->Idle(nullptr);
  ASSERT_FALSE(boxes.Boxes().empty());
  EXPECT_EQ(boxes.Boxes()[0].text, u"The recorder failed to change the sample rate.\n");
  EXPECT_EQ(boxes.Boxes()[0].caption, u"ZARN Video");
  EXPECT_EQ(boxes.Boxes()[0].style, 0x50000u);
  EXPECT_EQ(recorder->GetSettings().sampleRate, 48000);
  recorder->Close();
}
